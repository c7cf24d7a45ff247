; Echo over the SCI: switch to 9600 baud (BAUD = 0x30 at an 8 MHz crystal;
; built with KEEP_BAUD for a 9.8304 MHz board, whose boot rate is 9600
; already), turn the SCI on, then answer every byte with its complement and
; count the bytes at `count`, the image's last byte.
        .include "regs.inc"
        .sect .text
        .globl _start
_start:
        .ifndef KEEP_BAUD
        ldaa  #0x30
        staa  BAUD
        .endif
        ldaa  #0x0C           ; TE and RE (the boot ROM leaves them on; a reset does not)
        staa  SCCR2
next:   ldaa  SCSR            ; RDRF: wait for a byte
        anda  #RDRF
        beq   next
        ldaa  SCDR            ; SCSR then SCDR: clears RDRF
        coma
wait:   ldab  SCSR            ; TDRE is bit 7
        bpl   wait
        staa  SCDR            ; SCSR then SCDR: clears TDRE
        inc   count
        bra   next
        .globl count
count:  .byte 0
