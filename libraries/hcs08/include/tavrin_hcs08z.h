/*
 * tavrin_hcs08z: drive an HCS08 target through a debug cable from any program.
 *
 * Link with -ltavrin_hcs08z, or load libtavrin_hcs08z.so with dlopen and look the functions
 * up by name. All functions use the platform's C calling convention. Booleans are one byte,
 * 0 or 1. Texts point into a buffer of the library that the calling thread's next text call
 * overwrites.
 *
 * Calling order:
 *   1. optionally reenumerate_all_port_types, then get_enumerated_number_of_ports and
 *      get_port_descriptor (or _short) per interface type, to offer a choice of ports;
 *   2. open one port: open_port, init_port, init_port_usb or init_port_address;
 *   3. optionally set options (set_vortrapromax_power_options_during_reset,
 *      set_protocol_options, preset_communication_speed): after the open, which clears a
 *      preset speed;
 *   4. reset_cable, then check_cable_error;
 *   5. force_background_mode (or go_to_background on a running target), then
 *      check_cable_error;
 *   6. memory, register, breakpoint and run-control calls, each followed by
 *      check_cable_error;
 *   7. close_port.
 *
 * Failures: a call that talks to the target and fails returns 0 (or false, or nothing) and
 * check_cable_error becomes true. From then on every such call returns at once without
 * touching the cable, until a port is opened again or reset_cable or force_background_mode
 * succeeds. A call whose arguments cannot be carried out (a null pointer, an address beyond
 * 16 bits, a block count of 0 or above 65535, a block that runs past 0xFFFF) does nothing,
 * returns its failure value and makes check_cable_error true until the next call that talks
 * to the target; the link itself stays good. No call ever lets an exception out.
 *
 * Interface types: 1 parallel port, 2 PCI card, 3 USB cable, 4 serial (COM) port,
 * 5 stand-alone programmer on USB, 6 Ethernet. Indexes count from 1.
 *
 * The library shows no windows. When a reset needs the target's power switched off and on
 * by hand, or the programmer link asks a yes/no question, the library looks for a function
 * the host program may define (exported from the program, e.g. linked with -rdynamic, or
 * from a library loaded with RTLD_GLOBAL):
 *
 *   int tavrin_hcs08z_host_prompt(int kind, const char* caption, const char* text);
 *
 * kind TAVRIN_HCS08Z_PROMPT_POWER_CYCLE: return nonzero once the user has switched the
 * target's power off and on again; kind TAVRIN_HCS08Z_PROMPT_CONFIRM: nonzero for Yes.
 * Without that function the answer is always No: the power is not cycled by hand and the
 * question is declined.
 */
#ifndef TAVRIN_HCS08Z_H
#define TAVRIN_HCS08Z_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TAVRIN_HCS08Z_API __attribute__((visibility("default")))
#else
#define TAVRIN_HCS08Z_API
#endif

/* Kinds of tavrin_hcs08z_host_prompt. */
#define TAVRIN_HCS08Z_PROMPT_POWER_CYCLE 1
#define TAVRIN_HCS08Z_PROMPT_CONFIRM 2
typedef int (*tavrin_hcs08z_host_prompt_fn)(int kind, const char* caption, const char* text);

/* Ports and connection */
TAVRIN_HCS08Z_API int32_t get_enumerated_number_of_ports(int32_t type);
TAVRIN_HCS08Z_API const char* get_port_descriptor_short(int32_t type, uint8_t index);
TAVRIN_HCS08Z_API const char* get_port_descriptor(int32_t type, uint8_t index);
TAVRIN_HCS08Z_API uint8_t reenumerate_all_port_types(void);
TAVRIN_HCS08Z_API int32_t query_number_of_parallel_ports(void);
TAVRIN_HCS08Z_API int32_t query_number_of_usb_devices(void);
TAVRIN_HCS08Z_API const char* get_usb_port_device_serial_number(uint16_t n);
TAVRIN_HCS08Z_API uint8_t open_port(int32_t type, uint16_t index);
TAVRIN_HCS08Z_API void init_port(uint16_t port_number);
TAVRIN_HCS08Z_API uint8_t init_port_usb(uint16_t n);
TAVRIN_HCS08Z_API void init_port_address(uint16_t base);
TAVRIN_HCS08Z_API void close_port(void);
TAVRIN_HCS08Z_API uint8_t check_cable_error(void);

/* Cable, speed and power */
TAVRIN_HCS08Z_API void reset_cable(void);
TAVRIN_HCS08Z_API uint16_t read_cable_version(void);
TAVRIN_HCS08Z_API uint16_t get_cable_version(void);
TAVRIN_HCS08Z_API void check_revB_cable_or_later(void);
TAVRIN_HCS08Z_API uint8_t read_voltage(void);
TAVRIN_HCS08Z_API void drive_bgnd_low(void);
TAVRIN_HCS08Z_API void drive_bgnd_tristate(void);
TAVRIN_HCS08Z_API void preset_communication_speed(uint16_t speed);
TAVRIN_HCS08Z_API uint16_t read_communication_speed(void);
TAVRIN_HCS08Z_API uint8_t set_speed_no_reset(void);
TAVRIN_HCS08Z_API int32_t read_bdc_frequency(void);
TAVRIN_HCS08Z_API uint8_t do_sync_and_set_io_delay_cnt(int32_t sync_argument);
TAVRIN_HCS08Z_API void set_protocol_options(uint8_t clock_switch, uint8_t resync_after_run, int32_t unused1,
                                            int32_t unused2, int32_t sync_argument);
TAVRIN_HCS08Z_API void set_vortrapromax_power_options_during_reset(uint8_t power_during_reset,
                                                                   uint8_t power_off_at_exit, int32_t voltage,
                                                                   int32_t power_down_delay_ms,
                                                                   int32_t power_up_delay_ms);
TAVRIN_HCS08Z_API void vortrapromax_turn_power_on(uint8_t hold_bkgd_low);
TAVRIN_HCS08Z_API void vortrapromax_turn_power_off(void);

/* Raw background-debug transfers: send8 for every byte but the last,
   send_cmd_longtimeout for the last, recv16 for each reply word, then hs_good. */
TAVRIN_HCS08Z_API void send8(uint8_t byte);
TAVRIN_HCS08Z_API void send_cmd_longtimeout(uint8_t byte);
TAVRIN_HCS08Z_API uint16_t recv16(void);
TAVRIN_HCS08Z_API uint8_t hs_good(void);

/* Run control */
TAVRIN_HCS08Z_API uint8_t force_background_mode(void);
TAVRIN_HCS08Z_API uint8_t go_to_background(void);
TAVRIN_HCS08Z_API void resume(void);
TAVRIN_HCS08Z_API void single_step(void);
TAVRIN_HCS08Z_API uint8_t test_for_freeze(void);
TAVRIN_HCS08Z_API uint8_t read_status(void);
TAVRIN_HCS08Z_API void write_control(uint8_t value);

/* Memory: big-endian words and longs; addresses 0x0000 to 0xFFFF; blocks of 1 to 65535
   bytes that end at or below 0xFFFF. */
TAVRIN_HCS08Z_API uint8_t read_data_byte(uint32_t address);
TAVRIN_HCS08Z_API uint16_t read_data_word(uint32_t address);
TAVRIN_HCS08Z_API uint32_t read_data_long(uint32_t address);
TAVRIN_HCS08Z_API void write_data_byte(uint32_t address, uint16_t value);
TAVRIN_HCS08Z_API void write_data_word(uint32_t address, uint16_t value);
TAVRIN_HCS08Z_API void write_data_long(uint32_t address, uint32_t value);
TAVRIN_HCS08Z_API void get_data_byte_block(uint32_t address, uint32_t count, uint8_t* buffer);
TAVRIN_HCS08Z_API void put_data_byte_block(uint32_t address, uint32_t count, const uint8_t* data);
TAVRIN_HCS08Z_API uint16_t data_from_cpu_value(void);

/* CPU registers */
TAVRIN_HCS08Z_API void get_cpu_values(uint16_t* pc, uint16_t* sp, uint8_t* h, uint8_t* x, uint8_t* a, uint8_t* ccr);
TAVRIN_HCS08Z_API void put_cpu_values(uint16_t* pc, uint16_t* sp, uint8_t* h, uint8_t* x, uint8_t* a, uint8_t* ccr);

/* Breakpoint register */
TAVRIN_HCS08Z_API uint16_t read_breakpoint(void);
TAVRIN_HCS08Z_API void write_breakpoint(uint16_t address);

/* File loads into target RAM and registers (never flash). S-record files are checked
   whole (counts, hex digits, checksums, every address within 0x0000-0xFFFF after the
   offset) before anything is written; a file that does not read cleanly loads nothing. */
TAVRIN_HCS08Z_API uint8_t load_srec_file(const char* path, int32_t offset);
TAVRIN_HCS08Z_API uint8_t load_bin_file(const char* path, int32_t address);

/* Versions */
TAVRIN_HCS08Z_API uint16_t get_dll_version(void);
TAVRIN_HCS08Z_API const char* version(void);

#ifdef __cplusplus
}
#endif

#endif /* TAVRIN_HCS08Z_H */
