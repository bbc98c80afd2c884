// What macros do when they run, as one table for every terminal: a macro
// file, the runs asked for by MacroRun, the keys the user presses, the key
// words the program must receive (the user's own that pass and the ones
// typed, in order) and lines of the screen at given points. The fake
// terminal's suite runs it; so can the DOS and pseudo-terminal suites.
//
// The program reads every key as soon as it may and echoes a character at
// its cursor (from row 0, column 0; Enter starts the next row), so that a
// macro can test the screen for what it typed.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace machine_cases {

// None of the three marks can equal a key word built here. A character's word is at most 0xFF, and
// F() and Ext() leave the low byte zero, while 0xFFFF, 0xFFFE and 0xFFFD have bits set in both
// bytes.
inline constexpr uint16_t kEnd = 0xFFFF;   // ends a list of keys
// This mark and kStop belong in a user list only: the suite turns each into a call on the machine
// instead of a key press, so neither reaches the program.
inline constexpr uint16_t kLoad = 0xFFFE;  // KEYSTOW loads the same file again
inline constexpr uint16_t kStop = 0xFFFD;  // the stop key (Ctrl-Break on DOS)
// The size counts kEnd too, so a list holds at most 95 words. The longest in the table, 77
// characters and Enter, takes 79 entries with its mark. A list too long for the constexpr table
// fails to compile, because writing past the array is not a constant expression.
inline constexpr int kMaxKeys = 96;
// A case with fewer lines leaves the other entries with a null text, and those are skipped. Each
// line names its own moment, so one case can look at the screen while a box is up and again after
// it has closed.
inline constexpr int kMaxLines = 4;

using Keys = std::array<uint16_t, kMaxKeys>;

// F1 to F10 have the consecutive scan codes 59 to 68, and the scan code goes in the word's high
// byte: F(2) is 60 << 8, or 0x3C00. F11 and F12 do not continue that row, so n must stay from 1 to
// 10.
constexpr uint16_t F(int n) {
  return static_cast<uint16_t>((58 + n) << 8);
}
// The zero low byte tells a key without a character from a character: Ext(16), Alt with Q, is
// 0x1000, while 'q' is 0x0071. The fake terminal relies on the split when it finds a key's scan
// code: it looks up words up to 0xFF as characters and takes the high byte of larger ones.
constexpr uint16_t Ext(int code) {
  return static_cast<uint16_t>(code << 8);
}
// Enter is the bare character, without a scan code in the high byte. The fake terminal starts a
// new row on exactly this value, so a word with other bits set would not move its cursor down.
inline constexpr uint16_t kEnter = 0x0D;
inline constexpr uint16_t kEsc = 0x1B;
inline constexpr uint16_t kBackspace = 0x08;
inline constexpr uint16_t kUp = Ext(72);
inline constexpr uint16_t kDown = Ext(80);

// Keys: a text's characters, then the words given.
constexpr Keys K(const char* text, std::initializer_list<uint16_t> then = {}) {
  // The array must be initialized for the function to work in constant expressions. Entries after
  // kEnd stay zero and mean nothing, so a reader has to stop at the mark instead of using the
  // array's size.
  Keys keys{};
  int n = 0;
  // The cast keeps characters from 0x80 up in the range 0x80 to 0xFF. Where char is signed, 0xDA
  // would otherwise widen to 0xFFDA and no longer be a character's word.
  for (; text[n] != '\0'; ++n) keys[n] = static_cast<uint8_t>(text[n]);
  for (uint16_t word : then) keys[n++] = word;
  // The mark is written even when there is nothing before it, so an empty list has kEnd in entry
  // 0. K("hi", {kEnter}) fills entries 0 to 2 and puts the mark in entry 3.
  keys[n] = kEnd;
  return keys;
}
constexpr Keys W(std::initializer_list<uint16_t> words) {
  // The empty text leaves the count at 0, so the given words start the list. W({}) is the empty
  // list, which is also the default for both key lists of a case.
  return K("", words);
}
// count copies of c, then the words given.
constexpr Keys R(char c, int count, std::initializer_list<uint16_t> then = {}) {
  // R('y', 77, {kEnter}) puts the copies in entries 0 to 76, Enter in 77 and kEnd in 78. Such
  // lists go one past the 76 bytes a variable keeps, to show where the text is cut.
  Keys keys{};
  int n = 0;
  for (; n < count; ++n) keys[n] = static_cast<uint8_t>(c);
  for (uint16_t word : then) keys[n++] = word;
  keys[n] = kEnd;
  return keys;
}

// The text at (column, row), seen just before the user's key number
// `before` is pressed (-1: once everything has run). Box corners and
// edges are the code page 437 single-line characters.
struct ScreenLine {
  // The number is an index into the user list, counted from 0, and the look comes after the
  // machine has settled. With the keys J, x, Backspace, o and Enter, 4 is the moment before Enter,
  // when the field shows "Jo_". An index the list does not have is never reached, so its line
  // would go unchecked.
  int before = -1;
  int row = 0;
  // Both positions count from 0 at the top left corner of the whole screen, not of the box.
  int column = 0;
  // Only as many cells as the text has are compared, so a line can show a part of a row. Spaces
  // count: blanks written where a box stood prove that it is gone.
  const char* text = nullptr;
};

// The table sets these fields by name, and designated initializers must follow the order of
// declaration, so moving a field here means reordering the cases that use it. A field left out
// keeps its default.
struct Case {
  // The test's name is made from this one, with '_' for whatever is not a letter or digit. Two
  // cases whose names differ only in punctuation would therefore clash.
  const char* name;
  // Each macro is a line with '!', its key and an optional description, then its body, then a line
  // with '*'. The line break before the '*' is not typed. Slots are numbered from 0 in the order
  // of the file.
  const char* macros;
  // Each digit is one request, and all of them are made before the machine takes its first step.
  // "0120" over three macros typing a, b and c must give "abca". An empty string starts nothing,
  // which leaves it to a hot key among the user's keys.
  const char* runs = "";  // MacroRuns in order, by slot digit
  // These are pressed one at a time, each after the machine has settled. When the list ends, the
  // machine must come to rest without another key, so a case has to supply the key that closes its
  // last box.
  Keys user = W({});
  // The default demands that the program receive nothing; it does not turn the check off. The TEXT
  // cases that leave it out thus prove that the key closing the box is swallowed.
  Keys program = W({});
  std::array<ScreenLine, kMaxLines> screen = {};
  // Only the width varies; the screen keeps the fake terminal's 25 rows.
  int columns = 80;
  // A negative value leaves the clock unchecked. The driver adds one tick for each step that waits
  // on the clock, so {D5} must come to exactly 5, and 0 demands that the macro never wait.
  int ticks = -1;  // the clock's ticks in all, when it matters
};

// Box characters, as C string pieces.
#define TL "\xDA"
// These are literals, not constants, because only adjacent literals join into one string at
// compile time.
#define TR "\xBF"
#define BL "\xC0"
#define BR "\xD9"
#define HZ "\xC4"
// Keeping the escape in a literal of its own matters when a hex digit follows. VT "1 x" is the
// edge and then "1 x", whereas "\xB31 x" would read B31 as a single escape, since a hex escape
// takes every hex digit after it.
#define VT "\xB3"

// clang-format off
inline constexpr Case kCases[] = {
    // Keystrokes and accelerators.
    {.name = "plain keys", .macros = "!{F2} <Plain>\nab{Return}{F1}\n*\n", .runs = "0",
     .program = K("ab", {kEnter, F(1)})},
    {.name = "accelerators typed as Alt with their key",
     .macros = "!{F2} <Acc>\n{AccQ}{AccA}{Acc1}{Acc=}{AccF1}{AccF10}{Acc~}x\n*\n", .runs = "0",
     .program = W({Ext(16), Ext(30), Ext(120), Ext(131), Ext(104), Ext(113), 'x'})},
    {.name = "an accelerator as a slot's key", .macros = "!{AccQ} <Q>\nq\n*\n",
     .user = W({Ext(16)}), .program = K("q")},
    {.name = "a count paces the keys", .macros = "!{F2} <Paced>\na{D5}b\n*\n", .runs = "0",
     .program = K("ab"), .ticks = 5},

    // The user's keys.
    {.name = "CharIn waits for one key of the user's",
     .macros = "!{F2} <C>\na{CharIn}b\n*\n", .runs = "0", .user = K("x"),
     .program = K("axb")},
    {.name = "LineIn takes a line and PASTE types it",
     .macros = "!{F2} <L>\n{LineIn}[{PASTE}]\n*\n", .runs = "0",
     .user = K("hi", {kBackspace, 'o', kEnter}),
     .program = K("hi", {kBackspace, 'o', kEnter, '[', 'h', 'o', ']'})},

    // GOTO.
    {.name = "GOTO a slot replaces the macro",
     .macros = "!{F2} <A>\na{GOTO}{F3}b\n*\n!{F3} <B>\nc\n*\n", .runs = "0",
     .program = K("ac")},
    {.name = "GOTO inside a call returns where the call would",
     .macros = "!{F2} <A>\n{GOSUB;{F3}}z\n*\n!{F3} <B>\na{GOTO}{F4}b\n*\n!{F4} <C>\nc\n*\n",
     .runs = "0", .program = K("acz")},
    {.name = "GOTO a key no slot has types it",
     .macros = "!{F2} <A>\na{GOTO}{F9}b\n*\n", .runs = "0", .program = K("a", {F(9), 'b'})},
    {.name = "GOTO before a statement does nothing",
     .macros = "!{F2} <A>\n{GOTO}{LET;%a;x}{TYPE;%a}{GOTO}{D2}y\n*\n", .runs = "0",
     .program = K("xy"), .ticks = 2},
    {.name = "GOTO last ends the macro",
     .macros = "!{F2} <A>\n{GOSUB;{F3}}z\n*\n!{F3} <B>\na{GOTO}\n*\n", .runs = "0",
     .program = K("az")},

    // MENU.
    {.name = "MENU: arrow and Enter call the slot",
     .macros = "!{F2} <M>\n{MENU;x;{F3};{F4};}done\n*\n!{F3} < First>\n1\n*\n"
               "!{F4} < Second>\n2\n*\n",
     .runs = "0", .user = W({kDown, kDown, kEnter}), .program = K("2done"),
     .screen = {{{.before = 0, .row = 10, .column = 35, .text = TL HZ HZ HZ HZ HZ HZ HZ HZ TR},
                 {.before = 0, .row = 11, .column = 35, .text = VT "1 x     " VT},
                 {.before = 0, .row = 12, .column = 35, .text = VT "2 First " VT},
                 {.before = -1, .row = 11, .column = 35, .text = "          "}}}},
    {.name = "MENU: a digit picks its row",
     .macros = "!{F2} <M>\n{MENU;x;{F3};{F4};}done\n*\n!{F3} < First>\n1\n*\n"
               "!{F4} < Second>\n2\n*\n",
     .runs = "0", .user = K("3"), .program = K("2done")},
    {.name = "MENU: a digit beyond the items does nothing; a key is typed",
     .macros = "!{F2} <M>\n{MENU;x;{F3};{F4};}done\n*\n!{F3} < First>\n1\n*\n"
               "!{F4} < Second>\n2\n*\n",
     .runs = "0", .user = K("51"), .program = K("xdone")},
    {.name = "MENU: Esc ends the run",
     .macros = "!{F2} <M>\n{MENU;x;{F3};{F4};}done\n*\n!{F3} < First>\n1\n*\n", .runs = "0",
     .user = W({kEsc}), .program = W({})},
    {.name = "MENU of no item shows nothing", .macros = "!{F2} <M>\n{MENU;}z\n*\n",
     .runs = "0", .program = K("z")},
    // The '}' closing a literal tenth item is an eleventh, typed after the menu.
    {.name = "MENU of ten items: 0 picks the tenth",
     .macros = "!{F2} <M>\n{MENU;a;b;c;d;e;f;g;h;i;j;}\n*\n", .runs = "0", .user = K("0"),
     .program = K("j}")},
    {.name = "MENU of eleven items keeps ten",
     .macros = "!{F2} <M>\n{MENU;a;b;c;d;e;f;g;h;i;j;k;}\n*\n", .runs = "0",
     .user = W({kUp, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown,
                kDown, kEnter}),
     .program = K("jk;}")},
    {.name = "MENU rows are cut to a 40-column screen",
     .macros = "!{F2} <M>\n{MENU;{F3};q;}\n*\n!{F3} < Forty characters of description, no less>\n"
               "1\n*\n",
     .runs = "0", .user = K("2"), .program = K("q"),
     .screen = {{{.before = 0, .row = 11, .column = 0,
                  .text = VT "1 Forty characters of description, no " VT},
                 {.before = 0, .row = 12, .column = 0, .text = VT "2 q   "}}},
     .columns = 40},
    {.name = "MENU row of a slot with a blank description shows its key",
     .macros = "!{F2} <M>\n{MENU;{F3};}\n*\n!{F3}\nk\n*\n", .runs = "0", .user = K("1"),
     .program = K("k"),
     .screen = {{{.before = 0, .row = 12, .column = 37, .text = VT "1 F3" VT}}}},

    // TEXT.
    {.name = "TEXT at the corner, until a key",
     .macros = "!{F2} <T>\n{TEXT;0;0;Hi}z\n*\n", .runs = "0", .user = K("q"),
     .program = K("z"),
     .screen = {{{.before = 0, .row = 0, .column = 0, .text = TL HZ HZ TR},
                 {.before = 0, .row = 1, .column = 0, .text = VT "Hi" VT},
                 {.before = 0, .row = 2, .column = 0, .text = BL HZ HZ BR},
                 {.before = -1, .row = 0, .column = 0, .text = "z   "}}}},
    {.name = "TEXT past the edges is moved in",
     .macros = "!{F2} <T>\n{TEXT;76;19;Hello}\n*\n", .runs = "0", .user = K("q"),
     .screen = {{{.before = 0, .row = 19, .column = 73, .text = TL HZ HZ HZ HZ HZ TR},
                 {.before = 0, .row = 20, .column = 73, .text = VT "Hello" VT}}}},
    {.name = "TEXT moved in on a 40-column screen",
     .macros = "!{F2} <T>\n{TEXT;76;19;Hello}\n*\n", .runs = "0", .user = K("q"),
     .screen = {{{.before = 0, .row = 20, .column = 33, .text = VT "Hello" VT}}}, .columns = 40},
    {.name = "TEXT at negative numbers stands at 0",
     .macros = "!{F2} <T>\n{TEXT;-5;-3;Hi}\n*\n", .runs = "0", .user = K("q"),
     .screen = {{{.before = 0, .row = 1, .column = 0, .text = VT "Hi" VT}}}},
    {.name = "TEXT with a line break",
     .macros = "!{F2} <T>\n{TEXT;2;2;one\r\nthree}\n*\n", .runs = "0", .user = K("q"),
     .screen = {{{.before = 0, .row = 3, .column = 2, .text = VT "one  " VT},
                 {.before = 0, .row = 4, .column = 2, .text = VT "three" VT},
                 {.before = 0, .row = 5, .column = 2, .text = BL HZ HZ HZ HZ HZ BR}}}},
    {.name = "TEXT: Esc ends the run", .macros = "!{F2} <T>\n{TEXT;0;0;Hi}z\n*\n",
     .runs = "0", .user = W({kEsc}), .program = W({})},

    // IF.
    {.name = "IF on the screen's text goes to its target",
     .macros = "!{F2} <I>\nabc{IF;0;0;abc;{F3}}n\n*\n!{F3} <Y>\ny\n*\n", .runs = "0",
     .program = K("abcy")},
    {.name = "IF on other text goes on",
     .macros = "!{F2} <I>\nabc{IF;1;0;abc;{F3}}n\n*\n!{F3} <Y>\ny\n*\n", .runs = "0",
     .program = K("abcn")},
    {.name = "IF with a row of -1 is the variable form",
     .macros = "!{F2} <I>\n{LET;%a;abc}{IF;0;-1;abc;{F3}}n\n*\n!{F3} <Y>\ny\n*\n",
     .runs = "0", .program = K("y")},
    {.name = "IF on text past the row's end never matches",
     .macros = "!{F2} <I>\n{IF;78;0;   ;{F3}}n\n*\n!{F3} <Y>\ny\n*\n", .runs = "0",
     .program = K("n")},
    {.name = "IF off the screen never matches",
     .macros = "!{F2} <I>\n{IF;0;25;;{F3}}{IF;80;0;;{F3}}n\n*\n!{F3} <Y>\ny\n*\n",
     .runs = "0", .program = K("n")},
    {.name = "IF on a variable",
     .macros = "!{F2} <I>\n{IF;%b;yes;{F3}}{LET;%b;yes}{IF;%b;yes;{F3}}n\n*\n!{F3} <Y>\ny\n*\n",
     .runs = "0", .program = K("y")},

    {.name = "IF whose target is a count does nothing",
     .macros = "!{F2} <I>\n{IF;%a;;{D5}}n\n*\n!{D5} <Y>\ny\n*\n", .runs = "0",
     .program = K("n"), .ticks = 0},

    // Variables.
    {.name = "LET keeps 76 bytes of a 77-byte text",
     .macros = "!{F2} <L>\n{LET;%a;xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx}"
               "{TYPE;%a}\n*\n",
     .runs = "0", .program = R('x', 76)},
    {.name = "INPUT takes a line into a variable",
     .macros = "!{F2} <I>\n{INPUT;Name;%a}{TYPE;%a}\n*\n", .runs = "0",
     .user = K("Jx", {kBackspace, 'o', kEnter}), .program = K("Jo"),
     .screen = {{{.before = 4, .row = 11, .column = 0, .text = VT "Name  "},
                 {.before = 4, .row = 12, .column = 0, .text = VT "Jo_ "}}}},
    {.name = "INPUT keeps 76 bytes and scrolls its field on 40 columns",
     .macros = "!{F2} <I>\n{INPUT;Name;%a}{TYPE;%a}\n*\n", .runs = "0",
     .user = R('y', 77, {kEnter}), .program = R('y', 76),
     .screen = {{{.before = 77, .row = 12, .column = 0,
                  .text = VT "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy_" VT}}},
     .columns = 40},
    {.name = "INPUT: Esc ends the run", .macros = "!{F2} <I>\n{INPUT;Name;%a}z\n*\n",
     .runs = "0", .user = W({'a', kEsc}), .program = W({})},
    {.name = "a variable is kept from one run to the next",
     .macros = "!{F2} <A>\n{LET;%c;hey}\n*\n!{F3} <B>\n{TYPE;%c}\n*\n", .runs = "0",
     .user = W({F(3)}), .program = K("hey")},
    {.name = "a load empties the variables",
     .macros = "!{F2} <A>\n{LET;%c;hey}\n*\n!{F3} <B>\n{TYPE;%c}\n*\n", .runs = "0",
     .user = W({kLoad, F(3)}), .program = W({})},

    // GOSUB.
    {.name = "GOSUB passes its parameters",
     .macros = "!{F2} <A>\n{LET;%a;one}{LET;%b;two}{GOSUB;{F3};%a;%b}!\n*\n"
               "!{F3} <B>\n{TYPE;%1}-{TYPE;%2}{TYPE;%3}\n*\n",
     .runs = "0", .program = K("one-two!")},
    {.name = "GOSUB: a digit parameter passes %a; digits belong to each call",
     .macros = "!{F2} <A>\n{LET;%a;A}{LET;%1;B}{GOSUB;{F3};%1}{TYPE;%1}{TYPE;%2}\n*\n"
               "!{F3} <B>\n{TYPE;%1}{LET;%2;C}\n*\n",
     .runs = "0", .program = K("AB")},
    {.name = "GOSUB to a key no slot has types it",
     .macros = "!{F2} <A>\n{GOSUB;{F9}}z\n*\n", .runs = "0", .program = W({F(9), 'z'})},
    {.name = "GOSUB nests eight deep",
     .macros = "!{F2} <2>\n{GOSUB;{F3}}2\n*\n!{F3} <3>\n{GOSUB;{F4}}3\n*\n"
               "!{F4} <4>\n{GOSUB;{F5}}4\n*\n!{F5} <5>\n{GOSUB;{F6}}5\n*\n"
               "!{F6} <6>\n{GOSUB;{F7}}6\n*\n!{F7} <7>\n{GOSUB;{F8}}7\n*\n"
               "!{F8} <8>\n{GOSUB;{F9}}8\n*\n!{F9} <9>\n{GOSUB;{F10}}9\n*\n!{F10} <X>\nx\n*\n",
     .runs = "0", .program = K("x98765432")},
    {.name = "a ninth call ends the run with a message",
     .macros = "!{F2} <Self>\nx{GOSUB;{F2}}y\n*\n", .runs = "0", .user = K("q"),
     .program = R('x', 9),
     .screen = {{{.before = 0, .row = 12, .column = 13,
                  .text = VT "Macro calls nest more than 8 deep: the macro stops." VT}}}},

    // Hot keys.
    {.name = "a hot key starts its slot", .macros = "!{F2} <A>\na\n*\n", .user = W({F(2), 'b'}),
     .program = K("ab")},
    {.name = "a hot key during a run is swallowed",
     .macros = "!{F2} <A>\na{CharIn}b\n*\n!{F3} <C>\nc\n*\n", .user = W({F(2), F(3), 'x'}),
     .program = K("axb")},
    {.name = "a hot key that is a plain character", .macros = "!q <Q>\nzz\n*\n",
     .user = K("qw"), .program = K("zzw")},
    {.name = "keys typed by a macro are never hot keys", .macros = "!q <Q>\nqq\n*\n",
     .user = K("q"), .program = K("qq")},
    {.name = "of two slots with one key the first runs",
     .macros = "!{F2} <A>\na\n*\n!{F2} <B>\nb\n*\n", .user = W({F(2)}), .program = K("a")},
    {.name = "a slot with a key and a blank description", .macros = "!{F2}\na\n*\n",
     .user = W({F(2)}), .program = K("a")},
    {.name = "a slot with an empty body is no hot key", .macros = "!{F2} <A>\n\n*\n",
     .user = W({F(2)}), .program = W({F(2)})},

    // Runs.
    {.name = "several MacroRuns run in order",
     .macros = "!{F2} <A>\na\n*\n!{F3} <B>\nb\n*\n!{F4} <C>\nc\n*\n", .runs = "0120",
     .program = K("abca")},
    {.name = "KEYSTOW during a run ends it", .macros = "!{F2} <C>\na{CharIn}b\n*\n",
     .runs = "0", .user = W({kLoad, 'x'}), .program = K("ax")},
    {.name = "the stop key ends a loop that types nothing",
     .macros = "!{F2} <Loop>\n{GOTO}{F2}\n*\n", .user = W({F(2), kStop, 'x'}),
     .program = K("x")},
};
// clang-format on

#undef TL
#undef TR
#undef BL
#undef BR
#undef HZ
#undef VT

}  // namespace machine_cases
