/* Two stand-in service entries for BINDTEST, entered by the gate's far
   call. The first records what it was entered with and returns with IRET;
   the second removes all four words with a far return. Both spoil every
   register a dispatcher may spoil, and the high halves besides. */
        .code16
        .text

        .globl  bindtest_dispatcher_a
bindtest_dispatcher_a:
        pushw   %bp
        movw    %sp, %bp
        movw    %bx, bindtest_record
        movw    %es, bindtest_record+2
        movw    %ds, bindtest_record+4
        movw    %ss, bindtest_record+6
        leaw    2(%bp), %si
        movw    %si, bindtest_record+8
        movw    $bindtest_record+10, %di
        movw    $10, %cx
1:      movw    %ss:(%si), %ax
        movw    %ax, (%di)
        addw    $2, %si
        addw    $2, %di
        decw    %cx
        jnz     1b
        movl    $0xFFFFFFFF, %esi
        movl    $0xFFFFFFFF, %edi
        movl    $0xFFFFFFFF, %ecx
        movl    $0xABCD1234, %ebx
        movl    $0x5555BEEF, %eax
        xorw    %dx, %dx
        movw    %dx, %es
        popw    %bp
        orl     $0xFFFF0000, %ebp
        iretw

        .globl  bindtest_dispatcher_b
bindtest_dispatcher_b:
        movl    $0xFFFFFFFF, %esi
        movl    $0xFFFFFFFF, %edi
        movw    $0xB0B0, %ax
        movw    $0x0B0B, %bx
        std
        lretw   $4

        .bss
        .globl  bindtest_record
bindtest_record:
        .skip   30
