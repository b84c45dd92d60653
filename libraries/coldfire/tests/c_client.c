/* A plain C program that loads libtavrin_cfz.so with dlopen, as outside programs do, passes its
 * host routines and drives the simulated ColdFire V1 part (VARNOK_SIMULATOR) in the library's
 * calling order.
 *
 * Arguments: the library file, the folder of the test's image files, and what to check:
 *   main     settings file and host routines, ports, cable, reset into background, memory,
 *            registers, files, step and run to a HALT, refused arguments, settings saved;
 *   secured  a secured part: nobody to ask, so nothing is erased and the connection fails;
 *   fault    the cable is lost while the part runs (VARNOK_SIM_FAULT): every call fails until
 *            the port is opened again.
 * Built with TAVRIN_CLIENT_HOOK the program defines the host's question function:
 *   erase    a secured part: the question is answered Yes, the part is erased and connects;
 *   dialog   the connection dialog through the question function.
 * Exit status 0 when every answer is the expected one. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "tavrin_cfz.h"

static int failures = 0;

#define CHECK(cond, ...)                                    \
    do {                                                    \
        if (!(cond)) {                                      \
            ++failures;                                     \
            fprintf(stderr, "%s:%d: ", __FILE__, __LINE__); \
            fprintf(stderr, __VA_ARGS__);                   \
            fputc('\n', stderr);                            \
        }                                                   \
    } while (0)

/* Each function by name, typed by its declaration in the public header. */
#define BIND(name)                                                          \
    __typeof__(&name) p_##name = (__typeof__(&name))dlsym(library, #name);  \
    if (!p_##name) {                                                        \
        fprintf(stderr, "%s is not exported: %s\n", #name, dlerror());      \
        return 2;                                                           \
    }

/* ---- the host routines ---- */

static char messages[16384];
static char writes[4096];
static int write_count = 0;

static uint8_t host_status(const char* text) {
    if (strlen(messages) + strlen(text) + 1 < sizeof messages)
        strcat(messages, text);
    return 1; /* the library does not use the result */
}

static int heard(const char* text) { return strstr(messages, text) != NULL; }

static void host_write(const char* section, const char* key, const char* value) {
    char line[256];
    snprintf(line, sizeof line, "%s/%s=%s;", section, key, value);
    if (strlen(writes) + strlen(line) + 1 < sizeof writes)
        strcat(writes, line);
    ++write_count;
}

/* The host keeps three settings; every other key keeps the library's default. */
static void host_read(const char* section, const char* key, int32_t size, char* buffer) {
    const char* answer = NULL;
    if (strcmp(section, "STARTUP") == 0 && strcmp(key, "IO_DELAY_CNT") == 0)
        answer = "$1F";
    else if (strcmp(section, "STARTUP") == 0 && strcmp(key, "PORT") == 0)
        answer = "21";
    else if (strcmp(section, "STARTUP") == 0 && strcmp(key, "SHOWDIALOG") == 0)
        answer = "0";
    if (answer && (int32_t)strlen(answer) < size)
        strcpy(buffer, answer);
}

static const tavrin_cfz_host_routines routines = {host_status, host_write, host_read};

#ifdef TAVRIN_CLIENT_HOOK
static int questions[4];
static int answer_connection = 1;
/* Found by the library among the program's exported symbols. */
int tavrin_cfz_host_prompt(int kind, const char* caption, const char* text) {
    if (kind >= 1 && kind <= 3)
        ++questions[kind];
    (void)caption;
    if (kind == TAVRIN_CFZ_PROMPT_CONFIRM)
        return strcmp(text, "Device is secure. Erase?") == 0;
    if (kind == TAVRIN_CFZ_PROMPT_CONNECTION)
        return answer_connection;
    return 0;
}
#endif

static const char* fixture(const char* folder, const char* name) {
    static char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    return path;
}

static void pause_ms(int ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

/* unitlib.ini beside this program: what the library reads without a host read routine. */
static int write_settings_file(const char* text) {
    char program[4096];
    const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    if (n <= 0)
        return 0;
    program[n] = '\0';
    char* slash = strrchr(program, '/');
    if (!slash)
        return 0;
    strcpy(slash + 1, "unitlib.ini");
    FILE* f = fopen(program, "w");
    if (!f)
        return 0;
    fputs(text, f);
    fclose(f);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s libtavrin_cfz.so fixture-folder main|secured|fault|erase|dialog\n", argv[0]);
        return 2;
    }
    const char* files = argv[2];
    const char* mode = argv[3];
    if (!write_settings_file("[STARTUP]\nIO_DELAY_CNT=7\nPORT=21\nSHOWDIALOG=0\n")) {
        fprintf(stderr, "cannot write unitlib.ini beside the program\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }

    BIND(init_interface) BIND(close_interface) BIND(show_communication_dialog) BIND(get_dll_version)
    BIND(version) BIND(get_cable_version) BIND(get_enumerated_number_of_ports) BIND(get_port_descriptor_short)
    BIND(get_port_descriptor) BIND(open_port) BIND(reenumerate_all_port_types) BIND(close_port)
    BIND(reset_hardware_interface) BIND(check_io_delay_cnt_value) BIND(check_critical_error)
    BIND(save_connection_information_to_ini) BIND(get_register) BIND(set_register) BIND(get_data_reg)
    BIND(put_data_reg) BIND(get_add_reg) BIND(get_pc_value) BIND(put_pc_value) BIND(get_ccr_value)
    BIND(get_register_block) BIND(read_data_byte) BIND(read_data_word) BIND(read_data_long)
    BIND(write_data_byte) BIND(write_data_word) BIND(write_data_long) BIND(get_data_block) BIND(put_data_block)
    BIND(get_data_byte_block) BIND(buss_error_value) BIND(data_from_cpu_value) BIND(load_srec_file)
    BIND(load_bin_file) BIND(force_background_mode) BIND(go_to_background) BIND(test_for_freeze) BIND(resume)
    BIND(single_step) BIND(get_target_state) BIND(special_features) BIND(hs_good) BIND(read_debug_module)

    /* Before anything: the cable version needs no initialisation and is 0. */
    CHECK(p_get_cable_version() == 0, "cable version %u before detection", p_get_cable_version());
    CHECK(p_get_dll_version() == 101, "dll version %u", p_get_dll_version());
    CHECK(strncmp(p_version(), "ColdFire Interface Libraries Version 1.01 (", 43) == 0, "banner \"%s\"", p_version());

    /* A null record: the settings come from unitlib.ini beside the program. */
    CHECK(p_init_interface(NULL) == 1, "init_interface(NULL) failed");
    CHECK(p_check_io_delay_cnt_value() == 7, "IO_DELAY_CNT %u from the settings file", p_check_io_delay_cnt_value());
    /* The host's routines: settings from the host ("$1F" is hexadecimal), messages to it. */
    CHECK(p_init_interface(&routines) == 1, "init_interface(record) failed");
    CHECK(p_check_io_delay_cnt_value() == 31, "IO_DELAY_CNT %u from the host", p_check_io_delay_cnt_value());

    /* No port open: every target call gives its failure value. */
    uint32_t value = 0xA5A5A5A5;
    CHECK(p_read_data_long(0x800000) == 0, "a read without a port answered");
    CHECK(p_get_register(0, &value) == 0 && value == 0xA5A5A5A5, "get_register without a port");
    CHECK(p_force_background_mode() == 0, "force_background_mode without a port");
    CHECK(p_test_for_freeze() == 0, "test_for_freeze without a port");

    /* Ports. */
    CHECK(p_reenumerate_all_port_types() == 1, "re-enumeration failed");
    const int32_t cables = p_get_enumerated_number_of_ports(TAVRIN_CFZ_USB_CABLE);
    CHECK(cables >= 1, "%d USB cables", cables);
    CHECK(p_get_enumerated_number_of_ports(0) == 0, "type 0 has ports");
    char line[256];
    snprintf(line, sizeof line, "%s", p_get_port_descriptor(TAVRIN_CFZ_USB_CABLE, 1));
    CHECK(strstr(line, "USB") != NULL, "descriptor \"%s\"", line);
    CHECK(strlen(p_get_port_descriptor_short(TAVRIN_CFZ_USB_CABLE, 1)) > 0, "empty short descriptor");
    snprintf(line, sizeof line, "%s", p_get_port_descriptor(TAVRIN_CFZ_USB_CABLE, 1));
    CHECK(strcmp(p_get_port_descriptor(9, 1), line) == 0, "type 9 did not leave the last text");
    CHECK(p_open_port(7, 1) == 0, "type 7 opened");

    if (strcmp(mode, "dialog") == 0) {
#ifdef TAVRIN_CLIENT_HOOK
        /* SHOWDIALOG is 0 (the host says so): the silent attempt on PORT 21 connects. */
        int32_t code = -1;
        CHECK(p_show_communication_dialog(0, 0, &code) == 1 && code == 1, "silent connection: code %d", code);
        CHECK(questions[TAVRIN_CFZ_PROMPT_CONNECTION] == 0, "asked although the silent attempt connected");
        /* Forced: the host is asked; Yes connects with a reset, 2 reconnects without one. */
        CHECK(p_show_communication_dialog(1, 0, &code) == 1 && code == 1, "forced dialog: code %d", code);
        answer_connection = 2;
        CHECK(p_show_communication_dialog(1, 0, &code) == 1 && code == 2, "retry: code %d", code);
        CHECK(questions[TAVRIN_CFZ_PROMPT_CONNECTION] == 2, "%d connection questions",
              questions[TAVRIN_CFZ_PROMPT_CONNECTION]);
        CHECK(p_test_for_freeze() == 1, "not halted after the dialog");
        answer_connection = 0;
        CHECK(p_show_communication_dialog(1, 0, &code) == 0 && code == 0, "cancel: code %d", code);
        /* The dialog saves the settings through the host. */
        CHECK(strstr(writes, "STARTUP/SHOWDIALOG=0;") != NULL, "writes: %s", writes);
#else
        fprintf(stderr, "the dialog checks need the host's question function\n");
        return 2;
#endif
        p_close_interface();
        return failures ? 1 : 0;
    }

    /* The simulated USB cable: opened, detected, the part reset into background. */
    CHECK(p_open_port(TAVRIN_CFZ_USB_CABLE, 1) == 1, "USB cable 1 did not open");
    p_reset_hardware_interface();
    CHECK(heard("UBDM ORVANE detected - Flash Version 4.08\n"), "messages: %s", messages);
    CHECK(p_get_cable_version() == 408, "cable version %u", p_get_cable_version());
    CHECK(p_check_critical_error() == 0, "critical error after detection");

    if (strcmp(mode, "secured") == 0 || strcmp(mode, "erase") == 0) {
        const int erase = strcmp(mode, "erase") == 0;
        CHECK(p_force_background_mode() == (erase ? 1 : 0), "secured part: force_background_mode");
        CHECK(heard("UDevice is Secure.\n"), "messages: %s", messages);
        CHECK(heard("UDevice is secured. Erasing ...\n") == erase, "erase message: %s", messages);
#ifdef TAVRIN_CLIENT_HOOK
        CHECK(questions[TAVRIN_CFZ_PROMPT_CONFIRM] >= 1, "the erase question was not asked");
#endif
        if (erase)
            CHECK(p_read_data_byte(0x10) == 0xFF, "flash not erased: %02X", p_read_data_byte(0x10));
        p_close_interface();
        return failures ? 1 : 0;
    }

    CHECK(p_force_background_mode() == 1, "force_background_mode failed");
    CHECK(p_test_for_freeze() == 1, "not halted");
    uint32_t state = 0;
    CHECK(p_get_target_state(&state) == 1 && state == TAVRIN_CFZ_HALTED, "state %u", state);

    if (strcmp(mode, "fault") == 0) {
        /* A loop, started: the cable goes away at the first look at the run. */
        p_write_data_word(0x800010, 0x60FE);
        p_put_pc_value(0x800010);
        messages[0] = '\0';
        p_resume();
        CHECK(p_test_for_freeze() == 0, "the first look at the run was answered");
        CHECK(p_check_critical_error() == TAVRIN_CFZ_LINK_LOST, "link loss not reported");
        CHECK(p_read_data_long(0x800010) == 0, "read after the loss answered");
        value = 0x5A5A5A5A;
        CHECK(p_get_register(TAVRIN_CFZ_REG_PC, &value) == 0 && value == 0x5A5A5A5A, "get_register after the loss");
        CHECK(heard("UWarning - Exception Occured. (VNK.12)\n"), "messages: %s", messages);
        CHECK(heard("UException Message : "), "messages: %s", messages);
        uint8_t bytes[8];
        CHECK(p_get_data_block(0x800000, 8, 1, bytes, NULL) == 0, "block read after the loss");
        CHECK(p_test_for_freeze() == 0, "test_for_freeze after the loss");
        CHECK(p_hs_good() == 0, "hs_good after the loss");
        CHECK(p_check_critical_error() == TAVRIN_CFZ_LINK_LOST, "the loss is reported while it lasts");
        /* Plugged in again: the port opened afresh, the cable found, the part connected. */
        CHECK(p_open_port(TAVRIN_CFZ_USB_CABLE, 1) == 1, "reopen failed");
        p_reset_hardware_interface();
        CHECK(p_check_critical_error() == 0, "critical error after reopening");
        CHECK(p_force_background_mode() == 1, "no connection after reopening");
        p_close_interface();
        return failures ? 1 : 0;
    }

    /* Memory. */
    p_write_data_long(0x800100, 0x11223344);
    CHECK(p_read_data_long(0x800100) == 0x11223344, "long %08X", p_read_data_long(0x800100));
    CHECK(p_read_data_byte(0x800101) == 0x22, "byte");
    CHECK(p_data_from_cpu_value() == 0x22, "last value %08X", p_data_from_cpu_value());
    p_write_data_word(0x800102, 0xABCD);
    CHECK(p_read_data_word(0x800102) == 0xABCD, "word");
    p_write_data_byte(0x800100, 0x5E);
    CHECK(p_read_data_long(0x800100) == 0x5E22ABCD, "after byte write %08X", p_read_data_long(0x800100));
    CHECK(p_buss_error_value() == 0, "bus error on RAM");
    p_read_data_long(0x400000);
    CHECK(p_buss_error_value() == 1, "no bus error where nothing is");
    const uint8_t out[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CHECK(p_put_data_block(0x800200, 10, 1, out) == 1, "put_data_block");
    uint8_t in[10] = {0};
    uint8_t status[10];
    memset(status, 0xEE, sizeof status);
    CHECK(p_get_data_block(0x800201, 7, 4, in, status) == 1, "get_data_block");
    CHECK(memcmp(in, out + 1, 7) == 0 && status[0] == 0 && status[6] == 0, "block bytes");
    memset(in, 0, sizeof in);
    p_get_data_byte_block(0x800200, 10, in);
    CHECK(memcmp(in, out, 10) == 0, "byte block");

    /* Registers. */
    p_put_data_reg(3, 0xCAFEBABE);
    CHECK(p_get_data_reg(3) == 0xCAFEBABE, "D3");
    CHECK(p_get_register(3, &value) == 1 && value == 0xCAFEBABE, "get_register D3");
    CHECK(p_set_register(TAVRIN_CFZ_REG_A0 + 2, 0x00801000) == 1 && p_get_add_reg(2) == 0x00801000, "A2");
    value = 0xA5A5A5A5;
    CHECK(p_get_register(17, &value) == 0 && value == 0xA5A5A5A5, "code 17");
    CHECK(p_get_register(TAVRIN_CFZ_REG_CREG + 32, &value) == 0 && value == 0 && p_buss_error_value() == 1,
          "control register 32");
    CHECK(p_get_register(TAVRIN_CFZ_REG_XCSR, &value) == 1 && (value & 0x81) == 0x81, "XCSR %02X", value);
    CHECK(p_get_register(TAVRIN_CFZ_REG_RAW + 0xB0, &value) == 1 && value == p_data_from_cpu_value(), "raw");
    CHECK(p_set_register(TAVRIN_CFZ_REG_RAW + 0xB0, 1) == 0, "raw codes are read only");
    CHECK(p_get_register(0x40000000, &value) == 0, "reserved code");
    uint32_t regs[19];
    memset(regs, 0, sizeof regs);
    p_get_register_block(&regs[0], &regs[1], &regs[2], &regs[3], &regs[4], &regs[5], &regs[6], &regs[7], &regs[8],
                         &regs[9], &regs[10], &regs[11], &regs[12], &regs[13], &regs[14], &regs[15], &regs[16],
                         &regs[17], &regs[18]);
    CHECK(regs[5] == 0x00801000 && regs[12] == 0xCAFEBABE, "register block A2 %08X D3 %08X", regs[5], regs[12]);
    CHECK(regs[18] == p_get_ccr_value(), "register block SR");
    uint32_t multiplier = 0;
    CHECK(p_special_features(TAVRIN_CFZ_TRIM_MULTIPLIER, 0, &multiplier) == 1 && multiplier == 128, "multiplier");

    /* Files: a damaged S-record file writes nothing. */
    CHECK(p_load_srec_file(fixture(files, "damaged.s19"), 0) == 0, "damaged file loaded");
    CHECK(heard("line 2: checksum error"), "messages: %s", messages);
    CHECK(p_read_data_long(0x800600) != 0x01020304, "a damaged file wrote its good record");
    /* Files without one record are no S-record files: an empty one, NUL bytes, random bytes. */
    CHECK(p_load_srec_file(fixture(files, "empty.s19"), 0) == 0, "an empty file loaded");
    CHECK(heard("holds no data records"), "messages: %s", messages);
    CHECK(p_load_srec_file(fixture(files, "nul.s19"), 0) == 0, "NUL bytes loaded");
    CHECK(p_load_srec_file(fixture(files, "random.s19"), 0) == 0, "random bytes loaded");
    CHECK(p_load_srec_file(fixture(files, "program.s19"), 0) == 1, "program.s19 not loaded");
    CHECK(p_read_data_long(0x800000) == 0x70055280, "program %08X", p_read_data_long(0x800000));
    CHECK(p_read_data_long(0x800100) == 0x5EDEADBE, "odd record %08X", p_read_data_long(0x800100));
    CHECK(p_load_bin_file(fixture(files, "program.bin"), 0x800301) == 1, "program.bin not loaded");
    uint8_t bin[10];
    p_get_data_byte_block(0x800300, 10, bin);
    CHECK(bin[1] == 0x10 && bin[8] == 0x17, "binary %02X %02X", bin[1], bin[8]);

    /* Step, then run to the HALT. */
    p_put_pc_value(0x800000);
    p_single_step();
    CHECK(p_get_pc_value() == 0x800002, "PC after a step %08X", p_get_pc_value());
    CHECK(p_get_data_reg(0) == 5, "D0 after a step %u", p_get_data_reg(0));
    p_resume();
    /* Polled until the HALT; the bound (a minute of 5 ms rests) is only reached by a hang. */
    int halted = 0;
    for (int poll = 0; poll < 12000 && !halted; ++poll) {
        halted = p_test_for_freeze();
        if (!halted)
            pause_ms(5);
    }
    CHECK(halted, "the program did not reach its HALT");
    CHECK(p_get_data_reg(0) == 7, "D0 after the run %u", p_get_data_reg(0));
    CHECK(p_get_target_state(&state) == 1 && state == TAVRIN_CFZ_HALTED, "state %u", state);
    /* The loop runs until the host halts it. */
    p_put_pc_value(0x800010);
    p_resume();
    CHECK(p_get_target_state(&state) == 1 && state == TAVRIN_CFZ_RUNNING, "running state %u", state);
    CHECK(p_go_to_background() == 1 && p_test_for_freeze() == 1, "go_to_background");
    CHECK(p_get_pc_value() == 0x800010, "halted in the loop at %08X", p_get_pc_value());

    /* Arguments that cannot be carried out. */
    CHECK(p_get_data_block(0x800000, 0, 1, in, NULL) == 0, "zero length");
    CHECK(p_get_data_block(0x800000, 0x2000000, 1, in, NULL) == 0, "huge length");
    CHECK(p_get_data_block(0x800000, 4, 1, NULL, NULL) == 0, "null buffer");
    CHECK(p_get_data_block(0x800000, 4, 3, in, NULL) == 0, "size 3");
    CHECK(p_put_data_block(0x800000, 4, 1, NULL) == 0, "put null buffer");
    CHECK(p_get_register(0, NULL) == 0, "null value");
    CHECK(p_get_target_state(NULL) == 0, "null state");
    CHECK(p_special_features(TAVRIN_CFZ_TRIM_MULTIPLIER, 0, NULL) == 0, "null feature value");
    CHECK(p_special_features(0x40000002, 0, &value) == 0, "unknown feature");
    CHECK(p_load_srec_file(NULL, 0) == 0 && p_load_srec_file("", 0) == 0, "no file name");
    CHECK(p_load_srec_file(fixture(files, "missing.s19"), 0) == 0, "missing file");
    CHECK(p_get_data_reg(8) == 0 && p_get_data_reg(-1) == 0, "data register 8");
    CHECK(p_read_debug_module(32) == 0, "debug-module register 32");
    int32_t code = 7;
    CHECK(p_show_communication_dialog(1, 0, NULL) == 0, "null code");
    /* No question function: the dialog is cancelled. */
    CHECK(p_show_communication_dialog(1, 0, &code) == 0 && code == 0, "dialog without a host: code %d", code);
    CHECK(p_check_critical_error() == 0, "refused calls are no lost link");

    /* The settings go to the host in their fixed order. */
    write_count = 0;
    writes[0] = '\0';
    p_save_connection_information_to_ini();
    CHECK(write_count == 17, "%d settings written", write_count);
    CHECK(strncmp(writes, "STARTUP/CPUTARGETTYPE=0;", 24) == 0, "first write: %s", writes);
    CHECK(strstr(writes, "STARTUP/IO_DELAY_CNT=31;") && strstr(writes, "PORT/IP=;"), "writes: %s", writes);
    CHECK(strstr(writes, "STARTUP/trim_reference_target_newvalue=3125000;"), "writes: %s", writes);

    p_close_interface();
    CHECK(p_read_data_byte(0x800000) == 0, "a read after close_interface answered");
    /* After close_interface the host routines stay. */
    messages[0] = '\0';
    CHECK(p_open_port(TAVRIN_CFZ_USB_CABLE, 1) == 1, "open after close_interface");
    p_reset_hardware_interface();
    CHECK(heard("detected - Flash Version"), "no message after close_interface: %s", messages);
    p_close_port();
    dlclose(library);
    return failures ? 1 : 0;
}
