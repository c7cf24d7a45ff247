; Calls across program pages, the software interrupts and a hardware one:
; - CALL/RTC into the program window, where page 1 and page 2 hold
;   different code at the same address (f1 calls f2 from inside page 1);
; - CALL through a pointer with its page ([0,X]);
; - SWI and TRAP, whose handler finds the trap number before the return
;   address;
; - WAI until the test raises IRQ; the handler acknowledges it by writing
;   to ackIrq.
; The stack must come back to where it started.
        .equ  ackIrq, 0x0030
        .equ  res1, 0x0040
        .equ  res2, 0x0042
        .equ  res3, 0x0044
        .equ  swiCount, 0x0046
        .equ  trapNumber, 0x0047
        .equ  irqCount, 0x0048
        .equ  finalSp, 0x004a

        .sect .text
        .globl _start
_start: lds   #0x0c00
        andcc #0x7f
        ldd   #0x1111
        call  f1, 1           ; D + 1, then f2 doubles it
        std   res1
        call  f2, 2
        std   res2
        ldx   #pointer
        call  [0,x]           ; f2 again, through the pointer
        std   res3
        swi
        .byte 0x18, 0x30      ; trap #0x30
        andcc #0xef           ; cli
        wai
        sts   finalSp
        stop

pointer: .word f2
        .byte 2

swiHandler:
        inc   swiCount
        rti
trapHandler:
        ldx   7,sp            ; return address
        ldaa  -1,x            ; the trap number
        staa  trapNumber
        rti
irqHandler:
        clr   ackIrq
        inc   irqCount
        rti
bad:    bra   bad

        .section .page1, "ax"
f1:     addd  #1
        call  f2, 2
        rtc

        .section .page2, "ax"
f2:     asld
        rtc

        .sect .vectors
        .rept 25
        .word bad             ; 0xFFC0-0xFFF0: device vectors
        .endr
        .word irqHandler      ; 0xFFF2 IRQ
        .word bad             ; 0xFFF4 XIRQ
        .word swiHandler      ; 0xFFF6 SWI
        .word trapHandler     ; 0xFFF8 unimplemented opcode trap
        .word bad, bad        ; COP, clock monitor
        .word _start          ; reset
