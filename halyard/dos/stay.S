/* Staying resident without the loader's code. The code that only the
   program run needs (the loader, the options, the views) is linked after
   the resident's, up to halyard_resident_end; the data segment, moved down
   over it, follows the resident's code, and DOS keeps the PSP, that code
   and the data up to the end of .bss.

   void halyard_stay(uint32_t data_paragraph, uint32_t bytes, uint32_t kept)
   moves `bytes` of the data segment to `data_paragraph`, clears what the
   move leaves of the old copy (no stale signature stays in free memory),
   points the resident's entries at the moved data and ends the program
   with `kept` paragraphs kept. It does not return. Loaded high, the data
   goes to the upper block after the code's copy, which the caller made
   with interrupts off, and only the PSP and a stub are kept. */
        .code16
        .text
        .globl  halyard_stay
halyard_stay:
        movl    4(%esp), %eax
        movl    8(%esp), %ecx
        movl    12(%esp), %edx
        movw    %ds, %bx
        cli
        movw    %ax, %es
        movw    %ax, %cs:halyard_own_data
        movw    %cx, %di                /* the end of the moved copy */
        xorw    %si, %si
        pushw   %di
        xorw    %di, %di
        cld
        rep movsb
        popw    %di
        /* What lies between the moved copy's end and the old one's; none
           when the copy went up, to upper memory. */
        subw    %ax, %bx
        jb      2f
        shlw    $4, %bx
        movw    %bx, %cx
        xorb    %al, %al
        rep stosb
2:      sti
        movw    $0x3100, %ax
        int     $0x21
1:      hlt
        jmp     1b

/* The first byte of the code that is not kept: the symbol ordering puts
   every function the resident reaches before it. */
        .section .text.halyard_resident_end, "ax", @progbits
        .globl  halyard_resident_end
halyard_resident_end:
        ret
