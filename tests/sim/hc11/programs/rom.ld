/* Test programs: code from 0xE000, the vector table at 0xFFD6. The image
   always spans 0xE000-0xFFFF (8 KB), so the tests load it at 0xE000. */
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
  .text : { *(.text) *(.rodata) } > rom
  .vectors : { *(.vectors) } > vectors
}
