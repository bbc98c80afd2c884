// The numbers of the service routines without a name of their own. Each
// routine passes its number and the caller's argument words to the gate.
#pragma once

// Holds two lists of service numbers and a macro that turns one number into a function. A list
// applies whatever macro it is given as X to its numbers in turn, so passing
// BINDING_DEFINE_SERVICE defines one routine per entry. The lists share no number, and must not:
// the same ServiceN defined from both would clash when linked into one program. Numbers in neither
// list, such as 6, get no routine here.
#define BINDING_CORE_UNNAMED(X) \
  X(0)                          \
  X(1)                          \
  X(2)                          \
  X(3)                          \
  X(4)                          \
  X(5)                          \
  X(7)                          \
  X(15)                         \
  X(16)                         \
  X(17)                         \
  X(18)                         \
  X(19)                         \
  X(20)                         \
  X(24)                         \
  X(28)                         \
  X(31)                         \
  X(32)                         \
  X(33)                         \
  X(34)                         \
  X(35)                         \
  X(36)                         \
  X(38)                         \
  X(39)                         \
  X(40)                         \
  X(41)                         \
  X(42)                         \
  X(43)                         \
  X(44)                         \
  X(45)                         \
  X(46)                         \
  X(47)                         \
  X(48)                         \
  X(49)                         \
  X(50)                         \
  X(51)                         \
  X(52)                         \
  X(53)                         \
  X(54)                         \
  X(55)                         \
  X(56)                         \
  X(57)                         \
  X(58)                         \
  X(59)                         \
  X(60)                         \
  X(65)                         \
  X(66)                         \
  X(80)                         \
  X(84)                         \
  X(85)                         \
  X(86)                         \
  X(87)                         \
  X(88)                         \
  X(89)                         \
  X(90)                         \
  X(99)                         \
  X(100)                        \
  X(101)                        \
  X(102)                        \
  X(103)                        \
  X(104)                        \
  X(105)                        \
  X(106)                        \
  X(107)                        \
  X(108)                        \
  X(109)                        \
  X(110)                        \
  X(113)                        \
  X(114)                        \
  X(119)                        \
  X(120)

// With BINDING_DEFINE_SERVICE as X, the first entry becomes Service74, which calls b.call(74,
// args). Each line but the last needs its trailing backslash, or the list ends early.
#define BINDING_MACRO_UNNAMED(X) \
  X(74)                          \
  X(76)                          \
  X(77)                          \
  X(111)                         \
  X(112)                         \
  X(115)                         \
  X(116)

// The number is pasted into the function's name, so it must be a plain literal: a constant's name
// would be pasted as spelled, not as its value. The arguments are 16-bit words, so a caller passes
// a far pointer or a 32-bit value as two entries.
#define BINDING_DEFINE_SERVICE(n)                                         \
  uint16_t Service##n(Binding& b, std::initializer_list<uint16_t> args) { \
    return b.call(n, args);                                               \
  }
