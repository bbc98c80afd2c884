/* uint32_t raw_call(offset, segment, service, const uint16_t* words, count):
   a far call of a service entry with the documents' frame: the words as
   16-bit arguments (first lowest), a continuation word, the flags, then
   the call; BX the service, ES = DS. Gives DX:AX, DX being the
   resident's BX. */
#include "host/dos/far_call.inc"

        .code16
        .text
        .globl  raw_call
raw_call:
        far_call_enter target
        movl    20(%ebp), %esi
        movl    24(%ebp), %ecx
1:      testl   %ecx, %ecx
        jz      2f
        decl    %ecx
        pushw   (%esi,%ecx,2)
        jmp     1b
2:      pushw   $3f
        movw    16(%ebp), %bx
        pushw   %ds
        popw    %es
        pushfw
        lcallw  *target
3:      movl    24(%ebp), %ecx
        leal    2(%esp,%ecx,2), %esp
        movzwl  %ax, %eax
        movzwl  %bx, %ebx
        shll    $16, %ebx
        orl     %ebx, %eax
        cld
        far_call_leave

/* The timer hook of RAWCALL TIMER: it returns at once. */
        .globl  rawcall_timer
rawcall_timer:
        iret

/* The hook of RAWCALL HOOK: it passes every call on. */
        .globl  rawcall_earlier
rawcall_earlier:
        .long   0
        .globl  rawcall_chain
rawcall_chain:
        ljmpw   *%cs:rawcall_earlier

        .data
target: .long 0
