// Macro bodies with their exact compiled form, as one macro file: the same
// table is loaded in-process and by the built program.
#pragma once

#include <string>
#include <vector>

#include "tests/keys/body_builder.h"

namespace keystow::testing {

using keys::testing::Body;
using keys::testing::Ext;
using keys::testing::F;

struct CompiledCase {
  // Written into the header up to the '>', so it must not contain that character, and it must fit
  // the description field to be stored whole.
  std::string description;
  std::string body;  // the source between the header line and the end line
  Body compiled;
};

// The rows pin details that are easy to break. IF with two numbers stores the second first: 10;20
// becomes 20, 10. Variables count from %a as 0, in either case, so %B is 1 and %z is 25; a digit
// gives its character code in IF (%3 is 51) but 0 in GOSUB. An INPUT prompt of four letters gains
// a blank, one of five does not. The eleventh MENU key lands after the closing 0xF800.
inline std::vector<CompiledCase> compiled_cases() {
  return {
      {"Hello", "ab{Return}", Body().w('a').w('b').w(13)},
      {"text", "{TEXT;100;30;Hey}", Body().w(0xFB00).w(76).w(19).w(5).s("Hey\r\n").w(0xF700)},
      {"if numbers", "{IF;10;20;abc;{F2}}", Body().w(0xF500).w(20).w(10).z("abc").w(F(2))},
      {"if variable", "{IF;%3;yes;{F1}}", Body().w(0xF500).w(0xFFFF).w(51).z("yes").w(F(1))},
      {"if literal", "{IF;%a;yes;X}", Body().w(0xF500).w(0xFFFF).w(0).z("yes").w('X').w('}')},
      {"let", "{LET;%B;hello}", Body().w(0xF000).w(1).z("hello")},
      {"input even", "{INPUT;Name;%c}", Body().w(0xF200).z("Name ").w(2)},
      {"input odd", "{INPUT;Names;%c}", Body().w(0xF200).z("Names").w(2)},
      {"gosub", "{GOSUB;{F1}}", Body().w(0xF300).w(0xFFFF).w(F(1))},
      {"gosub params", "{GOSUB;{F1};%a;%z}", Body().w(0xF300).w(0).w(25).w(0xFFFF).w(F(1))},
      {"gosub digit", "{GOSUB;{F1};%5}", Body().w(0xF300).w(0).w(0xFFFF).w(F(1))},
      {"menu", "{MENU;{F1};{F2};}", Body().w(0xFC00).w(F(1)).w(F(2)).w(0xF800)},
      {"menu of eleven", "{MENU;{F1};{F2};{F3};{F4};{F5};{F6};{F7};{F8};{F9};{F10};{AltF1};}",
       Body()
           .w(0xFC00)
           .w(F(1))
           .w(F(2))
           .w(F(3))
           .w(F(4))
           .w(F(5))
           .w(F(6))
           .w(F(7))
           .w(F(8))
           .w(F(9))
           .w(F(10))
           .w(0xF800)
           .w(Ext(104))},
      {"type", "{TYPE;%a}", Body().w(0xEF00).w(0)},
      {"foo", "{Foo}", Body().w('{').w('F').w('o').w('o').w('}')},
      {"numeric", "{Alt065}{Alt0}{Chr300}", Body().w(65).w(Ext(129))},
      {"accelerators", "{AccF2}{AccQ}{AccF10}{Acc#}",
       Body().w(0xFF3C).w(0xFF10).w(0xFF44).w(0xFF00)},
      {"counts", "{D12}{d7}{D300}", Body().w(0xFA0C).w(0xFA07).w(0xFAFF)},
      {"nul", "{NUL}{nul}", Body().w(0).w(0)},
      {"plain", "{CharIn}{LineIn}{PASTE}{GOTO}", Body().w(0xFE00).w(0xFD00).w(0xF600).w(0xF400)},
      {"comment", "a\r\n;{F1} commented out\r\n ;b", Body().w('a').w(' ').w(';').w('b')},
      {"names", "{return}{RETURN}{F10}{Alt=}{CtlPgUp}",
       Body().w(13).w(13).w(F(10)).w(Ext(131)).w(Ext(132))},
  };
}

// One macro per case, keyed 'a', 'b', ..., with CR LF line ends.
inline std::string compiled_cases_file() {
  std::string text = "; every statement and several key forms\r\n";
  // Steps once per case, so slot order follows table order. After 'z' comes '{', which opens a key
  // name, so this scheme carries at most 26 cases.
  char key = 'a';
  // The 'x' after '<' fills the position that the loader skips; the stored description starts with
  // the character after it.
  for (const CompiledCase& c : compiled_cases())
    text += std::string("!") + key++ + " <x" + c.description + ">\r\n" + c.body + "\r\n*\r\n";
  return text;
}

}  // namespace keystow::testing
