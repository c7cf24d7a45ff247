; A loader-like mix for timing the CPU core: block copy, checksum with
; carry, subroutine calls, bit tests on a status byte, 16-bit arithmetic,
; shifts and an occasional divide. Runs forever.
        .equ  buf, 0x0100
        .equ  sum, 0x0040
        .equ  status, 0x0042
        .equ  acc, 0x0044
        .equ  bits, 0x0046

        .sect .text
        .globl _start
_start: lds   #0x01ff
main:   ldx   #src
        ldy   #buf
        ldab  #64
copy:   ldaa  0,x
        staa  0,y
        inx
        iny
        decb
        bne   copy

        ldx   #buf
        clra
        clrb
add:    addb  0,x
        adca  #0
        inx
        cpx   #buf+64
        bne   add
        std   *sum

        jsr   shift
        brclr *status #0x01 even
        bset  *status #0x80
even:   inc   status
        ldd   *acc
        addd  #3
        std   *acc
        ldx   #7
        idiv
        bra   main

shift:  pshx
        ldx   #bits
        ldab  #8
sh1:    asl   0,x
        rol   1,x
        decb
        bne   sh1
        pulx
        rts

src:    .ascii "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"

bad:    bra   bad

        .sect .vectors
        .word bad, bad, bad, bad, bad, bad, bad, bad, bad, bad, bad
        .word bad, bad, bad, bad, bad, bad, bad, bad, bad
        .word _start
