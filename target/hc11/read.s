; Memory read loader: takes the first and last address of the range, then
; sends it in 64-byte blocks: the block address (high byte, wait for its
; echo, low byte, wait for its echo), the 64 bytes, then waits for the
; host's acknowledge. Ends after the block that reaches the last address.
        .include "loader.inc"
        .sect .text
        .globl _start
_start: START
        EXPAND                        ; external memory readable too
        bsr   getw
        pshx                          ; first address
        bsr   getw
        stx   last
        pulx
block:  stx   blk
        ldaa  blk
        bsr   putc
        bsr   getc                    ; echo
        ldaa  blk+1
        bsr   putc
        bsr   getc                    ; echo
        ldab  #64
1:      ldaa  0,x
        bsr   putc
        inx
        decb
        bne   1b
        bsr   getc                    ; acknowledge
        dex                           ; the block's last address (0xFFFF after a wrap)
        cpx   last
        inx                           ; (keeps C)
        blo   block
done:   bra   done

; getw: a 16-bit value, high byte first, into X.
getw:   bsr   getc
        psha
        bsr   getc
        tab
        pula
        xgdx
        rts

        SERIAL
blk:    .word 0
last:   .word 0
        .ifdef SERIES_A
        .org  0x100
        .endif
