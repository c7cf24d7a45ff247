; Subroutines, SWI, an IRQ taken out of WAI and an XIRQ, each returning with
; the registers the main line had. The test bus raises IRQ once the CPU
; waits; a write to ack_irq drops it; a write to raise_xirq / ack_xirq
; raises / drops XIRQ.
        .equ  ack_irq, 0x1000
        .equ  raise_xirq, 0x1001
        .equ  ack_xirq, 0x1002
        .equ  swicount, 0x0040
        .equ  irqcount, 0x0041
        .equ  xirqccr, 0x0042
        .equ  saved, 0x0050

        .sect .text
        .globl _start
_start: lds   #0x01ff
        clra
        tap                   ; S, X and I clear
        ldaa  #0x11
        ldab  #0x22
        ldx   #0x3344
        ldy   #0x5566
        bsr   keep
        swi
        wai
back:   staa  raise_xirq
        staa  saved
        stab  saved+1
        stx   saved+2
        sty   saved+4
        sts   saved+6
        tpa
        staa  saved+8
        ldd   #back
        std   saved+9
        stop

keep:   pshx
        pshy
        psha
        pshb
        jsr   clobber
        pulb
        pula
        puly
        pulx
        rts

clobber:
        clra
        clrb
        ldx   #0
        ldy   #0
        rts

swi_h:  inc   swicount
        bsr   clobber
        rti

irq_h:  inc   irqcount
        staa  ack_irq
        bsr   clobber
        rti

xirq_h: tpa
        staa  xirqccr
        staa  ack_xirq
        bsr   clobber
        rti

bad:    bra   bad

        .sect .vectors
        ; SCI SPI PAI PAO TOF TOC5 TOC4 TOC3 TOC2 TOC1 TIC3 TIC2 TIC1 RTI
        .word bad, bad, bad, bad, bad, bad, bad, bad, bad, bad, bad, bad, bad, bad
        ; IRQ XIRQ SWI illegal COP clock-monitor reset
        .word irq_h, xirq_h, swi_h, bad, bad, bad, _start
