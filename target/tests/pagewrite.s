; A page write to an external EEPROM at 0x8000: switch the bus on (HPRIO
; MDA: special bootstrap -> special test mode), write 64 bytes inside the
; byte-load window, wait for the part by data polling on the last byte,
; then send 0x55 when all 64 read back, 0xEE otherwise.
        .include "regs.inc"
        .equ  PAGE, 0x8000
        .sect .text
        .globl _start
_start: ldaa  HPRIO
        oraa  #0x20           ; MDA
        staa  HPRIO
        ldx   #data
        ldy   #PAGE
copy:   ldaa  0,x             ; about 10 us a byte: well inside 150 us
        staa  0,y
        inx
        iny
        cpx   #data+64
        bne   copy
        ldaa  data+63
        anda  #0x80
poll:   ldab  PAGE+63         ; bit 7 reads inverted until the part is done
        andb  #0x80
        cba
        bne   poll
        ldx   #data
        ldy   #PAGE
        ldab  #0x55
check:  ldaa  0,y
        cmpa  0,x
        beq   same
        ldab  #0xEE
same:   inx
        iny
        cpx   #data+64
        bne   check
tx:     ldaa  SCSR
        bpl   tx
        stab  SCDR
done:   bra   done

data:   .byte 0x00,0x11,0x22,0x33,0x44,0x55,0x66,0x77,0x88,0x99,0xAA,0xBB,0xCC,0xDD,0xEE,0xF0
        .byte 0x01,0x12,0x23,0x34,0x45,0x56,0x67,0x78,0x89,0x9A,0xAB,0xBC,0xCD,0xDE,0xEF,0x0F
        .byte 0x02,0x13,0x24,0x35,0x46,0x57,0x68,0x79,0x8A,0x9B,0xAC,0xBD,0xCE,0xDF,0xE0,0x1F
        .byte 0x03,0x14,0x25,0x36,0x47,0x58,0x69,0x7A,0x8B,0x9C,0xAD,0xBE,0xCF,0xD0,0xE1,0x2F
