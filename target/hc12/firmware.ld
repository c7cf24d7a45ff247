/* The A4 boards' firmware: code from 0xF800 in the board ROM, the vector
   table at 0xFFC0. The image spans 0xF800-0xFFFF. */
OUTPUT_FORMAT("elf32-m68hc12", "elf32-m68hc12", "elf32-m68hc12")
OUTPUT_ARCH(m68hc12)
ENTRY(_start)

MEMORY
{
  rom     (rx) : ORIGIN = 0xF800, LENGTH = 0x07C0
  vectors (r)  : ORIGIN = 0xFFC0, LENGTH = 0x0040
}

SECTIONS
{
  .text : { *(.text) *(.rodata) } > rom
  .vectors : { *(.vectors) } > vectors
}
