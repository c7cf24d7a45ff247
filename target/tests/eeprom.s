; EEPROM through PPROG: unprotect (BPROT, E series), bulk erase, program the
; four bytes of `data` at 0xB600, then read them back and send 0x55 when all
; four match, 0xEE otherwise. Each programming step lasts 10 ms or more.
        .include "regs.inc"
        .sect .text
        .globl _start
_start: clr   BPROT           ; allowed any time in bootstrap mode
        ; bulk erase: ERASE + EELAT, any write into the array, then EPGM
        ldaa  #ERASE|EELAT
        staa  PPROG
        staa  EEPROM
        ldaa  #ERASE|EELAT|EPGM
        staa  PPROG
        bsr   wait10
        clr   PPROG
        ; program byte by byte
        ldx   #data
        ldy   #EEPROM
prog:   ldaa  #EELAT
        staa  PPROG
        ldaa  0,x
        staa  0,y
        ldaa  #EELAT|EPGM
        staa  PPROG
        bsr   wait10
        clr   PPROG
        inx
        iny
        cpx   #data+4
        bne   prog
        ; verify
        ldx   #data
        ldy   #EEPROM
        ldab  #0x55
check:  ldaa  0,y
        cmpa  0,x
        beq   same
        ldab  #0xEE
same:   inx
        iny
        cpx   #data+4
        bne   check
        bsr   send
done:   bra   done

; At least 10 ms with the timer: 25000 counts is 12.5 ms at E = 2 MHz and
; 10.2 ms at 2.4576 MHz.
wait10: ldd   TCNT
        addd  #25000
        std   TOC2
        ldaa  #OC2F
        staa  TFLG1           ; clear a stale match
w10:    ldaa  TFLG1
        anda  #OC2F
        beq   w10
        rts

send:   ldaa  SCSR
        bpl   send
        stab  SCDR
        rts

data:   .byte 0x12, 0x34, 0xA5, 0x00
