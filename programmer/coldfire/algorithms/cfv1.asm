; Programming algorithm of the simulated ColdFire V1 part: 128 KB of flash at 0 behind the
; flash controller at $FF9820, 16 KB of RAM at $800000, the factory clock trim at $3FE-$3FF and
; the flash configuration (NVPROT, NVOPT) at $40C-$40D.
FCDIV   EQU     $FF9820
FSTAT   EQU     $FF9825
NVPROT  EQU     $40C
NVOPT   EQU     $40D
PAGESIZE EQU    $400
KEEPLO  EQU     $3FE            ; the trim and the flash configuration count as blank
KEEPHI  EQU     $40F
BUFFER  EQU     $800C00         ; the RAM buffer; the stack grows down below it

        SIZING_ON               ; absolute addresses take the long form where they need it
        ORG     $800000
        DL      BUFFER          ; 0 stack
        DL      BUFFER          ; 1 RAM buffer
        DL      $400            ; 2 its size (the programmer may find more RAM)
        DL      0               ; 3 module start
        DL      $20000          ; 4 module size
        DL      BLANK           ; 5 blank check bytes
        DL      0               ; 6 blank check words
        DL      ERASEP          ; 7 erase bytes (whole pages)
        DL      0               ; 8 erase words
        DL      ERASEM          ; 9 erase module
        DL      PROGRAM         ; 10 program bytes (whole longs: BLOCKING_MASK=00000003)
        DL      0,0,0           ; 11 program words, 12, 13
        DL      ENABLE          ; 14 enable
        DL      0,0,0           ; 15, 16 pre-access, 17 post-access
        DL      NVPROTF         ; 19 the first user function
TIMEOUT DL      $2000           ; polls of a flash command, scaled by the timing loop count

        INCLUDE cf_common.inc
        INCLUDE cf_flash_v1.inc
