/* Staying resident without the loader's code. The image's code that only
   the load needs is linked after the resident's, up to
   halyard_resident_end; the final home of the code is followed by the data
   segment up to the end of .bss, and DOS keeps the PSP and what lies
   between it and the end of that home (all of it when loaded low, only a
   stub when the home is the upper block).

   void halyard_stay(uint32_t code, uint32_t code_bytes, uint32_t data,
                     uint32_t data_bytes, uint32_t kept)
   runs in the block HALYARD.EXE read the image into, which CS and DS name:
   it points the resident's entries at `data`, copies the kept code to
   `code` and the data segment's `data_bytes` to `data`, clears the old
   copy of the data (no stale signature stays in free memory), frees the
   block and ends the program with `kept` paragraphs kept. It does not
   return. Interrupts are off from the caller's taking of the vectors,
   which point at the final home already, until both copies are there. */
        .code16
        .section .text.halyard_stay, "ax", @progbits
        .globl  halyard_stay
halyard_stay:
        cli
        cld
        movl    4(%esp), %eax
        movl    12(%esp), %edx
        movw    %dx, %cs:halyard_own_data
        movw    %ax, %es
        movl    8(%esp), %ecx
        xorw    %si, %si
        xorw    %di, %di
        pushw   %ds
        pushw   %cs
        popw    %ds
        rep movsb
        popw    %ds
        movw    %dx, %es
        movl    16(%esp), %ecx
        xorw    %si, %si
        xorw    %di, %di
        rep movsb
        pushw   %ds
        popw    %es
        movl    16(%esp), %ecx
        xorw    %di, %di
        xorb    %al, %al
        rep stosb
        sti
        movw    %cs, %ax
        movw    %ax, %es
        movb    $0x49, %ah
        int     $0x21
        movl    20(%esp), %edx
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
