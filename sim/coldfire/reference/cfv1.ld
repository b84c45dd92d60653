/* ColdFire V1 part: flash at 0 (vectors, code, .data image), RAM at 0x800000. The flash
 * configuration field at 0x400-0x40F is left erased apart from what the simulator sets. */
MEMORY {
    flash (rx) : ORIGIN = 0x00000000, LENGTH = 128K
    ram (rwx)  : ORIGIN = 0x00800000, LENGTH = 16K
}
__stack_top = ORIGIN(ram) + LENGTH(ram);
SECTIONS {
    .vectors 0x0 : { KEEP(*(.vectors)) } > flash
    .flashconfig 0x400 : { KEEP(*(.flashconfig)) } > flash
    .text 0x410 : { *(.text .text.*) *(.rodata .rodata.*) } > flash
    .results (NOLOAD) : { *(.results) } > ram
    .data : { __data_start = .; *(.data .data.*) __data_end = .; } > ram AT > flash
    __data_load = LOADADDR(.data);
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.* COMMON) __bss_end = .; } > ram
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
