// The DOS programs pass their first three arguments in EAX, EDX and ECX
// (the toolchain's -mregparm=3); the assembly code reads its arguments from
// its stack frame and pushes those of the C++ it calls. Every function whose
// other side is assembly carries this mark, on both its declaration and its
// definition.
#pragma once

#define HALYARD_STACK_ARGS __attribute__((regparm(0)))
