/* HALYARD's far calls into another copy of its code: the loaded
   resident's command entry, and the resident image's init at its load. */
        .code16
        .text
/* uint32_t halyard_call_command(offset, segment, command, buffer): the far
   call of another copy's entry with AX = command and DX = buffer, an
   offset in this program's data segment, which DS names; answers AX. */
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
