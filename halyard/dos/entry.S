/* The resident's ways in: the service entry that clients far-call with
   the interrupt-style frame, the command entry that a second HALYARD
   far-calls to inspect or stop this one, and the timer hook that types
   queued keys into the BIOS keyboard buffer. The first two switch to the
   resident's own stack and data segment and keep every 32-bit register
   of the caller but the answer. The resident's stack lies in its .bss:
   the program's stack above it is left behind when it stays resident. */
#include "halyard/dos/typing.h"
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
        .globl  halyard_old_timer
halyard_old_timer:  .long 0

/* Entered by a far call with the flags pushed first: BX the service, DS
   the caller's data, the arguments 8 bytes above SP. Answers AX and BX. */
        .globl  halyard_service_entry
halyard_service_entry:
        movw    %ds, %cs:caller_ds
        movw    %ss, %cs:caller_ss
        movl    %esp, %cs:caller_esp
        movw    %bx, %cs:caller_bx
        movw    %cs:halyard_own_data, %ss
        movl    $resident_stack_top, %esp
        pushal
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
        movw    %cs:caller_ss, %ss
        movl    %cs:caller_esp, %esp
        movw    %cs:caller_ds, %ds
        iretw

/* Entered by a far call with AX the command and DX the offset of a
   buffer in the caller's data segment; answers AX, the exit status of
   the HALYARD that asked. */
        .globl  halyard_command_entry
halyard_command_entry:
        movw    %ds, %cs:caller_ds
        movw    %ss, %cs:caller_ss
        movl    %esp, %cs:caller_esp
        movw    %cs:halyard_own_data, %ss
        movl    $resident_stack_top, %esp
        pushal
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
        movw    %cs:caller_ss, %ss
        movl    %cs:caller_esp, %esp
        movw    %cs:caller_ds, %ds
        lretw

/* uint32_t halyard_call_command(offset, segment, command, buffer): the far
   call of another copy's command entry, from C++. */
        .globl  halyard_call_command
halyard_call_command:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movw    8(%ebp), %ax
        movw    %ax, command_target
        movw    12(%ebp), %ax
        movw    %ax, command_target+2
        movl    16(%ebp), %eax
        movl    20(%ebp), %edx
        lcallw  *command_target
        movzwl  %ax, %eax
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

/* Every timer tick: as many queued keys as the BIOS buffer takes, in
   order, then the earlier hook. The queue is a ring of key words in the
   data segment; halyard_typing_head is advanced here only. */
        .globl  halyard_timer_hook
halyard_timer_hook:
        pushw   %ds
        pushw   %es
        pushal
        movw    %cs:halyard_own_data, %ax
        movw    %ax, %ds
        movw    $0x40, %ax
        movw    %ax, %es
1:      movw    halyard_typing_head, %si
        cmpw    halyard_typing_tail, %si
        je      2f
        movw    %es:0x1c, %di           /* BIOS buffer tail */
        leaw    2(%di), %bx
        cmpw    %es:0x82, %bx           /* end of the buffer */
        jb      3f
        movw    %es:0x80, %bx           /* wraps to its start */
3:      cmpw    %es:0x1a, %bx           /* full when it meets the head */
        je      2f
        movzwl  %si, %esi
        movw    halyard_typing_queue(,%esi,2), %ax
        movw    %ax, %es:(%di)
        movw    %bx, %es:0x1c
        incw    %si
        andw    $HALYARD_TYPING_MASK, %si
        movw    %si, halyard_typing_head
        jmp     1b
2:      popal
        popw    %es
        popw    %ds
        ljmpw   *%cs:halyard_old_timer

        .data
command_target: .long 0

/* Enough for the deepest service call, with room to spare. */
        .bss
        .balign 16
        .space  0x1000
resident_stack_top:
