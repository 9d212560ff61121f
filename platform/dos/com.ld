/* A DOS .COM image in the tiny model: one 64 KiB segment holds the PSP
   (0 to FFh), code, data, BSS and the stack. The image starts at 100h with
   the start code. The link fails when the image, the BSS and the stack
   reserve would not fit in the segment, and when anything would need a
   static constructor (which nothing would run). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

StackReserve = 4096;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    __text_end = .;
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __stack_bottom = __bss_end + StackReserve;

    .init_array : { KEEP(*(.init_array .init_array.*)) KEEP(*(.ctors .ctors.*)) }
    ASSERT(SIZEOF(.init_array) == 0, "a global needs a constructor at run time: give it a constant initialiser")
    ASSERT(__stack_bottom <= 0xFFFE, "code + data + BSS + the 4 KiB stack reserve pass 64 KiB")

    /DISCARD/ : {
        *(.comment) *(.note*) *(.eh_frame*) *(.gnu.*) *(.fini_array*) *(.dtors*)
    }
}
