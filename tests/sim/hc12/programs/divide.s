; EDIV and EDIVS over a table of dividends and divisors, each result row
; stored as: EDIV quotient, remainder, CCR; EDIVS quotient, remainder, CCR
; (10 bytes from 0x0100 on). Every row costs the same 55 cycles.
        .equ  results, 0x0100

        .macro row hi, lo, divisor, out
        ldy   #\hi            ; 2
        ldd   #\lo            ; 2
        ldx   #\divisor       ; 2
        ediv                  ; 11
        tfr   ccr, x          ; 1  before the stores change the flags
        sty   \out            ; 3
        stx   \out+3          ; 3  CCR to out+4 (out+3 is overwritten next)
        std   \out+2          ; 3
        ldy   #\hi            ; 2
        ldd   #\lo            ; 2
        ldx   #\divisor       ; 2
        edivs                 ; 12
        tfr   ccr, x          ; 1
        sty   \out+5          ; 3
        stx   \out+8          ; 3
        std   \out+7          ; 3
        .endm

        .sect .text
        .globl _start
_start: lds   #0x0c00         ; 2
        andcc #0x7f           ; 1
        row   0x0000, 0x0064, 0x0007, results+0
        row   0x0001, 0x0000, 0x0010, results+10
        row   0xffff, 0xff9c, 0x0007, results+20
        row   0x7fff, 0xffff, 0xffff, results+30
        row   0x0000, 0x0005, 0x0000, results+40
        row   0x0000, 0x0000, 0x0003, results+50
        row   0xffff, 0x8000, 0x0001, results+60
        row   0x0000, 0x8000, 0xffff, results+70
        stop                  ; 8

bad:    bra   bad

        .sect .vectors
        .rept 31
        .word bad
        .endr
        .word _start
