/* Bootstrap loaders: the boot ROM stores the download from 0x0000 (internal
   RAM) and starts it there. At most 512 bytes (the E series' RAM); the
   A-series sources pad themselves to exactly 256. */
OUTPUT_FORMAT("elf32-m68hc11", "elf32-m68hc11", "elf32-m68hc11")
OUTPUT_ARCH(m68hc11)
ENTRY(_start)

MEMORY
{
  ram (rwx) : ORIGIN = 0x0000, LENGTH = 0x0200
}

SECTIONS
{
  .text : { *(.text) *(.rodata) *(.data) } > ram
}
