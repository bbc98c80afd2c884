/* A far-called routine that returns at once as an interrupt does: the
   bare cost of reaching a resident's entry. */
        .code16
        .text
        .globl  calltime_stub
calltime_stub:
        iretw
