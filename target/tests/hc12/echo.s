; Echo over SCI0, downloaded through the A4 board firmware (or started from
; the EEPROM's reset vector in run mode): the watchdog off, SCI0 at 9600, a
; ">" to say so, then every byte answered with its complement and counted at
; `count`.
        .include "a4regs.inc"
        .equ  count, 0x0A00
        .sect .text
        .globl _start
_start: clr   COPCTL
        movw  #BAUD_9600, SC0BDH
        movb  #TE|RE, SC0CR2
        clr   count
        ldaa  #'>'
1:      brclr *SC0SR1, #TDRE, 1b
        staa  *SC0DRL
next:   brclr *SC0SR1, #RDRF, next
        ldaa  *SC0DRL                 ; SC0SR1 then SC0DRL: clears RDRF
        coma
wait:   brclr *SC0SR1, #TDRE, wait
        staa  *SC0DRL                 ; SC0SR1 then SC0DRL: clears TDRE
        inc   count
        bra   next
