; Programming algorithm of the simulated ColdFire V4 board: the first 256 KB (four sectors of
; 64 KB) of its 2 MB NOR flash at $FFE00000; the algorithm runs in the 4 KB on-chip SRAM at
; $30000000.
FLASH   EQU     $FFE00000
SECTOR  EQU     $10000
SECTORSHIFT EQU $10
KEEPLO  EQU     1               ; nothing of the flash is the part's own
KEEPHI  EQU     0
BUFFER  EQU     $30000400       ; the RAM buffer; the stack grows down below it

        SIZING_ON               ; absolute addresses take the long form where they need it
        ORG     $30000000
        DL      BUFFER          ; 0 stack
        DL      BUFFER          ; 1 RAM buffer
        DL      $C00            ; 2 its size (the SRAM ends behind it)
        DL      FLASH           ; 3 module start
        DL      4*SECTOR        ; 4 module size
        DL      BLANK           ; 5 blank check bytes
        DL      0               ; 6 blank check words
        DL      ERASES          ; 7 erase bytes (whole sectors)
        DL      0               ; 8 erase words
        DL      ERASES          ; 9 erase module
        DL      0               ; 10 program bytes
        DL      PROGRAM         ; 11 program words
        DL      0,0             ; 12, 13
        DL      ENABLE          ; 14 enable
        DL      0,0,0           ; 15, 16 pre-access, 17 post-access
        DL      SECTORF         ; 19 the first user function
TIMEOUT DL      $2000           ; polls of a flash command, scaled by the timing loop count

        INCLUDE cf_common.inc
        INCLUDE cf_flash_nor.inc
