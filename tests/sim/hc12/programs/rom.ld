/* Test programs: code from 0xE000, the vector table at 0xFFC0. The image
   always spans 0xE000-0xFFFF (8 KB), so the tests load it at 0xE000.
   Code for the program window (0x8000-0xBFFF) of PPAGE 1 and 2 is linked
   at 0x8000 and stored at 0xF000 and 0xF400 of the image; the paged test
   bus shows it in the window when PPAGE selects that page. */
OUTPUT_FORMAT("elf32-m68hc12", "elf32-m68hc12", "elf32-m68hc12")
OUTPUT_ARCH(m68hc12)
ENTRY(_start)

MEMORY
{
  rom     (rx) : ORIGIN = 0xE000, LENGTH = 0x1000
  page1   (rx) : ORIGIN = 0x8000, LENGTH = 0x0400
  page2   (rx) : ORIGIN = 0x8000, LENGTH = 0x0400
  vectors (r)  : ORIGIN = 0xFFC0, LENGTH = 0x0040
}

SECTIONS
{
  .text : { *(.text) *(.rodata) } > rom
  .page1 : AT(0xF000) { *(.page1) } > page1
  .page2 : AT(0xF400) { *(.page2) } > page2
  .vectors : { *(.vectors) } > vectors
}
