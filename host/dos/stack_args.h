// The DOS programs pass their first three arguments in EAX, EDX and ECX
// (the toolchain's -mregparm=3); the assembly code reads its arguments from
// its stack frame and pushes those of the C++ it calls, as the compiler does
// for the runtime functions of its own that it calls outside the convention.
// Every function whose other side is one of those carries this mark, on its
// declaration and its definition.
#pragma once

#define HALYARD_STACK_ARGS __attribute__((regparm(0)))
