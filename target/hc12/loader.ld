/* Programs the A4 board firmware downloads: stored in RAM from 0x0800 and
   started there, at most 512 bytes. RAM above them (0x0A00-0x0BFF) is for
   their data and stack. */
OUTPUT_FORMAT("elf32-m68hc12", "elf32-m68hc12", "elf32-m68hc12")
OUTPUT_ARCH(m68hc12)
ENTRY(_start)

MEMORY
{
  image (rwx) : ORIGIN = 0x0800, LENGTH = 0x0200
}

SECTIONS
{
  .text : { *(.text) *(.rodata) *(.data) } > image
}
