/* The resident's ways in: the service entry that clients far-call with
   the interrupt-style frame, the command entry that a second HALYARD
   far-calls to inspect or stop this one. Both switch to the
   resident's own stack and data segment and keep every 32-bit register
   of the caller but the answer; they raise the busy flag meanwhile, so
   that the keyboard hook (keyboard.S), which shares the stack, passes
   on. FileRead of bytes read ahead is answered in the service entry
   itself (quick_read.h). The resident's stack lies in its .bss:
   the program's stack above it is left behind when it stays resident. */
#include "halyard/dos/quick_read.h"
#include "halyard/dos/resident_stack.inc"

        .code16
        .text

/* The resident's data segment, set at load; the caller's registers while
   a call runs. Kept in the code segment, which CS names on every entry. */
        .globl  halyard_own_data
halyard_own_data:   .word 0
caller_ds:          .word 0
caller_ss:          .word 0
caller_esp:         .long 0
caller_bx:          .word 0
answer:             .long 0

/* The fast path's operands: its state and the file's, in the resident's
   data segment, which SS names there; the caller's frame at SI. */
#define QUICK(field) %ss:halyard_quick+HALYARD_QUICK_##field
#define FILE(field) %ss:HALYARD_FILE_##field(%si)
#define ARG(n) HALYARD_QUICK_ARGUMENTS+2*n(%si)

/* Entered by a far call with the flags pushed first: BX the service, DS
   the caller's data, the arguments 8 bytes above SP. Answers AX and BX. */
        .globl  halyard_service_entry
halyard_service_entry:
        cmpw    $HALYARD_QUICK_FILE_READ, %bx
        je      quick_read
full_service:
        incb    %cs:halyard_busy
        movw    %ds, %cs:caller_ds
        movw    %bx, %cs:caller_bx
        to_resident_stack caller_ss, caller_esp
        pushw   %es
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movzwl  %cs:caller_bx, %eax
        pushl   %eax
        movl    %cs:caller_esp, %eax
        movzwl  %ax, %eax
        pushl   %eax
        movzwl  %cs:caller_ss, %eax
        pushl   %eax
        movzwl  %cs:caller_ds, %eax
        pushl   %eax
        calll   halyard_on_service
        addl    $16, %esp
        movl    %eax, %cs:answer
        popw    %es
        popal
        movw    %cs:answer, %ax
        movw    %cs:answer+2, %bx
        to_caller_stack caller_ss, caller_esp
        movw    %cs:caller_ds, %ds
        decb    %cs:halyard_busy
        iretw

/* FileRead of bytes that the last client's file has read ahead, answered
   on the resident's stack without leaving the entry. The full path's
   checks, less those that the state refreshed after its last call settles
   (the file is the client's, open, with nothing written behind; its block
   fitted when it was opened): the frame in the caller's segment, the
   caller the last client, the block naming the file, the destination in
   DS and in the segment, the count word in it, the bytes in the buffer and
   no copy onto a later part of its source. Anything else, a bad pointer
   included, takes the full path, which answers it as it always does. */
quick_read:
        incb    %cs:halyard_busy
        to_resident_stack caller_ss, caller_esp
        pushw   %es
        cmpb    $0, QUICK(ON)
        je      quick_back
        movw    %ds, %ax
        cmpw    QUICK(SEGMENT), %ax
        jne     quick_back
        cmpw    %cs:caller_ss, %ax
        jne     quick_back
        movw    %cs:caller_esp, %si
        cmpw    $0x10000-HALYARD_QUICK_FRAME_END, %si
        ja      quick_back
        cmpw    ARG(2), %ax
        jne     quick_back
        movw    ARG(0), %bx
        cmpw    QUICK(BLOCK), %bx
        jne     quick_back
        /* DI the destination, CX the count, DX the count word. */
        movw    ARG(1), %di
        movw    ARG(3), %cx
        movw    ARG(4), %dx
        cmpw    $0x10000-2, %dx
        ja      quick_back
        movw    %di, %ax
        addw    %cx, %ax
        jnc     1f
        jnz     quick_back
1:      lesw    QUICK(PSP_AT), %si
        movw    %es:(%si), %ax
        cmpw    QUICK(PSP), %ax
        jne     quick_back
        movw    %ax, %es
        movl    %es:HALYARD_QUICK_MARK_AT, %eax
        cmpl    QUICK(MARK), %eax
        jne     quick_back
        movl    HALYARD_QUICK_SERIAL_AT(%bx), %eax
        cmpl    QUICK(SERIAL), %eax
        jne     quick_back
        cmpl    $HALYARD_QUICK_BLOCK_TAG, (%bx)
        jne     quick_back
        /* SI the file's state, AX the source. */
        movw    QUICK(FILE), %si
        movw    FILE(BEGIN), %ax
        movw    FILE(END), %bp
        subw    %ax, %bp
        cmpw    %cx, %bp
        jb      quick_back
        addw    %bx, %ax
        addw    $HALYARD_QUICK_BUFFER_AT, %ax
        cmpw    %ax, %di
        jbe     2f
        movw    %di, %bp
        subw    %ax, %bp
        cmpw    %cx, %bp
        jb      quick_back
2:      addw    %cx, FILE(BEGIN)
        movw    %ax, %si
        movw    %ds, %ax
        movw    %ax, %es
        movw    %cx, %bx
        cld
        rep     movsb
        movw    %dx, %si
        movw    %bx, (%si)
        popw    %es
        popal
        to_caller_stack caller_ss, caller_esp
        movw    $0, %ax
        movw    $0, %bx
        decb    %cs:halyard_busy
        iretw
quick_back:
        popw    %es
        popal
        to_caller_stack caller_ss, caller_esp
        decb    %cs:halyard_busy
        jmp     full_service

/* Entered by a far call with AX the command and DX the offset of a
   buffer in the caller's data segment; answers AX, the exit status of
   the HALYARD that asked. */
        .globl  halyard_command_entry
halyard_command_entry:
        incb    %cs:halyard_busy
        movw    %ds, %cs:caller_ds
        to_resident_stack caller_ss, caller_esp
        pushw   %es
        movw    %ss, %cx
        movw    %cx, %ds
        movw    %cx, %es
        cld
        movzwl  %dx, %edx
        pushl   %edx
        movzwl  %cs:caller_ds, %ecx
        pushl   %ecx
        movzwl  %ax, %eax
        pushl   %eax
        calll   halyard_on_command
        addl    $12, %esp
        movl    %eax, %cs:answer
        popw    %es
        popal
        movw    %cs:answer, %ax
        to_caller_stack caller_ss, caller_esp
        movw    %cs:caller_ds, %ds
        decb    %cs:halyard_busy
        lretw

/* The deepest call the DOS tests make (a traced file service) takes about
   2.5 KiB of it; the rest is room to spare. */
        .bss
        .balign 16
        .space  0xC00
        .globl  resident_stack_top
resident_stack_top:
