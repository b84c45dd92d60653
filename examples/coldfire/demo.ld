/* The example on a ColdFire V1 part: vectors, start-up and code in flash at 0; the RAM
 * routine and the initialised data in RAM at 0x800000, where the debugger downloads them. */
MEMORY {
    flash (rx) : ORIGIN = 0x00000000, LENGTH = 128K
    ram (rwx)  : ORIGIN = 0x00800000, LENGTH = 16K
}
__stack_top = ORIGIN(ram) + LENGTH(ram);
ENTRY(_start)
SECTIONS {
    .vectors 0x0 : { KEEP(*(.vectors)) } > flash
    .flashconfig 0x400 : { KEEP(*(.flashconfig)) } > flash
    .text 0x410 : { *(.text .text.*) *(.rodata .rodata.*) } > flash
    .ramcode : { *(.ramcode) } > ram
    .data : { *(.data .data.*) } > ram
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.* COMMON) __bss_end = .; } > ram
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
