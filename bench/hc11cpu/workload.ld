/* Code from 0xE000, vectors at 0xFFD6: the image spans 0xE000-0xFFFF. */
OUTPUT_FORMAT("elf32-m68hc11", "elf32-m68hc11", "elf32-m68hc11")
OUTPUT_ARCH(m68hc11)
ENTRY(_start)

MEMORY
{
  rom     (rx) : ORIGIN = 0xE000, LENGTH = 0x1FD6
  vectors (r)  : ORIGIN = 0xFFD6, LENGTH = 0x002A
}

SECTIONS
{
  .text : { *(.text) } > rom
  .vectors : { *(.vectors) } > vectors
}
