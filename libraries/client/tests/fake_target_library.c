/* A small stand-in for the target-interface libraries, built by the tests in several forms:
 * the ColdFire export set (complete, without special_features, without open_port and
 * close_port) and, with FAKE_HCS08, the HCS08 export set (complete, or without
 * read_bdc_frequency).
 *
 * The test sets up the ports (fake_setup) and the part behind the cable (fake_target), or a
 * program it starts gets them from FAKE_TARGET_PORTS and FAKE_TARGET_PART; the library
 * records the calls it gets (fake_log). A test keeps the library loaded itself, so
 * the part and the record survive a program unloading and loading it again.
 *
 * The part: an HCS08 flash module (FCDIV write-once, FOPT loaded from NVOPT at reset, FPROT,
 * FSTAT with CCIF and the error flags, FCMD with mass erase, blank check and byte program)
 * or a ColdFire V1 part whose forced connection offers the mass erase of a secured device.
 * Questions go where the real libraries send them: to the question function the host program
 * exports (tavrin_cfz_host_prompt, tavrin_hcs08z_host_prompt; No without one): the ColdFire
 * erase question, and the power cycle either library asks for when a part with power does
 * not enter background mode. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char g_log[8192];
static char g_ports[8][64];
static int g_port_types[8];
static int g_port_count;

/* The part. */
static int g_secure;        /* ColdFire: the secure bit */
static int g_blank;         /* the flash is blank: a blank check unsecures (ColdFire) */
static int g_silent;        /* the cable does not answer */
static int g_no_background; /* the cable answers but the part does not enter background */
static int g_erase_fails;   /* mass erase completes without erasing */
static int32_t g_bdc_hz = 8000000;
static int g_link_lost;     /* check_critical_error bit 3 pending */
static int g_open;

/* HCS08 flash module. */
static uint8_t g_nvopt = 0xFF; /* non-volatile option byte in flash */
static uint8_t g_fopt = 0xFF;
static uint8_t g_fcdiv;
static int g_fcdiv_loaded;
static uint8_t g_fstat = 0xC0;
static int g_latched;
#ifdef FAKE_HCS08
static uint8_t g_fcmd;
static uint32_t g_latch_address;
static uint8_t g_latch_data;
#endif

struct host_record {
    uint8_t (*status)(const char* text);
    void (*write_setting)(const char* section, const char* key, const char* value);
    void (*read_setting)(const char* section, const char* key, int32_t size, char* buffer);
};
static struct host_record g_host;

#ifdef FAKE_HCS08
#define FAKE_HOST_PROMPT "tavrin_hcs08z_host_prompt"
#else
#define FAKE_HOST_PROMPT "tavrin_cfz_host_prompt"
#endif
#define PROMPT_POWER_CYCLE 1
#define PROMPT_CONFIRM 2
typedef int (*host_prompt_fn)(int kind, const char* caption, const char* text);

static void note(const char* text);

/* The host's answer; 0 when it exports no question function. */
static int ask_host(int kind, const char* caption, const char* text) {
    host_prompt_fn prompt;
    *(void**)&prompt = dlsym(RTLD_DEFAULT, FAKE_HOST_PROMPT);
    return prompt ? prompt(kind, caption, text) : 0;
}

/* A part with power that does not answer: the host is asked to switch the power off and on. */
static void ask_power_cycle(void) {
    const int cycled = ask_host(PROMPT_POWER_CYCLE, "Power Cycle Dialog",
                                "The target MCU is not responding. Please turn MCU power off (Under 0.1v), turn MCU "
                                "power on, and then click OK.");
    note(cycled ? "power cycled" : "power not cycled");
}

static void note(const char* text) {
    if (strlen(g_log) + strlen(text) + 2 < sizeof g_log) {
        strcat(g_log, text);
        strcat(g_log, ";");
    }
}

static void notef(const char* format, unsigned a, unsigned b) {
    char text[64];
    snprintf(text, sizeof text, format, a, b);
    note(text);
}

static void reset_part(void) {
    /* FOPT takes the option byte at reset; the write-once clock divider is free again. */
    g_fopt = g_nvopt;
    g_fcdiv_loaded = 0;
    g_fcdiv = 0;
    g_fstat = 0xC0;
    g_latched = 0;
}

/* ---- test hooks ---- */

/* Ports as "descriptor|descriptor|...": "n:" before a descriptor gives its interface type
 * (3 when absent); a descriptor with "FAIL" does not open. Clears the record. */
void fake_setup(const char* ports) {
    g_log[0] = 0;
    g_port_count = 0;
    while (ports && *ports && g_port_count < 8) {
        const char* bar = strchr(ports, '|');
        size_t n = bar ? (size_t)(bar - ports) : strlen(ports);
        int type = 3;
        if (n >= 2 && ports[0] >= '1' && ports[0] <= '9' && ports[1] == ':') {
            type = ports[0] - '0';
            ports += 2;
            n -= 2;
        }
        if (n >= sizeof g_ports[0]) n = sizeof g_ports[0] - 1;
        memcpy(g_ports[g_port_count], ports, n);
        g_ports[g_port_count][n] = 0;
        g_port_types[g_port_count] = type;
        ++g_port_count;
        ports += n;
        if (*ports == '|') ++ports;
    }
}

/* The part as blank-separated words: "secure", "unsecure", "blank", "silent",
 * "no-background", "erase-fails", "bdc=<Hz>". Resets the part. */
void fake_target(const char* spec) {
    g_secure = 0;
    g_blank = 0;
    g_silent = 0;
    g_no_background = 0;
    g_erase_fails = 0;
    g_bdc_hz = 8000000;
    g_link_lost = 0;
    g_nvopt = 0xFE;
    memset(&g_host, 0, sizeof g_host);
    if (strstr(spec, "unsecure") == NULL && strstr(spec, "secure") != NULL) {
        g_secure = 1;
        g_nvopt = 0xFC; /* SEC bits 00: secured; only an erase brings bit 0 back */
    }
    if (strstr(spec, "blank")) g_blank = 1;
    if (strstr(spec, "silent")) g_silent = 1;
    if (strstr(spec, "no-background")) g_no_background = 1;
    if (strstr(spec, "erase-fails")) g_erase_fails = 1;
    const char* bdc = strstr(spec, "bdc=");
    if (bdc) g_bdc_hz = (int32_t)strtol(bdc + 4, NULL, 10);
    reset_part();
}

/* A program started by a test sets the library up through its environment. */
__attribute__((constructor)) static void fake_setup_from_environment(void) {
    const char* ports = getenv("FAKE_TARGET_PORTS");
    const char* target = getenv("FAKE_TARGET_PART");
    if (ports) fake_setup(ports);
    fake_target(target ? target : "unsecure");
}

const char* fake_log(void) { return g_log; }
/* The part's security as it stands: 1 secured. */
int fake_secured(void) {
#ifdef FAKE_HCS08
    return (g_nvopt & 3) != 2;
#else
    return g_secure;
#endif
}
uint8_t fake_fcdiv(void) { return g_fcdiv; }

/* ---- ports ---- */

static int port_slot(int32_t type, int index) {
    int seen = 0;
    for (int i = 0; i < g_port_count; ++i)
        if (g_port_types[i] == type && ++seen == index) return i;
    return -1;
}

uint8_t reenumerate_all_port_types(void) {
    note("reenumerate");
    return 1;
}
int32_t get_enumerated_number_of_ports(int32_t type) {
    int n = 0;
    notef("count %u", (unsigned)type, 0);
    for (int i = 0; i < g_port_count; ++i) n += g_port_types[i] == type;
    return n;
}
const char* get_port_descriptor(int32_t type, uint8_t index) {
    const int slot = port_slot(type, index);
    return slot < 0 ? "" : g_ports[slot];
}
#ifndef FAKE_WITHOUT_OPEN_CLOSE
uint8_t open_port(int32_t type, uint16_t index) {
    const int slot = port_slot(type, index);
    notef("open %u %u", (unsigned)type, index);
    g_open = slot >= 0 && strstr(g_ports[slot], "FAIL") == NULL;
    return (uint8_t)g_open;
}
void close_port(void) {
    note("close");
    g_open = 0;
}
#endif

#ifdef FAKE_HCS08
/* ---- the HCS08 export set ---- */

const char* version(void) { return "HCS08 BDM Interface Libraries Version 1.22 (fake)"; }
void reset_cable(void) { note("reset_cable"); }
uint8_t force_background_mode(void) {
    note("force_background_mode");
    if (!g_open || g_silent) return 0;
    if (g_no_background) {
        ask_power_cycle();
        return 0;
    }
    reset_part();
    return 1;
}
#ifndef FAKE_WITHOUT_BDC_FREQUENCY
int32_t read_bdc_frequency(void) {
    note("read_bdc_frequency");
    return g_open && !g_silent ? g_bdc_hz : 0;
}
#endif

static void run_command(void) {
    if (!g_latched || !g_fcdiv_loaded) {
        g_fstat |= 0x10; /* FACCERR */
        note("access error");
        return;
    }
    switch (g_fcmd) {
    case 0x41:
        note("mass erase");
        if (!g_erase_fails) {
            g_nvopt = 0xFF;
            g_blank = 1;
        }
        break;
    case 0x05: note(g_blank ? "blank check: blank" : "blank check: not blank"); break;
    case 0x20:
        notef("program %04X %02X", g_latch_address, g_latch_data);
        if (g_latch_address == 0xFFBF) g_nvopt &= g_latch_data; /* programming only clears bits */
        break;
    default: g_fstat |= 0x10; break;
    }
    g_latched = 0;
}

uint8_t read_data_byte(uint32_t address) {
    if (!g_open || g_silent) return 0;
    switch (address) {
    case 0x1820: return (uint8_t)(g_fcdiv | (g_fcdiv_loaded ? 0x80 : 0));
    case 0x1821: return g_fopt;
    case 0x1825: return g_fstat;
    case 0x1826: return g_fcmd;
    case 0xFFBF: return g_nvopt;
    default: return 0xFF;
    }
}

void write_data_byte(uint32_t address, uint16_t value) {
    const uint8_t v = (uint8_t)value;
    if (!g_open || g_silent) return;
    switch (address) {
    case 0x1820:
        if (!g_fcdiv_loaded) {
            g_fcdiv = v & 0x7F;
            g_fcdiv_loaded = 1;
            notef("fcdiv %02X", g_fcdiv, 0);
        }
        return;
    case 0x1824: return;
    case 0x1825:
        g_fstat &= (uint8_t)~(v & 0x30); /* writing 1 clears the error flags */
        if (v & 0x80) run_command();
        return;
    case 0x1826: g_fcmd = v; return;
    default:
        if (address >= 0x8000 && address <= 0xFFFF) {
            g_latched = 1;
            g_latch_address = address;
            g_latch_data = v;
        }
        return;
    }
}

#define FAKE_ENTRY(name) \
    void name(void) { note(#name); }
FAKE_ENTRY(check_cable_error)
FAKE_ENTRY(data_from_cpu_value)
FAKE_ENTRY(put_cpu_values)
FAKE_ENTRY(get_cpu_values)
FAKE_ENTRY(load_bin_file)
FAKE_ENTRY(load_srec_file)
FAKE_ENTRY(test_for_freeze)
FAKE_ENTRY(go_to_background)
FAKE_ENTRY(resume)
FAKE_ENTRY(single_step)
FAKE_ENTRY(read_data_long)
FAKE_ENTRY(read_data_word)
FAKE_ENTRY(write_data_long)
FAKE_ENTRY(write_data_word)
FAKE_ENTRY(get_dll_version)
FAKE_ENTRY(get_cable_version)
FAKE_ENTRY(read_breakpoint)
FAKE_ENTRY(write_breakpoint)
FAKE_ENTRY(do_sync_and_set_io_delay_cnt)
FAKE_ENTRY(read_voltage)
FAKE_ENTRY(set_protocol_options)
FAKE_ENTRY(put_data_byte_block)
FAKE_ENTRY(get_data_byte_block)
FAKE_ENTRY(set_vortrapromax_power_options_during_reset)
FAKE_ENTRY(vortrapromax_turn_power_off)
FAKE_ENTRY(vortrapromax_turn_power_on)
FAKE_ENTRY(drive_bgnd_low)
FAKE_ENTRY(drive_bgnd_tristate)
FAKE_ENTRY(query_number_of_parallel_ports)
FAKE_ENTRY(query_number_of_usb_devices)
FAKE_ENTRY(get_usb_port_device_serial_number)
FAKE_ENTRY(init_port)
FAKE_ENTRY(init_port_usb)
FAKE_ENTRY(check_revB_cable_or_later)

#else
/* ---- the ColdFire export set ---- */

static uint8_t host_status(const char* text) {
    return g_host.status ? g_host.status(text) : 0;
}

const char* version(void) { return "ColdFire Interface Libraries Version 1.01 (fake)"; }
uint8_t init_interface(const struct host_record* record) {
    note("init_interface");
    if (record) g_host = *record;
    else memset(&g_host, 0, sizeof g_host);
    return 1;
}
void reset_hardware_interface(void) {
    note("reset");
    if (g_silent) g_link_lost = 1;
    else host_status("UVNK Interface detected - Flash Version 4.08\n");
}
uint8_t check_critical_error(void) {
    const uint8_t bits = g_link_lost ? 8 : 0;
    g_link_lost = 0;
    return bits;
}
uint8_t force_background_mode(void) {
    note("force_background_mode");
    if (!g_open || g_silent) return 0;
    if (g_no_background) {
        ask_power_cycle();
        return 0;
    }
    if (g_secure && g_blank) g_secure = 0; /* a blank device leaves the secure state at the blank check */
    if (g_secure) {
        host_status("UDevice is Secure.\n");
        note("question");
        if (!ask_host(PROMPT_CONFIRM, "VNK MCF51xx Connection Manager - v1.01", "Device is secure. Erase?")) return 0;
        host_status("U\n");
        host_status("UDevice is secured. Erasing ...\n");
        note("mass erase");
        if (!g_erase_fails) g_secure = 0;
    }
    return g_secure ? 0 : 1;
}
#ifndef FAKE_WITHOUT_SPECIAL_FEATURES
uint8_t special_features(uint32_t selector, uint32_t* value) {
    (void)selector;
    (void)value;
    return 0;
}
#endif

/* The rest of the export set: present, never called by the programs. */
#define FAKE_ENTRY(name) \
    void name(void) { note(#name); }
FAKE_ENTRY(set_bdm_shift_speed)
FAKE_ENTRY(get_port_descriptor_short)
FAKE_ENTRY(get_register_block)
FAKE_ENTRY(test_for_freeze)
FAKE_ENTRY(go_to_background)
FAKE_ENTRY(resume)
FAKE_ENTRY(single_step)
FAKE_ENTRY(read_data_long)
FAKE_ENTRY(read_data_word)
FAKE_ENTRY(read_data_byte)
FAKE_ENTRY(write_data_long)
FAKE_ENTRY(write_data_word)
FAKE_ENTRY(write_data_byte)
FAKE_ENTRY(get_control)
FAKE_ENTRY(get_dll_version)
FAKE_ENTRY(put_control)
FAKE_ENTRY(put_data_reg)
FAKE_ENTRY(put_add_reg)
FAKE_ENTRY(put_pc_value)
FAKE_ENTRY(get_pc_value)
FAKE_ENTRY(put_ccr_value)
FAKE_ENTRY(get_ccr_value)
FAKE_ENTRY(get_data_reg)
FAKE_ENTRY(get_add_reg)
FAKE_ENTRY(data_from_cpu_value)
FAKE_ENTRY(load_bin_file)
FAKE_ENTRY(load_srec_file)
FAKE_ENTRY(buss_error_value)
FAKE_ENTRY(set_io_delay_cnt_value)
FAKE_ENTRY(check_io_delay_cnt_value)
FAKE_ENTRY(write_debug_module)
FAKE_ENTRY(read_debug_module)
FAKE_ENTRY(put_vbr_value)
FAKE_ENTRY(get_vbr_value)
FAKE_ENTRY(put_data_byte_block)
FAKE_ENTRY(open_debug_file)
FAKE_ENTRY(close_debug_file)
FAKE_ENTRY(get_data_block)
FAKE_ENTRY(put_data_block)
FAKE_ENTRY(save_connection_information_to_ini)
FAKE_ENTRY(load_connection_information_from_ini)
FAKE_ENTRY(show_communication_dialog)
FAKE_ENTRY(close_interface)
FAKE_ENTRY(get_target_state)
FAKE_ENTRY(get_register)
FAKE_ENTRY(set_register)
#endif
