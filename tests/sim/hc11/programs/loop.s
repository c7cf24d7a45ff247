; Nested counting loops: 1000 increments of one byte, and a cycle total
; from reset to STOP that can be worked out by hand (see the test).
        .equ  counter, 0x0040

        .sect .text
        .globl _start
_start: lds   #0x00ff         ; 3
        clra                  ; 2
        tap                   ; 2  S clear: STOP really stops
        ldy   #100            ; 4
outer:  ldx   #counter        ; 3
        ldab  #10             ; 2
inner:  inc   0,x             ; 6
        decb                  ; 2
        bne   inner           ; 3
        dey                   ; 4
        bne   outer           ; 3
        stop                  ; 2

bad:    bra   bad

        .sect .vectors
        .word bad, bad, bad, bad, bad, bad, bad, bad, bad, bad, bad
        .word bad, bad, bad, bad, bad, bad, bad, bad, bad
        .word _start
