/*
 * Pins the two key name tables to their indexes and checks the function that turns a key code into
 * a readable name. The control table is indexed by character code and the extended table by the
 * high byte of the key code, so a name that moved by one place would stand for the wrong key. The
 * last test goes through key_name_string, which falls back to hex where there is no name to show.
 */
#include "keys/key_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keys/posix/string_sink.h"

namespace keys {
namespace {

struct IndexedName {
  int index;
  const char* name;
};

TEST(KeyNames, ControlNamesStandForTheirCharacterCode) {
  const IndexedName cases[] = {{0, "NUL"},       {1, "CtlA"},   {8, "BS"},      {9, "TAB"},
                               {10, "CtlEnter"}, {11, "CtlK"},  {13, "Return"}, {26, "CtlZ"},
                               {27, "Esc"},      {28, "Ctl\\"}, {29, "Ctl]"},   {30, "Ctl^"},
                               {31, "Ctl-"},     {32, "SP"}};
  for (const IndexedName& c : cases) EXPECT_STREQ(control_key_names[c.index], c.name) << c.index;
}

// F1 at index 59 belongs to the key code 59 * 256, or 0x3B00.
TEST(KeyNames, ExtendedNamesSitAtTheirExtendedKeyCode) {
  const IndexedName cases[] = {
      {3, "NUL"},      {15, "BACKTAB"},  {16, "AltQ"},      {25, "AltP"},     {30, "AltA"},
      {38, "AltL"},    {44, "AltZ"},     {50, "AltM"},      {59, "F1"},       {67, "F9"},
      {68, "F10"},     {71, "Home"},     {72, "UP"},        {73, "PgUp"},     {75, "LEFT"},
      {77, "RIGHT"},   {79, "End"},      {80, "DOWN"},      {81, "PgDn"},     {82, "INS"},
      {83, "DEL"},     {84, "ShftF1"},   {93, "ShftF10"},   {94, "CtlF1"},    {103, "CtlF10"},
      {104, "AltF1"},  {113, "AltF10"},  {114, "CtlPrtSc"}, {115, "CtlLEFT"}, {116, "CtlRIGHT"},
      {117, "CtlEnd"}, {118, "CtlPgDn"}, {119, "CtlHome"},  {120, "Alt1"},    {129, "Alt0"},
      {130, "Alt-"},   {131, "Alt="},    {132, "CtlPgUp"}};
  for (const IndexedName& c : cases) EXPECT_STREQ(extended_key_names[c.index], c.name) << c.index;
}

// The total catches stray names at indexes that the list leaves out. The 97 are 1 at index 3, 11
// from 15, 9 from 30, 7 from 44, 10 from 59, 3 from 71, one each at 75 and 77, 5 from 79 and 49
// from 84 to 132.
TEST(KeyNames, ExtendedSlotsOutsideTheNamedRangesAreEmpty) {
  const int empty[] = {0, 1, 2, 4, 14, 26, 29, 39, 43, 51, 58, 69, 70, 74, 76, 78};
  for (int index : empty) EXPECT_STREQ(extended_key_names[index], "") << index;
  int named = 0;
  for (const auto& name : extended_key_names) named += name[0] != '\0';
  EXPECT_EQ(named, 97);
}

// Hex appears for several reasons: 0x7F and 0xE9 are not printable ASCII, index 1 has an empty
// name, 133 lies past the last name, and 0x3b01 has F1's high byte but a low byte that isn't zero.
TEST(KeyNames, KeyCodeNameShowsEachKindOfKey) {
  const struct {
    uint16_t key;
    const char* name;
  } cases[] = {{0, "NUL"},
               {9, "TAB"},
               {13, "Return"},
               {27, "Esc"},
               {32, "SP"},
               {'a', "a"},
               {'{', "{"},
               {'~', "~"},
               {0x7F, "0x007f"},
               {0xE9, "0x00e9"},
               {59 * 256, "F1"},
               {45 * 256, "AltX"},
               {131 * 256, "Alt="},
               {132 * 256, "CtlPgUp"},
               {1 * 256, "0x0100"},
               {133 * 256, "0x8500"},
               {59 * 256 + 1, "0x3b01"},
               {0xFFFF, "0xffff"}};
  for (const auto& c : cases) EXPECT_EQ(key_name_string(c.key), c.name) << c.key;
}

}  // namespace
}  // namespace keys
