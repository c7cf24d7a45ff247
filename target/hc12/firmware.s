; Resident firmware of the A4 evaluation boards (HALVERN, ISTOWE), in the
; board ROM at the top of memory on CSP0. The board resets into it in
; program mode (a normal expanded mode): it announces itself with "?" at
; 9600 baud, takes the bytes that follow into RAM from 0x0800 until the line
; has been quiet for 20 ms (or 512 bytes have come), and starts them there.
;
; It leaves SCI0 on at 9600 baud, interrupts masked, the timer and the
; real-time interrupt off, and everything else as reset left it: the EEPROM
; switched off at 0xF000, the mode, mapping and watchdog registers unwritten
; (each takes one write in the normal modes, and the downloaded program is
; the one to decide them). The COP runs as it came out of reset and was
; serviced just before the jump: the program has a full period (2^23 E
; cycles, about a second) to disable or service it.
        .include "a4regs.inc"

        .equ  PAUSE, 5000             ; 20 ms at 4 us a count: the image is complete

        .sect .text
        .globl _start
_start: lds   #RAM_END
        bsr   kick
        movw  #BAUD_9600, SC0BDH
        movb  #TE|RE, SC0CR2
        ldaa  #'?'
1:      brclr *SC0SR1, #TDRE, 1b
        staa  SC0DRL

; Asleep until the first byte: the receiver's interrupt ends the WAI, the
; real-time interrupt (every 65.5 ms) keeps the watchdog serviced meanwhile.
        movb  #RTIE|7, RTICTL
        movb  #RIE|TE|RE, SC0CR2
        cli
wait:   wai
        brclr *SC0SR1, #RDRF, wait
        sei
        clr   RTICTL
        movb  #TE|RE, SC0CR2

; The image: every byte into RAM, each one restarting the 20 ms pause that
; ends it (timer channel 7 at E / 32).
        movb  #TEN, TSCR
        movb  #PR_32, TMSK2
        movb  #0x80, TIOS
        ldx   #IMAGE
take:   ldaa  SC0DRL                  ; after SC0SR1 was read with RDRF set
        staa  1,x+
        bsr   kick
        cpx   #IMAGE+IMAGE_MAX
        beq   run
        ldd   TCNT
        addd  #PAUSE
        std   TC7
        movb  #0x80, TFLG1            ; clear a stale match
next:   brset *SC0SR1, #RDRF, take
        brclr *TFLG1, #0x80, next

run:    clr   TSCR
        clr   TIOS
        clr   TMSK2
        bsr   kick
        jmp   IMAGE

; kick: restarts the watchdog.
kick:   movb  #0x55, COPRST
        movb  #0xAA, COPRST
        rts

; The real-time interrupt: clear its flag, service the watchdog.
rtiIsr: movb  #RTIF, RTIFLG
        bsr   kick
        rti

; SCI0: the receiver has a byte. Its interrupt goes off again so that the
; WAI loop, not the interrupt, takes the byte.
sciIsr: bclr  *SC0CR2, #RIE
        rti

other:  rti

; Vectors 0xFFC0-0xFFFF.
        .section .vectors, "a"
        .word other, other, other, other, other, other, other, other   ; 0xFFC0-0xFFCE
        .word other, other, other, sciIsr                              ; 0xFFD0-0xFFD6 (SCI0)
        .word other, other, other, other                               ; 0xFFD8-0xFFDE
        .word other, other, other, other, other, other, other, other   ; 0xFFE0-0xFFEE (timer)
        .word rtiIsr                                                   ; 0xFFF0 real-time interrupt
        .word other, other, other, other                               ; 0xFFF2-0xFFF8 IRQ XIRQ SWI trap
        .word _start, _start, _start                                   ; 0xFFFA COP, clock monitor, reset
