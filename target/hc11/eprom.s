; On-chip EPROM loader for the 711E parts. First a status byte: 1 when ROMON
; is off (the EPROM is not in the map), 2 when the EPROM is not blank, 0 when
; ready. Then block frames (address, 64 bytes), each byte programmed with
; 2 ms pulses through ELAT/EPGM, the frame answered with the checksum once
; read back.
        .include "loader.inc"
        .sect .text
        .globl _start
_start: START
        ldaa  HPRIO                   ; the boot ROM out of the map: it has done
        anda  #~RBOOT&0xFF            ; its part, and the EPROM is read whole
        staa  HPRIO
        ldab  #1
        ldaa  CONFIG
        bita  #ROMON
        beq   2f
        ldab  #2
        ldx   #EPROM                  ; blank: every byte 0xFF up to 0xFFFF
1:      ldaa  0,x
        coma
        bne   2f
        inx
        bne   1b
        clrb
2:      tba
        bsr   putc

frame:  RECEIVE_FRAME
        ldx   addr
        ldy   #buf
1:      ldaa  0,y
        bsr   epbyte
        inx
        iny
        cpy   #buf+64
        bne   1b
        ANSWER_FRAME

; epbyte: programs A into the EPROM byte at 0,X unless it holds it already,
; with up to three pulses until it reads back right (programming only
; clears bits: a byte that needs a 1 where the cell has a 0 stays wrong).
epbyte: staa  want
        ldaa  #3
        staa  tries
1:      ldab  want
        cmpb  0,x
        beq   2f
        ldaa  #ELAT
        staa  PPROG
        stab  0,x
        ldaa  #ELAT|EPGM
        staa  PPROG
        ldd   #T2MS
        bsr   delay
        clr   PPROG
        dec   tries
        bne   1b
2:      rts

        SERIAL
        DELAY
addr:   .word 0
sum:    .byte 0
want:   .byte 0
tries:  .byte 0
buf:                                  ; RAM after the image
