; Internal EEPROM loader. Commands: 0xB6 0x03 bulk-erases the EEPROM and is
; answered with the AND of all 512 bytes (0xFF when the erase took); 0xB6
; 0x02 takes 512 bytes one at a time for 0xB600 upward, each answered with
; the byte read back from its address. Other bytes are skipped.
        .include "loader.inc"
        .sect .text
        .globl _start
_start: START
        UNPROTECT
cmd:    bsr   getc
        cmpa  #0xB6
        bne   cmd
        bsr   getc
        cmpa  #0x03
        beq   erase
        cmpa  #0x02
        bne   cmd
        ldx   #EEPROM
1:      bsr   getc
        bsr   eebyte
        ldaa  0,x
        bsr   putc
        inx
        cpx   #EEPROM+512
        bne   1b
        bra   cmd

erase:  ldx   #EEPROM
        ldaa  #ERASE|EELAT
        bsr   eeprog
        ldaa  #0xFF
1:      anda  0,x
        inx
        cpx   #EEPROM+512
        bne   1b
        bsr   putc
        bra   cmd

; eebyte: makes the EEPROM byte at 0,X hold A. Nothing to do when it does
; already; a byte erase first when some bit has to go from 0 to 1; no
; programming for 0xFF (the erased value).
eebyte: staa  want
        ldab  0,x
        cba
        beq   2f
        comb                          ; bits at 0 now ...
        andb  want                    ; ... that must be 1
        beq   1f
        ldaa  #BYTE|ERASE|EELAT
        bsr   eeprog
1:      ldab  want
        cmpb  #0xFF
        beq   2f
        ldaa  #EELAT
        bsr   eeprog
2:      rts

        SERIAL
        DELAY
        EEPROG
want:   .byte 0
        .ifdef SERIES_A
        .org  0x100
        .endif
