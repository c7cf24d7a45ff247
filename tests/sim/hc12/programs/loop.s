; Nested counting loops on the loop primitives: 1000 increments of one
; byte, and a cycle total from reset to STOP that can be worked out by hand
; (see the test).
        .equ  counter, 0x0040

        .sect .text
        .globl _start
_start: lds   #0x0c00         ; 2
        andcc #0x7f           ; 1  S clear: STOP really stops
        ldy   #100            ; 2
outer:  ldx   #counter        ; 2
        ldab  #10             ; 1
inner:  inc   0,x             ; 3
        dbne  b, inner        ; 3
        dbne  y, outer        ; 3
        stop                  ; 8

bad:    bra   bad

        .sect .vectors
        .rept 31
        .word bad
        .endr
        .word _start
