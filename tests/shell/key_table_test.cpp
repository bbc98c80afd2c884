// The key table both ways: every named key and modifier form as xterm sends
// it, and the same bytes read back as the key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halyard/posix/shell/input_reader.h"
#include "halyard/posix/shell/terminal_keys.h"

namespace halyard::shell {
namespace {

struct NamedCase {
  uint16_t code;            // extended key code
  const char* normal;       // in normal cursor-key mode
  const char* application;  // in application mode; null: as normal
};

// clang-format off
const NamedCase kNamedCases[] = {
    {59, "\x1bOP", nullptr},     {60, "\x1bOQ", nullptr},     {61, "\x1bOR", nullptr},
    {62, "\x1bOS", nullptr},     {63, "\x1b[15~", nullptr},   {64, "\x1b[17~", nullptr},
    {65, "\x1b[18~", nullptr},   {66, "\x1b[19~", nullptr},   {67, "\x1b[20~", nullptr},
    {68, "\x1b[21~", nullptr},
    {84, "\x1b[1;2P", nullptr},  {85, "\x1b[1;2Q", nullptr},  {86, "\x1b[1;2R", nullptr},
    {87, "\x1b[1;2S", nullptr},  {88, "\x1b[15;2~", nullptr}, {89, "\x1b[17;2~", nullptr},
    {90, "\x1b[18;2~", nullptr}, {91, "\x1b[19;2~", nullptr}, {92, "\x1b[20;2~", nullptr},
    {93, "\x1b[21;2~", nullptr},
    {94, "\x1b[1;5P", nullptr},  {95, "\x1b[1;5Q", nullptr},  {96, "\x1b[1;5R", nullptr},
    {97, "\x1b[1;5S", nullptr},  {98, "\x1b[15;5~", nullptr}, {99, "\x1b[17;5~", nullptr},
    {100, "\x1b[18;5~", nullptr}, {101, "\x1b[19;5~", nullptr}, {102, "\x1b[20;5~", nullptr},
    {103, "\x1b[21;5~", nullptr},
    {104, "\x1b[1;3P", nullptr}, {105, "\x1b[1;3Q", nullptr}, {106, "\x1b[1;3R", nullptr},
    {107, "\x1b[1;3S", nullptr}, {108, "\x1b[15;3~", nullptr}, {109, "\x1b[17;3~", nullptr},
    {110, "\x1b[18;3~", nullptr}, {111, "\x1b[19;3~", nullptr}, {112, "\x1b[20;3~", nullptr},
    {113, "\x1b[21;3~", nullptr},
    {71, "\x1b[H", "\x1bOH"},    {72, "\x1b[A", "\x1bOA"},    {73, "\x1b[5~", nullptr},
    {75, "\x1b[D", "\x1bOD"},    {77, "\x1b[C", "\x1bOC"},    {79, "\x1b[F", "\x1bOF"},
    {80, "\x1b[B", "\x1bOB"},    {81, "\x1b[6~", nullptr},    {82, "\x1b[2~", nullptr},
    {83, "\x1b[3~", nullptr},
    {115, "\x1b[1;5D", nullptr}, {116, "\x1b[1;5C", nullptr}, {117, "\x1b[1;5F", nullptr},
    {118, "\x1b[6;5~", nullptr}, {119, "\x1b[1;5H", nullptr}, {132, "\x1b[5;5~", nullptr},
    {15, "\x1b[Z", nullptr},     {3, "", nullptr},
};
// clang-format on

// Alt with each letter and digit key: extended code, the byte after Esc.
const std::vector<std::pair<uint16_t, char>> kAltCases = [] {
  std::vector<std::pair<uint16_t, char>> cases;
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const uint16_t firsts[] = {16, 30, 44};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i] != '\0'; ++i)
      cases.emplace_back(static_cast<uint16_t>(firsts[r] + i), rows[r][i]);
  const char* digits = "1234567890-=";
  for (int i = 0; digits[i] != '\0'; ++i) cases.emplace_back(120 + i, digits[i]);
  return cases;
}();

// The key the reader takes out of bytes, when it wants every key.
std::vector<InputEvent> read_all(const KeyTable& table, const std::string& bytes) {
  InputReader reader(table);
  reader.want_all();
  std::vector<InputEvent> events;
  reader.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, 0, events);
  reader.expire(1000, events);
  return events;
}

void expect_reads_as(const KeyTable& table, const std::string& bytes, uint16_t key) {
  const std::vector<InputEvent> events = read_all(table, bytes);
  ASSERT_EQ(events.size(), 1u) << testing::PrintToString(bytes);
  EXPECT_TRUE(events[0].is_key);
  EXPECT_EQ(events[0].key, key) << testing::PrintToString(bytes);
  EXPECT_EQ(events[0].bytes, bytes);
}

TEST(KeyTable, NamedKeysBothWaysInBothCursorModes) {
  const KeyTable table("UTF-8", 0x7F);
  for (const NamedCase& c : kNamedCases) {
    const uint16_t key = static_cast<uint16_t>(c.code << 8);
    const std::string normal = c.code == 3 ? std::string(1, '\0') : c.normal;
    const std::string application = c.application != nullptr ? c.application : normal;
    EXPECT_EQ(table.bytes_for(key, CursorKeys::kNormal), normal) << "code " << c.code;
    EXPECT_EQ(table.bytes_for(key, CursorKeys::kApplication), application) << "code " << c.code;
    expect_reads_as(table, normal, key);
    expect_reads_as(table, application, key);
  }
}

TEST(KeyTable, AltLettersAndDigitsAsEscPrefix) {
  const KeyTable table("UTF-8", 0x7F);
  for (const auto& [code, c] : kAltCases) {
    const uint16_t key = static_cast<uint16_t>(code << 8);
    const std::string bytes{'\x1b', c};
    EXPECT_EQ(table.bytes_for(key, CursorKeys::kNormal), bytes) << code;
    expect_reads_as(table, bytes, key);
  }
  // Alt with Shift and a letter is the same key on the BIOS.
  expect_reads_as(table, "\x1bQ", 16 << 8);
}

TEST(KeyTable, ShiftedCursorKeysReadAsTheKeys) {
  const KeyTable table("UTF-8", 0x7F);
  expect_reads_as(table, "\x1b[1;2A", 72 << 8);
  expect_reads_as(table, "\x1b[5;2~", 73 << 8);
}

TEST(KeyTable, ExtendedKeysWithoutASequenceSendNothing) {
  const KeyTable table("UTF-8", 0x7F);
  for (uint16_t code : {1, 2, 4, 26, 57, 69, 70, 74, 76, 78, 114, 133, 200})
    EXPECT_EQ(table.bytes_for(static_cast<uint16_t>(code << 8), CursorKeys::kNormal), "") << code;
  EXPECT_EQ(table.bytes_for(0x3B01, CursorKeys::kNormal), "");  // a scan code with a character
}

struct CharCase {
  const char* codeset;
  uint8_t erase;
  uint16_t key;
  std::string bytes;  // empty: the encoding cannot show it
};

const CharCase kCharCases[] = {
    {"UTF-8", 0x7F, 'A', "A"},
    {"UTF-8", 0x7F, 0x1D, "\x1d"},
    {"UTF-8", 0x7F, '\r', "\r"},
    {"UTF-8", 0x7F, 8, "\x7f"},
    {"UTF-8", 0x08, 8, "\x08"},
    {"UTF-8", 0x7F, 0x7F, "\x7f"},
    {"UTF-8", 0x7F, 0x82, "\xc3\xa9"},      // é
    {"UTF-8", 0x7F, 0xC9, "\xe2\x95\x94"},  // double box corner
    {"UTF-8", 0x7F, 0xFF, "\xc2\xa0"},
    {"utf8", 0x7F, 0xE1, "\xc3\x9f"},  // ß
    {"ISO-8859-1", 0x7F, 0x82, "\xe9"},
    {"ISO-8859-1", 0x7F, 0xC9, ""},
    {"ANSI_X3.4-1968", 0x7F, 0x82, ""},
};

TEST(KeyTable, CharactersInTheTerminalsEncoding) {
  for (const CharCase& c : kCharCases) {
    const KeyTable table(c.codeset, c.erase);
    EXPECT_EQ(table.bytes_for(c.key, CursorKeys::kNormal), c.bytes) << c.codeset << " " << c.key;
    // Backspace is read back from the erase character only.
    if (!c.bytes.empty() && !(c.key == 0x7F && c.erase == 0x7F))
      expect_reads_as(table, c.bytes, c.key);
  }
}

TEST(KeyTable, EveryCharacterOfTheCodePageReadsBack) {
  const KeyTable table("UTF-8", 0x7F);
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;  // the erase character: Backspace
    expect_reads_as(table, table.bytes_for(static_cast<uint16_t>(b), CursorKeys::kNormal),
                    static_cast<uint16_t>(b));
  }
}

}  // namespace
}  // namespace halyard::shell
