/* DOS programs: one code segment (offsets from 0) followed in the image by
   one data segment that holds the constants, the data, the .bss and the
   stack. Data offsets start at 0x10 so that no object sits at address 0. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)

PROVIDE(__stack_size = 0x3000);

SECTIONS
{
  .text 0 : AT(0)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  __code_end = .;
  __data_paragraph = (__code_end + 15) >> 4;

  .data 0x10 : AT((__data_paragraph << 4) + 0x10)
  {
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    . = ALIGN(2);
  }
  __image_end = LOADADDR(.data) + SIZEOF(.data);

  .bss (NOLOAD) : ALIGN(2)
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  . = ALIGN(16);
  . += __stack_size;
  __stack_top = .;
  /* Paragraphs of the data segment, the stack included. */
  __data_paragraphs = __stack_top >> 4;

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}

ASSERT(__code_end <= 0x10000, "the code does not fit one 64 KiB segment");
ASSERT(__stack_top <= 0xFFF0, "data, .bss and stack do not fit one 64 KiB segment");
