/* A link of the resident's part of HALYARD alone, to learn which functions
   it reaches: from its entries (the -u roots), from every object of the
   data and .bss and every vtable (kept whole, since the loader wires the
   resident's objects together and the data segment stays whole) and from
   the constructors. The DOS host's object and vtable are not: the
   resident prints through DOS itself, and only the loader reaches the
   host. Constants other than vtables (jump tables among them) count only
   where the code reached uses them. */
OUTPUT_FORMAT("elf32-i386")

SECTIONS
{
  .text 0 : { *(.text .text.*) }
  .data 0x10 :
  {
    /* Every object's but the DOS host's, named by directory: this lld
       keeps what EXCLUDE_FILE excludes within KEEP. */
    KEEP(*/halyard/*(.data .data.* .rodata._ZTV*))
    KEEP(*/keys/*(.data .data.* .rodata._ZTV*))
    KEEP(*/host/console.cpp.obj(.data .data.*))
    KEEP(*/host/dos/dos.cpp.obj(.data .data.*))
    KEEP(*/host/dos/runtime.cpp.obj(.data .data.*))
    KEEP(*/host/dos/start.S.obj(.data .data.*))
    *(.rodata .rodata.*)
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
  }
  .bss (NOLOAD) : { KEEP(*(.bss .bss.* COMMON)) }
  /DISCARD/ : { *(.text.start) *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) }
}
