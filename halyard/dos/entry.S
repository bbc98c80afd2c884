/* The resident's ways in: the service entry that clients far-call with
   the interrupt-style frame, the command entry that a second HALYARD
   far-calls to inspect or stop this one. Both switch to the
   resident's own stack and data segment and keep every 32-bit register
   of the caller but the answer; they raise the busy flag meanwhile, so
   that the keyboard hook (keyboard.S), which shares the stack, passes
   on. The resident's stack lies in its .bss:
   the program's stack above it is left behind when it stays resident. */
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

/* Entered by a far call with the flags pushed first: BX the service, DS
   the caller's data, the arguments 8 bytes above SP. Answers AX and BX. */
        .globl  halyard_service_entry
halyard_service_entry:
        incb    %cs:halyard_busy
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
        decb    %cs:halyard_busy
        iretw

/* Entered by a far call with AX the command and DX the offset of a
   buffer in the caller's data segment; answers AX, the exit status of
   the HALYARD that asked. */
        .globl  halyard_command_entry
halyard_command_entry:
        incb    %cs:halyard_busy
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
        decb    %cs:halyard_busy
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

        .data
command_target: .long 0

/* The deepest call the DOS tests make (a traced file service) takes about
   2.5 KiB of it; the rest is room to spare. */
        .bss
        .balign 16
        .space  0xC00
        .globl  resident_stack_top
resident_stack_top:
