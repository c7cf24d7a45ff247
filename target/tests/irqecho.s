; Echo driven by the SCI receive interrupt through the boot ROM's
; pseudo-vector: a JMP at 0x00C4 in RAM. The main line sleeps in WAI.
        .include "regs.inc"
        .equ  SCIVEC, 0x00C4
        .sect .text
        .globl _start
_start: ldaa  #0x30
        staa  BAUD
        ldaa  #0x7E           ; JMP extended
        staa  SCIVEC
        ldx   #isr
        stx   SCIVEC+1
        ldaa  #0x2C           ; RIE, TE, RE
        staa  SCCR2
        cli
sleep:  wai
        bra   sleep

isr:    ldaa  SCSR
        ldaa  SCDR            ; clears RDRF: the request goes away
        coma
txw:    ldab  SCSR
        bpl   txw
        staa  SCDR
        rti
