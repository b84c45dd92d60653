; A larger example for the HCS08 debugger and our assembler: adds a table of 16-bit words
; into a 24-bit sum, folds a text into an 8-bit checksum, and stops in background mode at
; FINISH with the results in RAM. It uses macros, include files (one named with a "/"),
; conditional assembly, segments and the data directives; everything lives in RAM so the
; debugger's download places it on any HCS08.
;
; Assembled by Quorvelw:  Quorvelw checksum.asm S D     (S19 and MAP debug file)

        INCLUDE inc/target.inc
        INCLUDE inc/macros.inc

; ---- results, in the data segment --------------------------------------------------------
        SEGMENT DATA,RAMSTART
SUMHI   DS      1               ; sum of the table, bits 23..16
SUM     DS      2               ; bits 15..0
CHECK   DS      1               ; XOR of the text bytes
PASSES  DS      1               ; times the program came to FINISH

; ---- constant data ------------------------------------------------------------------------
        SEGMENT TABLES,$0200
TABLE   DW      $1234,$2345,$3456,$4567,$5678,$6789,$789A,$89AB
        DW      $9ABC,$ABCD,$BCDE,$CDEF
TABEND
COUNT   EQU     (TABEND-TABLE)/2
TEXT    FCC     'HCS08 checksum'
        DB      0
        IFDEF   WITH_SIGNATURE
SIG     DB      'V',1,0
        ELSE
SIG     DB      'V',0,0
        ENDIF

; ---- code ---------------------------------------------------------------------------------
        SEGMENT CODE,CODESTART
START   LDA     #$52
        STA     SOPT1           ; watchdog off (write-once)
        LDHX    #STACKTOP
        TXS
        CLR     PASSES
AGAIN   CLRBYTES SUMHI,3
        CLR     CHECK

        LDHX    #TABLE          ; sum the words
        MOV     #COUNT,LOOPS
NEXTW   LDA     1,X
        ADD     SUM+1
        STA     SUM+1
        LDA     ,X
        ADC     SUM
        STA     SUM
        CLRA
        ADC     SUMHI
        STA     SUMHI
        AIX     #2
        DBNZ    LOOPS,NEXTW

        LDHX    #TEXT           ; fold the text
NEXTC   LDA     ,X
        BEQ     FOLDED
        EOR     CHECK
        STA     CHECK
        AIX     #1
        BRA     NEXTC
FOLDED
        INCBYTE PASSES
FINISH  BGND                    ; SUMHI:SUM = $0540D2, CHECK = $7D here
        BRA     AGAIN
