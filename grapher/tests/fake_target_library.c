/* A small stand-in for a ColdFire target-interface library, built three ways by the tests:
 * with every entry, without special_features, and without open_port and close_port.
 * It records the calls the grapher makes and offers USB ports set up by the test through
 * fake_setup(); a test keeps it loaded so the record survives the grapher unloading it. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static char g_log[4096];
static char g_ports[8][64];
static int g_port_count;

static void note(const char* text) {
    if (strlen(g_log) + strlen(text) + 2 < sizeof g_log) {
        strcat(g_log, text);
        strcat(g_log, ";");
    }
}

/* Test hooks: ports as "descriptor|descriptor|...", a descriptor with "FAIL" does not open. */
void fake_setup(const char* ports) {
    g_log[0] = 0;
    g_port_count = 0;
    while (ports && *ports && g_port_count < 8) {
        const char* bar = strchr(ports, '|');
        size_t n = bar ? (size_t)(bar - ports) : strlen(ports);
        if (n >= sizeof g_ports[0]) n = sizeof g_ports[0] - 1;
        memcpy(g_ports[g_port_count], ports, n);
        g_ports[g_port_count][n] = 0;
        ++g_port_count;
        ports = bar ? bar + 1 : ports + n;
    }
}
const char* fake_log(void) { return g_log; }

uint8_t reenumerate_all_port_types(void) {
    note("reenumerate");
    return 1;
}
int32_t get_enumerated_number_of_ports(int32_t type) {
    char text[40];
    snprintf(text, sizeof text, "count %d", (int)type);
    note(text);
    return type == 3 ? g_port_count : 0;
}
const char* get_port_descriptor(int32_t type, uint8_t index) {
    if (type != 3 || index < 1 || index > g_port_count) return "";
    return g_ports[index - 1];
}
#ifndef FAKE_WITHOUT_OPEN_CLOSE
uint8_t open_port(int32_t type, uint16_t index) {
    char text[40];
    snprintf(text, sizeof text, "open %d %d", (int)type, (int)index);
    note(text);
    if (type != 3 || index < 1 || index > g_port_count) return 0;
    return strstr(g_ports[index - 1], "FAIL") ? 0 : 1;
}
void close_port(void) { note("close"); }
#endif
void reset_hardware_interface(void) { note("reset"); }
#ifndef FAKE_WITHOUT_SPECIAL_FEATURES
uint8_t special_features(uint32_t selector, uint32_t* value) {
    (void)selector;
    (void)value;
    return 0;
}
#endif

/* The rest of the export set: present, never called by the grapher. */
#define FAKE_ENTRY(name) \
    void name(void) { note(#name); }
FAKE_ENTRY(set_bdm_shift_speed)
FAKE_ENTRY(get_port_descriptor_short)
FAKE_ENTRY(get_register_block)
FAKE_ENTRY(version)
FAKE_ENTRY(force_background_mode)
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
FAKE_ENTRY(check_critical_error)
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
FAKE_ENTRY(init_interface)
FAKE_ENTRY(close_interface)
FAKE_ENTRY(get_target_state)
FAKE_ENTRY(get_register)
FAKE_ENTRY(set_register)
