; Sums a table of long words in RAM into RESULT and stops at DONE: a ColdFire V1 program for
; Quorvel32w ("sum S D" writes sum.s19 and its MAP file sum.map), loaded and run by BrevikCFW.
        ORG     $800000
START   LEA     TABLE.L,A0
        MOVEQ   #0,D0
        MOVEQ   #4,D1
LOOP    ADD.L   (A0)+,D0
        SUBQ.L  #1,D1
        BNE.B   LOOP
        LEA     RESULT.L,A1
        MOVE.L  D0,(A1)
DONE    BRA.B   DONE
TABLE   DL      $11,$22,$33,$44
RESULT  DL      0
