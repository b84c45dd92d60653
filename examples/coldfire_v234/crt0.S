/* Start-up of the example: the stack, .bss cleared, main, then HALT (the debugger sees it). */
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
    .section .note.GNU-stack, "", @progbits
