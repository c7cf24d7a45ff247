; IDIV and FDIV over a table of (dividend, divisor) pairs. Ten bytes per
; pair at 0x0100: IDIV quotient, remainder, CCR; FDIV quotient, remainder, CCR.
        .equ  count, 0x0040
        .equ  ptr, 0x0042
        .equ  results, 0x0100

        .sect .text
        .globl _start
_start: lds   #0x00ff
        clra
        tap
        ldaa  #(cases_end - cases) / 4
        staa  count
        ldx   #cases
        stx   *ptr
        ldy   #results
next:   ldx   *ptr
        ldd   0,x
        ldx   2,x
        idiv
        psha                  ; keeps the flags: TPA comes next
        tpa
        staa  4,y
        pula
        std   2,y
        stx   0,y
        ldx   *ptr
        ldd   0,x
        ldx   2,x
        fdiv
        psha
        tpa
        staa  9,y
        pula
        std   7,y
        stx   5,y
        ldab  #10
        aby
        ldx   *ptr
        inx
        inx
        inx
        inx
        stx   *ptr
        dec   count
        bne   next
        stop

cases:  .word 100, 7
        .word 0xffff, 1
        .word 0xffff, 0xffff
        .word 5, 0
        .word 0, 3
        .word 1, 2
        .word 0x1234, 0x5678
        .word 0x8000, 0x8000
        .word 3, 0x10
cases_end:

bad:    bra   bad

        .sect .vectors
        .word bad, bad, bad, bad, bad, bad, bad, bad, bad, bad, bad
        .word bad, bad, bad, bad, bad, bad, bad, bad, bad
        .word _start
