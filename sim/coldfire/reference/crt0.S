/* Start-up: stack, .data from its load address, .bss cleared, main, then HALT. */
    .section .vectors, "a"
    .long   __stack_top
    .long   _start

/* The V1 flash configuration field (0x400-0x40F): nothing protected, security off. The
 * RAM-based builds drop it. */
    .section .flashconfig, "a"
    .long   0xFFFFFFFF, 0xFFFFFFFF  /* backdoor key */
    .long   0xFFFFFFFF              /* reserved */
    .byte   0xFF                    /* NVPROT: nothing protected */
    .byte   0xFE                    /* NVOPT: SEC = 10, unsecured */
    .byte   0xFF, 0xFF

    .text
    .globl  _start
_start:
    move.w  #0x2700, %sr
    lea     __stack_top, %sp
    lea     __data_load, %a0
    lea     __data_start, %a1
    lea     __data_end, %a2
1:  cmp.l   %a2, %a1
    bcc.s   2f
    move.b  (%a0)+, (%a1)+
    bra.s   1b
2:  lea     __bss_start, %a1
    lea     __bss_end, %a2
3:  cmp.l   %a2, %a1
    bcc.s   4f
    clr.b   (%a1)+
    bra.s   3b
4:  jsr     main
    halt
5:  bra.s   5b

/* Every other exception stops the core where it happened. */
    .globl  _trap
_trap:
    halt
    bra.s   _trap
    .section .note.GNU-stack, "", @progbits
