/* Entry of every DOS program. DOS enters with CS:IP and SS:SP from the
   header (SS is the data segment) and DS = ES = the PSP. The compiled code
   addresses the stack through all of ESP and expects a clear direction
   flag, DS = SS = ES and a zeroed .bss. */
        .code16
        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        movzwl  %sp, %esp
        cld
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %es, %dx                /* the PSP, kept in DX */
        /* Keep only the PSP, the code and the data segment, so that
           memory can be allocated later. ES names the block. */
        movw    %ds, %bx
        subw    %dx, %bx
        addw    $__data_paragraphs, %bx
        movb    $0x4a, %ah
        int     $0x21
        movw    %ds, %ax
        movw    %ax, %es
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movzwl  %dx, %eax
        pushl   %eax
        calll   dos_start
1:      hlt
        jmp     1b
