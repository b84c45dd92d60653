; A small ColdFire program: a counter loop, a table, a macro and conditional parts.
RAM     EQU     $20000000
COUNT   EQU     10
DEBUG   SET     1
        ORG     $400
        MACRO   DELAY
LOOP    SUBQ.L  #1,%1
        BNE.B   LOOP
        MACROEND
START:  LEA     RAM,A0
        MOVE.L  #COUNT,D1
        MOVEQ   #0,D0
NEXT    ADDQ.L  #1,D0
        MOVE.L  D0,(A0)+
        MOVE.L  (8,A0),(16,A1)
        DELAY   D1
        CMPI.L  #COUNT,D0
        BNE.B   NEXT
        IF      DEBUG
        NOP
        ELSEIF
        RTS
        ENDIF
        JSR     $20000.L
        BRA     START
TABLE   DL      START,NEXT,$12345678
        DW      'AB',COUNT*2
        DB      "text",0
        BASE    !10
        DB      255
        END
