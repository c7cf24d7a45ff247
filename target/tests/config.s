; CONFIG programming: take one byte over the SCI (at the boot ROM's rate),
; erase the CONFIG cell, program the byte's low four bits, send 0x55.
; The new value is in the register after the next reset.
        .include "regs.inc"
        .sect .text
        .globl _start
_start: clr   BPROT           ; E series: PTCON off (no BPROT on the A series)
rx:     ldaa  SCSR
        anda  #RDRF
        beq   rx
        ldab  SCDR
        stab  value           ; wait10 uses D
        ; byte erase of the CONFIG cell
        ldaa  #BYTE|ERASE|EELAT
        staa  PPROG
        stab  CONFIG
        ldaa  #BYTE|ERASE|EELAT|EPGM
        staa  PPROG
        bsr   wait10
        clr   PPROG
        ; program
        ldaa  #EELAT
        staa  PPROG
        ldab  value
        stab  CONFIG
        ldaa  #EELAT|EPGM
        staa  PPROG
        bsr   wait10
        clr   PPROG
tx:     ldaa  SCSR
        bpl   tx
        ldaa  #0x55
        staa  SCDR
done:   bra   done

wait10: ldd   TCNT
        addd  #25000
        std   TOC2
        ldaa  #OC2F
        staa  TFLG1
w10:    ldaa  TFLG1
        anda  #OC2F
        beq   w10
        rts

value:  .byte 0
