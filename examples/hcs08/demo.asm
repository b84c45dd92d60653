; Demo program for the HCS08 debugger: counts a byte in RAM from 1 to 10 and adds each
; count into a 16-bit total, then stops in background mode (BGND) and starts again.
; Built by make_demo.sh with sdas6808/sdld6808 into demo.s19 (code at E000, reset vector
; at FFFE, RAM at 0080, as on the small HCS08 derivatives).
        .hcs08
        .area   DATA (ABS)
        .org    0x0080
count:  .ds     1
total:  .ds     2

        .area   CODE (ABS)
        .org    0xE000
start:
        lda     #0x52
        sta     0x1802          ; SOPT1: watchdog off (write-once)
        ldhx    #0x0100
        txs                     ; SP = 00FF
        clr     *count
        clr     *total
        clr     *total+1
loop:
        inc     *count
        jsr     add_count
        lda     *count
        cmp     #10
        bne     loop
done:
        bgnd                    ; total is 55 (0x37) here
        bra     start
add_count:
        lda     *total+1
        add     *count
        sta     *total+1
        lda     *total
        adc     #0
        sta     *total
        rts

        .org    0xFFFE
        .dw     start
