; Echo over SCI0, downloaded through the A4 board firmware: the watchdog off,
; then every byte answered with its complement and counted at `count`.
        .include "a4regs.inc"
        .equ  count, 0x0A00
        .sect .text
        .globl _start
_start: clr   COPCTL
        clr   count
next:   brclr *SC0SR1, #RDRF, next
        ldaa  *SC0DRL                 ; SC0SR1 then SC0DRL: clears RDRF
        coma
wait:   brclr *SC0SR1, #TDRE, wait
        staa  *SC0DRL                 ; SC0SR1 then SC0DRL: clears TDRE
        inc   count
        bra   next
