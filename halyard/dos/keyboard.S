/* The hooks of the macro machine's terminal. The keyboard hook (int 16h)
   answers reads and peeks from C++ on the resident's stack, behind the
   busy flag that the service and command entries raise too: a call that
   comes while it is up goes straight to the earlier handler, as does every
   other function. The break hook (int 1Bh) swallows Ctrl-Break while a run
   is on and notes it; the tick hook (int 1Ch) only counts ticks. */
#include "halyard/dos/resident_stack.inc"
        .code16
        .text

        .globl  halyard_busy
halyard_busy:           .byte 0
        .balign 2
        .globl  halyard_old_keyboard
halyard_old_keyboard:   .long 0
        .globl  halyard_old_break
halyard_old_break:      .long 0
        .globl  halyard_old_tick
halyard_old_tick:       .long 0
kb_ss:                  .word 0
kb_esp:                 .long 0
kb_function:            .word 0
kb_answer:              .long 0

/* Bits of halyard_on_keyboard's answer above the key word. */
#define KEY_GIVEN 16
#define PASS_ON 17

        .globl  halyard_keyboard_hook
halyard_keyboard_hook:
        cmpb    $0, %cs:halyard_busy
        jne     pass_on
        pushw   %ax
        andb    $0xEE, %ah              /* 00h, 01h, 10h and 11h only */
        popw    %ax
        jnz     pass_on
        movb    $1, %cs:halyard_busy
        movw    %ax, %cs:kb_function
        to_resident_stack kb_ss, kb_esp
        pushw   %ds
        pushw   %es
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        sti
        movzbl  %cs:kb_function+1, %eax
        pushl   %eax
        calll   halyard_on_keyboard
        addl    $4, %esp
        cli
        movl    %eax, %cs:kb_answer
        popw    %es
        popw    %ds
        popal
        to_caller_stack kb_ss, kb_esp
        movb    $0, %cs:halyard_busy
        btl     $PASS_ON, %cs:kb_answer
        jc      pass_on
        pushw   %bp
        movw    %sp, %bp
        btl     $KEY_GIVEN, %cs:kb_answer
        jnc     1f
        movw    %cs:kb_answer, %ax
        andw    $0xFFBF, 6(%bp)         /* ZF clear: a key is there */
        popw    %bp
        iretw
1:      orw     $0x0040, 6(%bp)         /* ZF set: no key */
        popw    %bp
        iretw
pass_on:
        ljmpw   *%cs:halyard_old_keyboard

/* uint32_t halyard_bios_keyboard(uint32_t function): the earlier handler's
   function AH; AX in the low half, bit 16 set when it cleared ZF. */
        .globl  halyard_bios_keyboard
halyard_bios_keyboard:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movb    20(%esp), %ah
        pushfw
        lcallw  *%cs:halyard_old_keyboard
        movzwl  %ax, %eax
        jz      1f
        btsl    $KEY_GIVEN, %eax
1:      cld
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

        .globl  halyard_break_hook
halyard_break_hook:
        pushw   %ds
        movw    %cs:halyard_own_data, %ds
        cmpb    $0, halyard_run_on
        je      1f
        movb    $1, halyard_break_seen
        popw    %ds
        iretw
1:      popw    %ds
        ljmpw   *%cs:halyard_old_break

        .globl  halyard_tick_hook
halyard_tick_hook:
        pushw   %ds
        movw    %cs:halyard_own_data, %ds
        incl    halyard_ticks
        popw    %ds
        ljmpw   *%cs:halyard_old_tick

/* void halyard_idle(): waits for the next interrupt. */
        .globl  halyard_idle
halyard_idle:
        sti
        hlt
        retl
