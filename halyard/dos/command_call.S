/* HALYARD's far calls into another copy of its code: the loaded
   resident's command entry, and the resident image's init at its load. */
#include "host/dos/far_call.inc"

        .code16
        .text
/* uint32_t halyard_call_command(offset, segment, command, buffer): the far
   call of another copy's entry with AX = command and DX = buffer, an
   offset in this program's data segment, which DS names; answers AX. */
        .globl  halyard_call_command
halyard_call_command:
        far_call_enter command_target
        movl    16(%ebp), %eax
        movl    20(%ebp), %edx
        lcallw  *command_target
        movzwl  %ax, %eax
        far_call_leave

        .data
command_target: .long 0
