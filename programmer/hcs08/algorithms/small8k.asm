; Programming algorithm for the flash of the simulated small8k part: 8 KB of flash from
; $E000, 512 bytes of RAM from $0060, an internal oscillator whose trim value the algorithm
; file has measured and the programmer stores at $FFAF. The module table (16-bit entries)
; comes first, then the parameter area and the routines; the RAM buffer and the stack lie
; above them.
;
; Assembled by Quorvelw (make_algorithms.sh) and packed with the keyword lines of
; small8k.keys into SMALL8K.S8P.

PARAMS  EQU     $0084
NVLO    EQU     $FFB0           ; NVPROT, NVOPT and their neighbours
NVHI    EQU     $FFBF
BUFFER  EQU     $01D0
BUFSIZE EQU     $0050

        ORG     $0060
TABLE   DW      PARAMS,BUFFER,BUFSIZE,$E000,$2000
        DW      BLANKB,0,ERASEB,0,ERASEM
        DW      PROGB,0,0,0,SETUP
        DW      0,0,0

        ORG     $0090
        INCLUDE hcs08_flash.inc
        END
