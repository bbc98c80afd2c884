// The reader of the user's input: wanted keys taken out, every other byte
// passed on in order, a lone Esc held only when it may start a wanted key,
// nothing inside a bracketed paste and no reply to a query taken as a key.
#include "halyard/posix/shell/input_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halyard::shell {
namespace {

constexpr uint16_t kF2 = 60 << 8;
constexpr uint16_t kShiftF3 = 86 << 8;
constexpr uint16_t kUp = 72 << 8;
constexpr uint16_t kAltX = 45 << 8;
constexpr uint16_t kStop = 0x1D;
constexpr uint16_t kEsc = 0x1B;

// Events as text: bytes passed as themselves, a key as <hex>.
std::string shown(const std::vector<InputEvent>& events) {
  std::string text;
  for (const InputEvent& e : events) {
    if (!e.is_key) {
      text += e.bytes;
      continue;
    }
    char word[16];
    std::snprintf(word, sizeof word, "<%04x>", e.key);
    text += word;
  }
  return text;
}

struct ReaderCase {
  const char* name;
  std::vector<uint16_t> wanted;
  std::vector<std::string> chunks;  // fed one after another at time 0
  bool expect_reply = false;
  std::string before_pause;  // what comes out before the pause ends
  std::string after_pause;   // and in all
};

const ReaderCase kCases[] = {
    {"hot key among text", {kF2}, {"ab\x1bOQcd"}, false, "ab<3c00>cd", "ab<3c00>cd"},
    {"CSI and SS3 both", {kUp}, {"\x1b[A\x1bOA"}, false, "<4800><4800>", "<4800><4800>"},
    {"sequence split over reads", {kF2}, {"x\x1bO", "Qy"}, false, "x<3c00>y", "x<3c00>y"},
    {"lone Esc held for a hot key", {kF2}, {"\x1b"}, false, "", "\x1b"},
    {"lone Esc passes without one", {kStop}, {"\x1b"}, false, "\x1b", "\x1b"},
    {"other sequences pass whole", {kF2}, {"\x1b[D"}, false, "\x1b[D", "\x1b[D"},
    {"Esc as a hot key after the pause", {kEsc, kAltX}, {"\x1b"}, false, "", "<001b>"},
    {"Alt form over a lone Esc", {kEsc, kAltX}, {"\x1bx"}, false, "<2d00>", "<2d00>"},
    {"stop key",
     {kStop},
     {"a\x1d"
      "b"},
     false,
     "a<001d>b",
     "a<001d>b"},
    {"nothing inside a paste",
     {kStop, kF2},
     {"\x1b[200~\x1d\x1bOQ\x1b[201~\x1d"},
     false,
     "\x1b[200~\x1d\x1bOQ\x1b[201~<001d>",
     "\x1b[200~\x1d\x1bOQ\x1b[201~<001d>"},
    {"paste without held Esc",
     {kStop},
     {"\x1b[20", "0~\x1d", "\x1b[201~\x1d"},
     false,
     "\x1b[200~\x1d\x1b[201~<001d>",
     "\x1b[200~\x1d\x1b[201~<001d>"},
    {"reply to a query", {kShiftF3}, {"\x1b[1;2R"}, true, "\x1b[1;2R", "\x1b[1;2R"},
    {"same bytes from the user", {kShiftF3}, {"\x1b[1;2R"}, false, "<5600>", "<5600>"},
    {"reply split over reads",
     {kShiftF3},
     {"\x1b[1", ";2R\x1b[1;2R"},
     true,
     "\x1b[1;2R<5600>",
     "\x1b[1;2R<5600>"},
    {"a character key in UTF-8", {0x82}, {"e\xc3\xa9"}, false, "e<0082>", "e<0082>"},
    {"a torn character", {0x82}, {"\xc3"}, false, "", "\xc3"},
    {"Backspace from the erase char", {8}, {"\x7f\x08"}, false, "<0008><0008>", "<0008><0008>"},
};

TEST(InputReader, Cases) {
  const KeyTable table("UTF-8", 0x7F);
  for (const ReaderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    InputReader reader(table, 50);
    reader.want(c.wanted);
    if (c.expect_reply) reader.expect_reply(0);
    std::vector<InputEvent> events;
    for (const std::string& chunk : c.chunks)
      reader.feed({reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()}, 0, events);
    reader.expire(49, events);
    EXPECT_EQ(shown(events), c.before_pause);
    reader.expire(50, events);
    EXPECT_EQ(shown(events), c.after_pause);
    EXPECT_EQ(reader.deadline(), -1);
  }
}

TEST(InputReader, ReplyExpectedLongAgoIsAKeyAgain) {
  const KeyTable table("UTF-8", 0x7F);
  InputReader reader(table);
  const uint16_t wanted[] = {kShiftF3};
  reader.want(wanted);
  reader.expect_reply(0);
  std::vector<InputEvent> events;
  const std::string bytes = "\x1b[1;2R";
  reader.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
              InputReader::kReplyWaitMs + 1, events);
  EXPECT_EQ(shown(events), "<5600>");
}

}  // namespace
}  // namespace halyard::shell
