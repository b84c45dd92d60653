; Programming algorithm for the flash of the simulated flat60k part: 60 KB of flash from
; $1080 to $FFFF around the register block at $1800-$186F, 4 KB of RAM from $0080. The module
; table comes first (the programmer reads it where the file's first record lies), then the
; parameter area and the routines; the RAM buffer and the stack lie above them.
;
; Assembled by Quorvelw (make_algorithms.sh) and packed with the keyword lines of
; flat60k.keys into FLAT60K.S8P.

PARAMS  EQU     $00CC
NVLO    EQU     $FFB0           ; NVPROT, NVOPT and their neighbours
NVHI    EQU     $FFBF
HOLE1LO EQU     $1800           ; registers inside the flash range
HOLE1HI EQU     $186F
        SET     HAS_HOLE1
BUFFER  EQU     $0400
BUFSIZE EQU     $0600

        ORG     $0080
TABLE   DL      PARAMS,BUFFER,BUFSIZE,$1080,$EF80
        DL      BLANKB,0,ERASEB,0,ERASEM
        DL      PROGB,0,0,0,SETUP
        DL      0,0,0
        DL      USERNP

        ORG     $0100
        INCLUDE hcs08_flash.inc

; ---- NP, an algorithm-defined function: NVPROT := the value typed (in X) --------------------
; Takes effect at the next reset: the flash above the boundary it names is then protected.
USERNP  STX     TMP
        LDA     #CPROG
        STA     FCMDV
        LDHX    #NVPROT
        LDA     TMP
        JSR     FLCMD
        BCS     NPFAIL
        LDA     ,X
        CMP     TMP
        BNE     NPFAIL
        CLRH
        CLRX
        BGND
NPFAIL  LDHX    #1
        BGND
        END
