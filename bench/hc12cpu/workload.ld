/* Code from 0xE000, vectors at 0xFFC0: the image spans 0xE000-0xFFFF. */
OUTPUT_FORMAT("elf32-m68hc12", "elf32-m68hc12", "elf32-m68hc12")
OUTPUT_ARCH(m68hc12)
ENTRY(_start)

MEMORY
{
  rom     (rx) : ORIGIN = 0xE000, LENGTH = 0x1FC0
  vectors (r)  : ORIGIN = 0xFFC0, LENGTH = 0x0040
}

SECTIONS
{
  .text : { *(.text) } > rom
  .vectors : { *(.vectors) } > vectors
}
