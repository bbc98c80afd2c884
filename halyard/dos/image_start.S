/* The resident image's init, far-called by HALYARD.EXE once it has read the
   image into a block of its own: code at paragraph 0, the data segment at
   __data_paragraph, with room for .bss and the loader's stack. AX is the
   PSP of the run, DS:DX the Config. The image takes its own data segment
   and stack (near pointers need SS = DS), clears its .bss and loads; it
   comes back with AX the exit status only when it could not load. Kept
   out of the resident's code: only the load runs it. */
        .code16
/* The stack serves only the load, whose deepest calls take about 1.2 KiB:
   the block the transient allocates for the image is that much smaller
   than with the programs' default stack. */
        .globl  __stack_size
        .set    __stack_size, 0xC00

        .section .text.halyard_image_init, "ax", @progbits
caller_ds:      .word 0
caller_ss:      .word 0
caller_esp:     .long 0

        .globl  halyard_image_init
halyard_image_init:
        movw    %ds, %cs:caller_ds
        movw    %ss, %cs:caller_ss
        movl    %esp, %cs:caller_esp
        movw    %cs, %bx
        addw    $__data_paragraph, %bx
        movw    %bx, %ss
        movl    $__stack_top, %esp
        movw    %bx, %ds
        movw    %bx, %es
        cld
        movw    %ax, %si
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movzwl  %dx, %edx
        pushl   %edx
        movzwl  %cs:caller_ds, %ecx
        pushl   %ecx
        movzwl  %si, %eax
        pushl   %eax
        calll   halyard_image_start
        movw    %cs:caller_ss, %ss
        movl    %cs:caller_esp, %esp
        movw    %cs:caller_ds, %ds
        movw    %cs:caller_ds, %es
        lretw
