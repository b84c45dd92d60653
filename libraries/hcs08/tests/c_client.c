/* A plain C program that loads libtavrin_hcs08z.so with dlopen, as outside programs do, and
 * drives the simulated board (VARNOK_SIMULATOR=hcs08) through the library's client order.
 * Arguments: the library file and the folder of the test's S-record and binary files.
 * Exit status 0 when every answer is the expected one. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tavrin_hcs08z.h"

/* Counts failed expectations only; a setup problem leaves main at once with status 2 instead. */
static int failures = 0;

/* A failed check does not stop the run, so later output may be a consequence of an earlier
   failure. The message arguments are evaluated only on failure, which means a library call named
   there is made a second time and may print a different value from the one tested. */
#define CHECK(cond, ...)                                   \
    do {                                                   \
        if (!(cond)) {                                     \
            ++failures;                                    \
            fprintf(stderr, "%s:%d: ", __FILE__, __LINE__); \
            fprintf(stderr, __VA_ARGS__);                  \
            fputc('\n', stderr);                           \
        }                                                  \
    } while (0)

/* Each function by name, typed by its declaration in the public header. */
#define BIND(name)                                                                  \
    __typeof__(&name) p_##name = (__typeof__(&name))dlsym(library, #name);         \
    if (!p_##name) {                                                                \
        fprintf(stderr, "%s is not exported: %s\n", #name, dlerror());              \
        return 2;                                                                   \
    }

/* The result lives in one static buffer and lasts until the next call, so use it before asking for
   another path. */
static const char* fixture(const char* folder, const char* name) {
    static char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    return path;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s libtavrin_hcs08z.so fixture-folder\n", argv[0]);
        return 2;
    }
    /* RTLD_NOW resolves the library's undefined functions here, so a missing dependency is
       reported now and not at some later call. RTLD_LOCAL keeps its symbols out of the global
       scope; they are reached through dlsym. */
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    const char* files = argv[2];

    /* BIND declares local pointers and uses the variable named library, so these lines must stay
       in main after the dlopen. */
    BIND(get_dll_version) BIND(version) BIND(check_cable_error) BIND(reenumerate_all_port_types)
    BIND(get_enumerated_number_of_ports) BIND(get_port_descriptor) BIND(get_port_descriptor_short)
    BIND(query_number_of_usb_devices) BIND(get_usb_port_device_serial_number) BIND(open_port)
    BIND(reset_cable) BIND(get_cable_version) BIND(force_background_mode) BIND(test_for_freeze)
    BIND(read_status) BIND(write_data_byte) BIND(read_data_byte) BIND(write_data_word) BIND(read_data_word)
    BIND(read_data_long) BIND(data_from_cpu_value) BIND(put_data_byte_block) BIND(get_data_byte_block)
    BIND(load_srec_file) BIND(load_bin_file) BIND(put_cpu_values) BIND(get_cpu_values) BIND(single_step)
    BIND(write_breakpoint) BIND(read_breakpoint) BIND(close_port) BIND(write_data_long)

    /* Before any port: versions answer, target calls fail. */
    CHECK(p_get_dll_version() == 122, "dll version %u", p_get_dll_version());
    /* The 44 characters end at the opening parenthesis; the text after it is not compared. */
    CHECK(strncmp(p_version(), "HCS08 BDM Interface Libraries Version 1.22 (", 44) == 0, "banner \"%s\"", p_version());
    CHECK(p_check_cable_error() == 1, "no port open, yet no cable error");
    CHECK(p_read_data_byte(0x80) == 0, "a read without a port answered");

    /* Enumerate and open the first simulated USB cable. */
    CHECK(p_reenumerate_all_port_types() == 1, "re-enumeration failed");
    const int32_t cables = p_get_enumerated_number_of_ports(3);
    CHECK(cables >= 1, "%d USB cables", cables);
    CHECK(strstr(p_get_port_descriptor(3, 1), "USB1") != NULL, "descriptor \"%s\"", p_get_port_descriptor(3, 1));
    CHECK(strlen(p_get_port_descriptor_short(3, 1)) > 0, "empty short descriptor");
    CHECK(p_get_port_descriptor(7, 1)[0] == '\0', "type 7 has a descriptor");
    CHECK(p_query_number_of_usb_devices() == cables, "USB count changed");
    CHECK(strcmp(p_get_usb_port_device_serial_number(1), "VNK3SIM0001") == 0, "serial \"%s\"",
          p_get_usb_port_device_serial_number(1));
    /* Cables are numbered from 1, so index 0 must give an empty string rather than the first
       cable's serial. */
    CHECK(p_get_usb_port_device_serial_number(0)[0] == '\0', "USB cable 0 has a serial number");
    CHECK(p_open_port(3, 1) == 1, "USB1 did not open");
    CHECK(p_check_cable_error() == 0, "cable error right after the open");

    /* Cable, then target into background. */
    p_reset_cable();
    CHECK(p_check_cable_error() == 0, "reset_cable failed");
    CHECK(p_get_cable_version() == 408, "cable version %u", p_get_cable_version());
    CHECK(p_force_background_mode() == 1, "target not in background");
    CHECK(p_test_for_freeze() == 1, "target not halted");
    /* 0xC0 covers ENBDM and BDMACT, the top two bits of BDCSCR: background mode enabled and
       active. */
    CHECK((p_read_status() & 0xC0) == 0xC0, "status %02X", p_read_status());

    /* RAM: bytes, words, longs, blocks. */
    p_write_data_byte(0x0080, 0xA5);
    CHECK(p_read_data_byte(0x0080) == 0xA5, "byte %02X", p_read_data_byte(0x0080));
    p_write_data_word(0x0082, 0x1234);
    CHECK(p_read_data_byte(0x0082) == 0x12 && p_read_data_byte(0x0083) == 0x34, "word not big-endian");
    CHECK(p_read_data_word(0x0082) == 0x1234, "word %04X", p_read_data_word(0x0082));
    /* The byte at 0x0081 was never written, so the upper half is compared with a word read and not
       a constant. The last-reply check must come directly after the long read, before that word
       read can replace the reply. */
    const uint32_t long_value = p_read_data_long(0x0080);
    CHECK(p_data_from_cpu_value() == 0x1234, "last reply %04X", p_data_from_cpu_value());
    CHECK(long_value == ((uint32_t)p_read_data_word(0x0080) << 16 | 0x1234), "long %08X", long_value);
    uint8_t out[300], in[300];
    /* Multiplying by 7 gives 256 different byte values before the pattern repeats, so shifted data
       shows up. The 300 bytes also exceed what an 8-bit count could hold. */
    for (int i = 0; i < 300; ++i) out[i] = (uint8_t)(i * 7 + 1);
    p_put_data_byte_block(0x0400, sizeof out, out);
    memset(in, 0, sizeof in);
    p_get_data_byte_block(0x0400, sizeof in, in);
    CHECK(memcmp(in, out, sizeof in) == 0, "block read back differs");
    CHECK(p_check_cable_error() == 0, "cable error after the memory calls");

    /* Files into RAM. */
    CHECK(p_load_srec_file(fixture(files, "program.s19"), 0) == 1, "program.s19 did not load");
    /* The stepping checks further down run these bytes from 0x0200, so the two places must change
       together. */
    const uint8_t program[] = {0xA6, 0x42, 0xAE, 0x07, 0x4C, 0x9D, 0x20, 0xFE};
    uint8_t loaded[sizeof program];
    p_get_data_byte_block(0x0200, sizeof loaded, loaded);
    CHECK(memcmp(loaded, program, sizeof program) == 0, "program bytes differ");
    CHECK(p_load_srec_file(fixture(files, "offset.s19"), 0x10) == 1, "offset.s19 did not load");
    CHECK(p_read_data_byte(0x0110) == 0xAA && p_read_data_byte(0x0111) == 0xBB, "offset load misplaced");
    /* The load starts at an odd address, so the collector has to fetch the byte below it from the
       target and write it back. The 0x5A planted here must survive, giving 5A AA BB CC. */
    p_write_data_byte(0x0100, 0x5A);
    CHECK(p_load_bin_file(fixture(files, "three.bin"), 0x0101) == 1, "three.bin did not load");
    CHECK(p_read_data_long(0x0100) == 0x5AAABBCC, "binary load %08X", p_read_data_long(0x0100));

    /* Bad input: failure, nothing changed, the link still good. */
    p_write_data_long(0x0300, 0);
    CHECK(p_load_srec_file(fixture(files, "damaged.s19"), 0) == 0, "a damaged file loaded");
    CHECK(p_load_srec_file(fixture(files, "paged.s19"), 0) == 0, "an S2 record above 0xFFFF loaded");
    CHECK(p_load_srec_file(NULL, 0) == 0, "a null path loaded");
    /* A refused argument raises the cable error without dropping the link. */
    CHECK(p_check_cable_error() == 1, "a null path was not refused");
    /* The byte meant for 0x0200 would land at 0x0200 + 0xFE00 = 0x10000, one past the last
       address. */
    CHECK(p_load_srec_file(fixture(files, "program.s19"), 0xFE00) == 0, "a load past 0xFFFF");
    CHECK(p_read_data_long(0x0300) == 0, "a refused file changed memory");
    p_get_data_byte_block(0x0400, 0, in);
    CHECK(p_check_cable_error() == 1, "a block of 0 bytes was not refused");
    p_get_data_byte_block(0x0400, 4, NULL);
    CHECK(p_check_cable_error() == 1, "a null buffer was not refused");
    /* Cut to 16 bits, this address would be 0x0080, which holds 0xA5; the answer 0 shows that it
       was refused and not wrapped. */
    CHECK(p_read_data_byte(0x10080) == 0 && p_check_cable_error() == 1, "an address above 16 bits was read");
    /* A valid call clears the refusal, so value and error state are tested in that order. */
    CHECK(p_read_data_byte(0x0080) == 0xA5 && p_check_cable_error() == 0, "the link did not survive refusals");

    /* Registers and stepping through the loaded program. */
    uint16_t pc = 0x0200, sp = 0x107F;
    uint8_t h = 0, x = 0, a = 0, ccr = 0x08;
    p_put_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
    /* The values go in by pointer and CCR comes back changed: bits 5 and 6 always read as 1 on the
       HCS08, so 0x08 becomes 0x68. */
    CHECK(ccr == 0x68, "CCR written back as %02X", ccr);
    p_single_step();
    p_get_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
    /* The first instruction takes two bytes, moving PC from 0x0200 to 0x0202. */
    CHECK(pc == 0x0202 && a == 0x42, "after LDA: PC %04X A %02X", pc, a);
    p_single_step();
    p_get_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
    CHECK(pc == 0x0204 && x == 0x07 && h == 0, "after LDX: PC %04X H:X %02X%02X", pc, h, x);
    p_single_step();
    p_get_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
    CHECK(pc == 0x0205 && a == 0x43, "after INCA: PC %04X A %02X", pc, a);
    /* Only bit 3 of CCR is compared, because the stepped instructions change other flags. */
    CHECK(sp == 0x107F && (ccr & 0x08) != 0, "SP %04X CCR %02X", sp, ccr);
    p_write_breakpoint(0x1234);
    CHECK(p_read_breakpoint() == 0x1234, "breakpoint %04X", p_read_breakpoint());
    CHECK(p_check_cable_error() == 0, "cable error after stepping");

    p_close_port();
    /* The cell held 0xA5 when last read, so 0 here means the read failed. */
    CHECK(p_read_data_byte(0x0080) == 0 && p_check_cable_error() == 1, "a read after close_port");
    /* The p_ pointers are invalid from here on, so no library call may follow. */
    dlclose(library);
    if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
    /* The count itself is not returned: an exit status keeps eight bits, and 256 failures would
       look like success. */
    return failures ? 1 : 0;
}
