OUTPUT_FORMAT(binary)
ENTRY(_start)
STACK_SIZE = 0x2000;
SECTIONS {
  .hdr 0 : AT(0) {
    SHORT(0x5A4D)
    SHORT(__file_size % 512)
    SHORT((__file_size + 511) / 512)
    SHORT(0)
    SHORT(2)
    SHORT(__min_paras)
    SHORT(__min_paras)
    SHORT(__data_seg)
    SHORT(__stack_top)
    SHORT(0)
    SHORT(_start)
    SHORT(0)
    SHORT(0x1C)
    SHORT(0)
    . = 32;
  }
  .text 0 : AT(32) {
    KEEP(*(.text.start))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __text_size = SIZEOF(.text);
  .data 0 : AT(32 + __text_size) {
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(.init_array .init_array.*))
    __init_array_end = .;
    *(.data .data.*)
  }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  /* the near heap is an array in .bss (pc/pc.h, kHeapBytes) */
  __stack_top = __bss_end + STACK_SIZE - 2;
  __data_seg = __text_size / 16;
  __file_size = 32 + __text_size + SIZEOF(.data);
  __min_paras = (__stack_top + 2 - SIZEOF(.data) + 15) / 16;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
