/* Bootstrap programs: the boot ROM stores the download from 0x0000 and
   starts it there. 512 bytes of RAM on the E series (256 on the A series:
   the A-series images are the first 256 bytes, padded by the sender). */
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
