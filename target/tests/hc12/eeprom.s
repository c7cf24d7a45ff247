; The internal EEPROM through EEPROG, downloaded through the A4 board
; firmware: EEPROM into its window at 0x1000 and unprotected, the first two
; words erased, programmed with `data` (a word at 0x1000, a byte at 0x1003),
; read back; then 0x55 when all four bytes hold, 0xEE otherwise. Each pulse
; lasts 10.24 ms, timed with timer channel 6.
        .include "a4regs.inc"
        .sect .text
        .globl _start
_start: clr   COPCTL
        movb  #EE_AT_1000, INITEE
        clr   EEPROT
        movb  #TEN, TSCR
        movb  #PR_32, TMSK2
        movb  #0x40, TIOS
        ; erase 0x1000 and 0x1002 (aligned words)
        ldx   #EEPROM
        ldaa  #BYTE|ERASE|EELAT
        bsr   op
        ldx   #EEPROM+2
        ldaa  #BYTE|ERASE|EELAT
        bsr   op
        ; a word at 0x1000
        ldx   #EEPROM
        ldd   data
        bsr   prog
        ; a byte at 0x1003
        movb  #EELAT, EEPROG
        movb  data+3, EEPROM+3
        bsr   pulse
        ; verify
        ldab  #0x55
        ldx   #EEPROM
        ldy   #data
1:      ldaa  1,x+
        cmpa  1,y+
        beq   2f
        ldab  #0xEE
2:      cpx   #EEPROM+4
        bne   1b
3:      brclr *SC0SR1, #TDRE, 3b
        stab  *SC0DRL
done:   bra   done

; op: erase the word at 0,X (A = EEPROG bits); the word store latches it.
op:     staa  EEPROG
        std   0,x
        bra   pulse
; prog: D into the word at 0,X.
prog:   movb  #EELAT, EEPROG
        std   0,x
; pulse: EEPGM on for 10.24 ms, then off, then the latch off.
pulse:  bset  *EEPROG, #EEPGM
        ldd   TCNT
        addd  #2560
        std   TC6
        movb  #0x40, TFLG1
1:      brclr *TFLG1, #0x40, 1b
        bclr  *EEPROG, #EEPGM
        clr   EEPROG
        rts

data:   .byte 0x12, 0x34, 0xFF, 0xA5
