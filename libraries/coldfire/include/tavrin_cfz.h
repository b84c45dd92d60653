/*
 * tavrin_cfz: drive a ColdFire V1 microcontroller through a USB debug cable or a stand-alone
 * programmer from any program.
 *
 * Link with -ltavrin_cfz, or load libtavrin_cfz.so with dlopen and look the functions up by
 * name. All functions use the platform's C calling convention. Booleans are one byte, 0 or 1.
 * Texts are NUL-terminated 8-bit texts. The port descriptor functions return a text in a buffer
 * of the library that the calling thread's next descriptor call overwrites; version's text
 * stays.
 *
 * Calling order:
 *   1. init_interface with a record of host routines (or NULL): the library initialises
 *      itself and loads the connection settings (any first call initialises the library;
 *      without init_interface it has no host routines);
 *   2. connect: either show_communication_dialog, or get_enumerated_number_of_ports and
 *      get_port_descriptor per interface type, then open_port (or load_connection_information_
 *      from_ini and init_port), reset_hardware_interface (finds the cable) and
 *      force_background_mode (resets the part into background and checks its registers);
 *   3. work: registers, memory, files, run control, polling check_critical_error for a lost
 *      link;
 *   4. save_connection_information_to_ini to keep the settings;
 *   5. close_interface (or close_port to give up the port only).
 *
 * Failures: no function lets a failure out. A function that fails returns its failure value
 * (0, false, or nothing for one without a result); the same holds for a call whose
 * arguments cannot be carried out (a null pointer, a block length of 0 or beyond the 24-bit
 * address space, an unknown register code or number) and for every target call while no port
 * is open or after the link to the cable was lost. check_critical_error then reports the lost
 * link (bit 3, TAVRIN_CFZ_LINK_LOST) until a port is opened again or the cable is found again.
 *
 * Threads: the library has no threads of its own. Calls from several threads are carried out
 * one at a time; a host routine is called on the calling thread while the library is busy,
 * so it must not wait for another thread that calls into the library. Functions that only
 * read or set a single library value (versions, check_critical_error, buss_error_value,
 * data_from_cpu_value, the IO_DELAY_CNT pair) never wait for a busy library.
 *
 * Host routines (init_interface): the status routine receives the library's messages as "U",
 * the text and a line feed. When a read routine is given, the connection settings are read
 * and written through the read and write routines instead of the settings file: the read
 * routine gets the section, the key, the size 249 and a buffer holding the default value,
 * and overwrites the buffer with the stored value (NUL-terminated, at most 248 characters) or
 * leaves it as it is; an empty answer means the default; an integer may be given as decimal
 * or "$" and hexadecimal digits. A host with a read routine and no write routine keeps its
 * settings unchanged. Without a read routine the settings are kept in "unitlib.ini" in the
 * host program's folder (sections STARTUP, PORT, VNKDEBUG).
 *
 * Questions: the library shows no windows. When it would ask the user something (whether to
 * mass-erase a secured device, to switch the target's power off and on, to retry the
 * connection), it looks for a function the host program may define and export (linked with
 * -rdynamic, or from a library loaded with RTLD_GLOBAL):
 *
 *   int tavrin_cfz_host_prompt(int kind, const char* caption, const char* text);
 *
 * kind TAVRIN_CFZ_PROMPT_CONFIRM: nonzero for Yes (the only such question erases a secured
 * device's flash); TAVRIN_CFZ_PROMPT_POWER_CYCLE: return once the user has switched the
 * target's power off and on (the result is not used); TAVRIN_CFZ_PROMPT_CONNECTION (from
 * show_communication_dialog): text says what to do or why the last attempt failed; 1 connects
 * with the stored settings (the part is reset into background), 2 connects again without a
 * reset, 0 cancels. Without that function every answer is the safe one: No, nothing is erased,
 * the connection is cancelled and the function that asked returns its failure value.
 */
#ifndef TAVRIN_CFZ_H
#define TAVRIN_CFZ_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TAVRIN_CFZ_API __attribute__((visibility("default")))
#else
#define TAVRIN_CFZ_API
#endif

/* Kinds of tavrin_cfz_host_prompt (the first two as the HCS08 library numbers them). */
#define TAVRIN_CFZ_PROMPT_POWER_CYCLE 1
#define TAVRIN_CFZ_PROMPT_CONFIRM 2
#define TAVRIN_CFZ_PROMPT_CONNECTION 3
typedef int (*tavrin_cfz_host_prompt_fn)(int kind, const char* caption, const char* text);

/* The record of host routines given to init_interface; any of them may be NULL. */
typedef struct tavrin_cfz_host_routines {
    uint8_t (*status)(const char* text); /* result not used */
    void (*write_setting)(const char* section, const char* key, const char* value);
    void (*read_setting)(const char* section, const char* key, int32_t size, char* buffer);
} tavrin_cfz_host_routines;

/* Interface types of the port functions; index n (from 1) gives the port number n, 10 + n,
 * 20 + n, 40 + n, 100 + n and 60 + n. */
#define TAVRIN_CFZ_PARALLEL_PORT 1
#define TAVRIN_CFZ_PCI_CARD 2
#define TAVRIN_CFZ_USB_CABLE 3
#define TAVRIN_CFZ_SERIAL_PROGRAMMER 4
#define TAVRIN_CFZ_USB_PROGRAMMER 5
#define TAVRIN_CFZ_ETHERNET_PROGRAMMER 6

/* check_critical_error: the link to the interface was lost. */
#define TAVRIN_CFZ_LINK_LOST 0x08

/* Register type codes of get_register and set_register. */
#define TAVRIN_CFZ_REG_D0 0          /* to 7: D0 to D7 */
#define TAVRIN_CFZ_REG_A0 8          /* to 15: A0 to A7 */
#define TAVRIN_CFZ_REG_PC 16
#define TAVRIN_CFZ_REG_SR 19         /* 16 bits */
#define TAVRIN_CFZ_REG_VBR 99
#define TAVRIN_CFZ_REG_CREG 0x10000000u /* + control register number (below 32) */
#define TAVRIN_CFZ_REG_DREG 0x20000000u /* + debug-module register number (below 32) */
#define TAVRIN_CFZ_REG_XCSR 0x3000000Du /* byte */
#define TAVRIN_CFZ_REG_CSR2 0x3000000Eu /* byte */
#define TAVRIN_CFZ_REG_CSR3 0x3000000Fu /* byte */
#define TAVRIN_CFZ_REG_RAW 0x30000000u  /* + one-byte debug command 0x50-0x5F, 0x70-0x7F,
                                           0xB0-0xBF with a 32-bit answer (read only) */

/* special_features selectors. */
#define TAVRIN_CFZ_TRIM_CLOCK 0x40000000u      /* value: the 9-bit trim found; 256 on failure */
#define TAVRIN_CFZ_TRIM_MULTIPLIER 0x40000001u /* set or get; 128 at load */

/* get_target_state values. */
#define TAVRIN_CFZ_NO_CLOCK 1
#define TAVRIN_CFZ_RUNNING 2
#define TAVRIN_CFZ_HALTED 3

/* ---- start, settings and trace ---- */
TAVRIN_CFZ_API uint8_t init_interface(const tavrin_cfz_host_routines* routines);
TAVRIN_CFZ_API void close_interface(void);
/* force: ask the host even when the stored settings would connect. code: 0 not connected
 * (cancelled, or no question function to ask), 1 connected, 2 connected again without a reset.
 * The settings are saved in every case. */
TAVRIN_CFZ_API uint8_t show_communication_dialog(uint8_t force, int32_t not_used, int32_t* code);
TAVRIN_CFZ_API void load_connection_information_from_ini(void);
TAVRIN_CFZ_API void save_connection_information_to_ini(void);
TAVRIN_CFZ_API void open_debug_file(const char* path);
TAVRIN_CFZ_API void close_debug_file(void);
TAVRIN_CFZ_API uint16_t get_dll_version(void); /* 101 */
TAVRIN_CFZ_API const char* version(void);
TAVRIN_CFZ_API uint16_t get_cable_version(void); /* major x 100 + minor; 0 before detection */

/* ---- ports and interface ---- */
TAVRIN_CFZ_API int32_t get_enumerated_number_of_ports(int32_t type);
TAVRIN_CFZ_API const char* get_port_descriptor_short(int32_t type, uint8_t index);
TAVRIN_CFZ_API const char* get_port_descriptor(int32_t type, uint8_t index);
TAVRIN_CFZ_API uint8_t open_port(int32_t type, uint16_t index);
TAVRIN_CFZ_API uint8_t reenumerate_all_port_types(void);
TAVRIN_CFZ_API int32_t query_number_of_parallel_ports(void);
TAVRIN_CFZ_API int32_t query_number_of_brintle_ports(void);
TAVRIN_CFZ_API void init_port(uint16_t port_number);
TAVRIN_CFZ_API void init_brintle_port(uint16_t n);
TAVRIN_CFZ_API void close_port(void);
TAVRIN_CFZ_API void reset_hardware_interface(void);
TAVRIN_CFZ_API void set_local_machine_ip_number(const char* ip_address);
TAVRIN_CFZ_API void set_bdm_brintle_speed(int32_t speed);
TAVRIN_CFZ_API void set_bdm_shift_speed(uint16_t divider);
TAVRIN_CFZ_API void set_io_delay_cnt_value(uint16_t divider);
TAVRIN_CFZ_API uint16_t check_io_delay_cnt_value(void);
TAVRIN_CFZ_API uint8_t check_critical_error(void); /* bits; cleared by the call */

/* ---- registers ---- */
TAVRIN_CFZ_API uint8_t get_register(uint32_t type, uint32_t* value);
TAVRIN_CFZ_API uint8_t set_register(uint32_t type, uint32_t value);
TAVRIN_CFZ_API uint32_t get_data_reg(int32_t n); /* n 0 to 7 */
TAVRIN_CFZ_API void put_data_reg(int32_t n, uint32_t value);
TAVRIN_CFZ_API uint32_t get_add_reg(int32_t n);
TAVRIN_CFZ_API void put_add_reg(int32_t n, uint32_t value);
TAVRIN_CFZ_API uint32_t get_pc_value(void);
TAVRIN_CFZ_API void put_pc_value(uint32_t value);
TAVRIN_CFZ_API uint16_t get_ccr_value(void); /* the status register */
TAVRIN_CFZ_API void put_ccr_value(uint16_t value);
TAVRIN_CFZ_API uint32_t get_vbr_value(void);
TAVRIN_CFZ_API void put_vbr_value(uint32_t value);
TAVRIN_CFZ_API uint32_t get_control(uint32_t reg);
TAVRIN_CFZ_API void put_control(uint32_t reg, uint32_t value);
TAVRIN_CFZ_API void get_register_block(uint32_t* a7, uint32_t* a6, uint32_t* a5, uint32_t* a4, uint32_t* a3,
                                       uint32_t* a2, uint32_t* a1, uint32_t* a0, uint32_t* d7, uint32_t* d6,
                                       uint32_t* d5, uint32_t* d4, uint32_t* d3, uint32_t* d2, uint32_t* d1,
                                       uint32_t* d0, uint32_t* pc, uint32_t* vbr, uint32_t* sr);
TAVRIN_CFZ_API uint32_t read_debug_module(uint32_t reg); /* reg 0 to 31 */
TAVRIN_CFZ_API void write_debug_module(uint32_t reg, uint32_t value);

/* ---- memory and files (24-bit addresses: the bits above are not sent) ---- */
TAVRIN_CFZ_API uint8_t read_data_byte(uint32_t address);
TAVRIN_CFZ_API uint16_t read_data_word(uint32_t address);
TAVRIN_CFZ_API uint32_t read_data_long(uint32_t address);
TAVRIN_CFZ_API void write_data_byte(uint32_t address, uint32_t value);
TAVRIN_CFZ_API void write_data_word(uint32_t address, uint32_t value);
TAVRIN_CFZ_API void write_data_long(uint32_t address, uint32_t value);
/* size 1, 2 or 4: the width of the target accesses; status (may be NULL): 1 per byte that
 * had a bus error. */
TAVRIN_CFZ_API uint8_t get_data_block(uint32_t address, uint32_t count, uint32_t size, uint8_t* data,
                                      uint8_t* status);
TAVRIN_CFZ_API uint8_t put_data_block(uint32_t address, uint32_t count, uint32_t size, const uint8_t* data);
TAVRIN_CFZ_API void get_data_byte_block(uint32_t address, uint32_t count, uint8_t* data);
TAVRIN_CFZ_API void get_data_byte_block_with_errors(uint32_t address, uint32_t count, uint8_t* data,
                                                    uint8_t* status);
TAVRIN_CFZ_API void put_data_byte_block(uint32_t address, uint32_t count, const uint8_t* data);
TAVRIN_CFZ_API uint8_t buss_error_value(void);
TAVRIN_CFZ_API uint32_t data_from_cpu_value(void);
/* The whole file is checked (counts, hex digits, checksums) before anything is written. */
TAVRIN_CFZ_API uint8_t load_srec_file(const char* path, uint32_t offset);
TAVRIN_CFZ_API uint8_t load_bin_file(const char* path, uint32_t address);

/* ---- run control ---- */
TAVRIN_CFZ_API uint8_t force_background_mode(void);
TAVRIN_CFZ_API uint8_t go_to_background(void);
TAVRIN_CFZ_API uint8_t test_for_freeze(void); /* halted */
TAVRIN_CFZ_API void resume(void);
TAVRIN_CFZ_API void single_step(void);
TAVRIN_CFZ_API uint8_t get_target_state(uint32_t* state);
TAVRIN_CFZ_API uint8_t special_features(uint32_t selector, uint8_t set, uint32_t* value);
TAVRIN_CFZ_API void do_dsack(void);
TAVRIN_CFZ_API void before_step(void);
TAVRIN_CFZ_API void after_step(void);

/* ---- raw background-debug access ---- */
TAVRIN_CFZ_API void send8(uint8_t byte);
TAVRIN_CFZ_API void send_cmd(uint8_t byte);
TAVRIN_CFZ_API void recv16(void); /* the word becomes data_from_cpu_value */
TAVRIN_CFZ_API uint8_t hs_good(void);

/* ---- kept for older hosts; they do nothing (their arguments are not used) ---- */
TAVRIN_CFZ_API uint8_t data_xchng(uint8_t value);    /* 0 */
TAVRIN_CFZ_API uint8_t inp(uint16_t port);           /* 0 */
TAVRIN_CFZ_API void outp(uint16_t port, uint8_t value);
TAVRIN_CFZ_API void force_ta(void);
TAVRIN_CFZ_API void init_port_address(uint16_t address);

#ifdef __cplusplus
}
#endif

#endif /* TAVRIN_CFZ_H */
