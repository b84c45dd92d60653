/* Start-up of the example: the stack, .bss cleared, main; every exception stops the core. */
    .section .vectors, "a"
    .long   __stack_top
    .long   _start
    .rept   62
    .long   _trap
    .endr

/* The flash configuration field (0x400-0x40F): nothing protected, security off. */
    .section .flashconfig, "a"
    .long   0xFFFFFFFF, 0xFFFFFFFF
    .long   0xFFFFFFFF
    .byte   0xFF, 0xFE, 0xFF, 0xFF

    .text
    .globl  _start
_start:
    move.w  #0x2700, %sr
    lea     __stack_top, %sp
    lea     __bss_start, %a1
    lea     __bss_end, %a2
1:  cmp.l   %a2, %a1
    bcc.s   2f
    clr.b   (%a1)+
    bra.s   1b
2:  jsr     main
    halt
3:  bra.s   3b

    .globl  _trap
_trap:
    halt
    bra.s   _trap
    .section .note.GNU-stack, "", @progbits
