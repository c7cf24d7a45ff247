; A loader-like mix for timing the CPU12 core: block copy with auto
; increment, checksum with carry, subroutine calls, bit tests on a status
; byte, 16-bit arithmetic, shifts, a loop primitive and an occasional
; divide. Runs forever.
        .equ  buf, 0x0900
        .equ  sum, 0x0840
        .equ  status, 0x0842
        .equ  acc, 0x0844
        .equ  bits, 0x0846

        .sect .text
        .globl _start
_start: lds   #0x0c00
main:   ldx   #src
        ldy   #buf
        ldab  #64
copy:   movb  1,x+, 1,y+
        dbne  b, copy

        ldx   #buf
        clra
        clrb
add:    addb  1,x+
        adca  #0
        cpx   #buf+64
        bne   add
        std   sum

        jsr   shift
        brclr status, #0x01, even
        bset  status, #0x80
even:   inc   status
        ldd   acc
        addd  #3
        std   acc
        ldx   #7
        idiv
        ldy   #0
        ldd   acc
        ldx   #13
        ediv
        bra   main

shift:  pshx
        ldx   #bits
        ldab  #8
sh1:    asl   0,x
        rol   1,x
        dbne  b, sh1
        pulx
        rts

src:    .ascii "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"

bad:    bra   bad

        .sect .vectors
        .rept 31
        .word bad
        .endr
        .word _start
