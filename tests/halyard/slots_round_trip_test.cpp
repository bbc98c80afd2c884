// `halyard slots` prints a macro file: compiled by the loader's own
// compiler, it gives back the same descriptions, keys and bodies. Checked
// on chosen sources and on random ones built from the notation's pieces.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/halyard/round_trip.h"

namespace {

// Looked for in the printed text. The comparison excuses a body that cannot be written, so without
// this search a source could pass although one of its bodies was lost.
constexpr char kUnwritable[] = "cannot be written";

// An empty difference alone proves little: it also results when the text was too long to compile
// again, or when a body was excused as unwritable. The other two checks rule out both.
void expect_round_trip(const std::string& source) {
  const round_trip::Outcome outcome = round_trip::check(source);
  EXPECT_EQ(outcome.difference, "") << "source:\n" << source << "\ntext:\n" << outcome.text;
  EXPECT_EQ(outcome.text.find(kUnwritable), std::string::npos) << outcome.text;
  EXPECT_FALSE(outcome.too_long);
}

TEST(SlotsRoundTrip, ChosenSourcesCompileBackToTheSameStore) {
  // Adjacent literals join into one string, so only a comma ends a source and an entry may span
  // several lines. The entries are plain C strings, so none can contain a zero byte.
  const char* const sources[] = {
      // Statements with every terminator the compiler wants.
      "!a <xGreeting>\n{MENU;{F1};{F2};}{LET;%g;Hello}{TEXT;3;4;Hi there}{IF;%g;yes;{F1}}"
      "{INPUT;Name;%c}\n*\n",
      "!{F1} < One>\n{MENU;{F1};{F2};}\n*\n!{F2} < Two>\n{LET;%g;Hello}\n*\n"
      "!{F3} < Three>\n{TEXT;3;4;Hi there}\n*\n!{F4} < Four>\n{IF;%g;yes;{F1}}\n*\n"
      "!{F5} < Five>\n{INPUT;Name;%c}\n*\n!{F6} < Six>\n{GOSUB;{F1};%a;%z}{TYPE;%b}\n*\n",
      // Characters that mean something where they stand.
      "!; < x>\n;comment\n a;b}c{F1};{F1}}*!x\n*;\n!* <\x01>\n{Foo}{}{ x\n*\n",
      "!{Chr123} <>\n{Return}\n;x\n  {Chr059}*{Chr042}!\n*\n",
      // Keys of every kind: names, numbers, wrapped numbers, accelerators, counts.
      "!{Alt=} < keys>\n{NUL}{CtlA}{SP}{BACKTAB}{F10}{CtlPgUp}{Chr200}{Chr127}{Chr65533}"
      "{Chr65535}{Alt065}\n*\n",
      "!{AccQ} < acc>\n{AccQ}{accq}{AccF1}{AccF10}{Acc;}{Acc }{Acc~}{Acc1}{Acc*}{Acc+}{AccF\xEB}"
      "{AccF\xD0}\n{D0}{D12}{D255}{D300}{CharIn}{LineIn}{PASTE}{GOTO}\n*\n",
      // Statement arguments at their edges.
      "!x\n{TEXT;100;30;Hey}{TEXT;-3;-4;}{TEXT;1;2;a;b{c}\n{IF;10;20;abc;{F2}}{IF;5;-1;q;x}"
      "{IF;%3;yes;{F1}}{IF;%a;yes;X}\n*\n",
      "!y\n{INPUT;Names;%z}{INPUT;;%a}{INPUT;}}ab;%c}{INPUT;odd ;%d}{LET;%B;hello}{LET;%1;a;b}\n"
      "{GOSUB;x}{GOSUB;{F1}}{GOSUB;{F1};%5}{GOSUB;{AccF2};%a}{MENU;}{MENU;a;{F1};}\n*\n",
      "!z\n{MENU;1;2;3;4;5;6;7;8;9;{F10};}{MENU;{F1};{F2};{F3};{F4};{F5};{F6};{F7};{F8};{F9};"
      "{F10};{F1};}{MENU;{Acc;};{AccF1};}{IF;%a;x;{Acc;}}\n*\n",
      // Headers: descriptions with blanks and no key; bodies left empty.
      "!\t<  spaced out  >\n\n*\n!a\n*\n!b <x>\n*\n!c <xd>\r\n*\r\n",
      // A missing end line takes the next header into the body.
      "!a < first>\nab\n!b < second>\ncd\n",
  };
  for (const char* source : sources) expect_round_trip(source);
}

// Random sources from the notation's pieces, well and badly formed.
class SourceMaker {
 public:
  // The seed fixes the whole sequence of draws, so with the same standard library a failing seed
  // gives the same source again.
  explicit SourceMaker(uint32_t seed) : random_(seed) {}

  // Gives an optional lead-in before the first header, then zero to eight macros. With no macros
  // the source is empty or holds only the lead-in.
  std::string file() {
    std::string text = pick({"", "junk before\n", ";c\n"});
    const int macros = number(0, 8);
    for (int i = 0; i < macros; ++i) text += macro();
    return text;
  }

 private:
  // Both ends are included, which is why pick() subtracts one from the size of its list; that list
  // must not be empty.
  int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + number(0, static_cast<int>(choices.size()) - 1));
  }
  char printable() { return static_cast<char>(number(' ', '~')); }

  std::string macro() {
    std::string text = "!" + token();
    // Three macros in four get a description; the others have only the key after the exclamation
    // mark.
    if (number(0, 3) > 0) {
      text += pick({" <", "<", " < "});
      const int length = number(0, 45);
      for (int i = 0; i < length; ++i) text += printable() == '>' ? 'x' : printable();
      text += ">";
    }
    text += pick({"\n", "\r\n", " junk\n"});
    const int items = number(0, 30);
    for (int i = 0; i < items; ++i) text += item();
    // One macro in ten gets no end line, so its body runs on into whatever follows, such as the
    // next header. The third ending also leaves text between two macros.
    if (number(0, 9) > 0) text += pick({"\n*\n", "\r\n*\r\n", "\n* end\nbetween\n"});
    return text;
  }

  // The last choice is empty and gives a bare percent sign, so statements also meet a variable
  // without a name.
  std::string variable() { return std::string("%") + pick({"a", "Z", "q", "3", "0", "!", ""}); }

  std::string text_of(int longest) {
    std::string text;
    const int length = number(0, longest);
    // About one character in sixteen comes from the list, which holds line ends, the brace and
    // semicolon that delimit statements, and bytes above 127. The rest are printable ASCII.
    for (int i = 0; i < length; ++i)
      text += number(0, 15) == 0 ? pick({"\n", "\r", "\t", "}", ";", "\x80", "\xff"})
                                 : std::string(1, printable());
    return text;
  }

  std::string token() {
    // The draw has nine values for eight numbered cases, so 8 reaches the default.
    switch (number(0, 8)) {
      case 0:
        return std::string(1, printable());
      case 1:
        return pick({"{Return}", "{F1}", "{f2}", "{CtlA}", "{Alt=}", "{NUL}", "{SP}", "{BACKTAB}",
                     "{Esc}", "{CtlPgUp}", "{DEL}", "{AltF10}"});
      case 2:
        // Draws from 0 to 400 or from 65400 to 65535, so the numbers fall on both sides of 255,
        // the largest byte, and reach the top of the 16-bit range.
        return "{Chr" + std::to_string(number(0, 1) ? number(0, 400) : number(65400, 65535)) + "}";
      case 3:
        return pick({"{AccQ}", "{accx}", "{AccF3}", "{AccF10}", "{Acc;}", "{Acc }", "{Acc~}",
                     "{Acc1}", "{Acc.}", "{ACCQ}", "{Acc}"});
      case 4:
        return "{D" + std::to_string(number(0, 300)) + "}";
      case 5:
        return pick({"{CharIn}", "{LineIn}", "{PASTE}", "{GOTO}", "{Foo}", "{}", "{ ", "{"});
      case 6:
        return pick({"\n", "\r\n", "\n;comment\n", "\t", ";", "}", "*", "!", "%"});
      case 7:
        // Any byte value except zero, so control characters and values above 127 turn up outside
        // the named keys as well.
        return std::string(1, static_cast<char>(number(1, 255)));
      default:
        // Always three digits with a leading zero, from {Chr010} to {Chr099}.
        return "{Chr0" + std::to_string(number(10, 99)) + "}";
    }
  }

  // Builds one statement with random arguments. Each kind can come out without its closing brace,
  // so that whatever follows is drawn into it.
  std::string statement() {
    switch (number(0, 6)) {
      case 0: {
        std::string text = "{MENU;";
        const int items = number(0, 12);
        for (int i = 0; i < items; ++i) text += token() + ";";
        // The third ending adds one more semicolon before the brace, which makes an empty last
        // item.
        return text + pick({"}", "", ";}"});
      }
      case 1:
        return "{TEXT;" + std::to_string(number(-100, 100)) + ";" +
               std::to_string(number(-30, 30)) + ";" + text_of(20) + pick({"}", ""});
      case 2:
        // The condition is either one variable or two numbers, as in {IF;%a;text;X} and
        // {IF;-2;4;text;X}, so the number of arguments differs between the two forms.
        return "{IF;" +
               (number(0, 1)
                    ? variable()
                    : std::to_string(number(-5, 5)) + ";" + std::to_string(number(-5, 5))) +
               ";" + text_of(90) + ";" + token() + pick({"}", ""});
      case 3:
        return "{LET;" + variable() + ";" + text_of(90) + pick({"}", ""});
      case 4:
        return "{INPUT;" + text_of(9) + ";" + variable() + pick({"}", ""});
      case 5: {
        std::string text = "{GOSUB;" + token();
        const int parameters = number(0, 3);
        for (int i = 0; i < parameters; ++i) text += ";" + variable();
        return text + pick({"}", ""});
      }
      default:
        return "{TYPE;" + variable() + pick({"}", ""});
    }
  }

  // One item in three is a statement; the others are single tokens.
  std::string item() { return number(0, 2) == 0 ? statement() : token(); }

  std::mt19937 random_;
};

TEST(SlotsRoundTrip, RandomSourcesCompileBackToTheSameStore) {
  // Each seed gets its own SourceMaker, so a failing one can be run alone without the seeds before
  // it.
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_round_trip(SourceMaker(seed).file());
    // Stops at the first bad seed, whose number the trace prints, rather than adding the output of
    // up to a thousand sources.
    if (HasFailure()) return;
  }
}

}  // namespace
