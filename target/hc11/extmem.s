; External memory loader: block frames (address, 64 bytes) written to the
; memory outside the chip and answered with the checksum once read back.
; A page-write EEPROM takes the 64 bytes as one burst from the RAM buffer
; (each byte well inside its byte-load window) and is then waited for by data
; polling; plain RAM passes the poll at once.
        .include "loader.inc"
        .sect .text
        .globl _start
_start:
        .ifdef SERIES_A
        bra   init                    ; at the top, where the buffer goes
        .else
        START
        EXPAND
        .endif

frame:  RECEIVE_FRAME
        ldx   addr                    ; the burst: 24 cycles a byte
        ldy   #buf
1:      ldaa  0,y
        staa  0,x
        inx
        iny
        cpy   #buf+64
        bne   1b
        dex                           ; poll the last byte written: bit 7 reads
        ldy   #0                      ; inverted until the part is done (given
2:      ldaa  0,x                     ; up after about half a second)
        eora  buf+63
        bpl   3f
        dey
        bne   2b
3:      ANSWER_FRAME

        SERIAL
addr:   .word 0
sum:    .byte 0

        .ifdef SERIES_A
; The 256 bytes are all image: the buffer takes the top 64, over the start
; code, which has run by then; the stack moves below it, into the padding
; (the boot ROM put it at the top of RAM).
        .org  0xC0
buf:
init:   START
        EXPAND
        lds   #buf-1
        jmp   frame
        .org  0x100
        .else
buf:                                  ; RAM after the image
        .endif
