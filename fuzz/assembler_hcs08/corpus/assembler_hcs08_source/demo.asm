; Demo program for the HCS08 debugger: counts a byte in RAM from 1 to 10 and adds each
; count into a 16-bit total, then stops in background mode (BGND) and starts again.
; Everything lives in RAM (data at $0080, code at $0100, stack below $0400), so the
; debugger's download puts it on any HCS08 without programming flash.
        ORG     $0080
COUNT   DS      1
TOTAL   DS      2

        ORG     $0100
START   LDA     #$52
        STA     $1802           ; SOPT1: watchdog off (write-once)
        LDHX    #$0400
        TXS                     ; SP = $03FF
        CLR     COUNT
        CLR     TOTAL
        CLR     TOTAL+1
LOOP    INC     COUNT
        JSR     ADDCOUNT
        LDA     COUNT
        CMP     #!10
        BNE     LOOP
DONE    BGND                    ; TOTAL is 55 ($37) here
        BRA     START
ADDCOUNT LDA    TOTAL+1
        ADD     COUNT
        STA     TOTAL+1
        LDA     TOTAL
        ADC     #0
        STA     TOTAL
        RTS
