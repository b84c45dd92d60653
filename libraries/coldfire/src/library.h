#pragma once
// What the exports share: the one ColdFire V1 layer in its library build (a failed transfer
// fails the export that runs, no windows), the cable stack and its port list, the host's
// routines, the connection settings, the trace file, and the values the exports that run
// without the library lock read. One instance per process, created on the first call.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/timer.h"
#include "base/trace.h"
#include "connection_settings.h"
#include "host_routines.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "probe/algorithm/byte_stream_writer.h"
#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cfv1_probe.h"
#include "probe/interface/cable_stack.h"
#include "probe/interface/user_prompt.h"

namespace varnok::sim::coldfire {
class ColdFireSimulator;
}

namespace varnok::tavrin_cfz {

// An export's arguments cannot be carried out; nothing was sent.
class ArgumentRefused : public std::runtime_error {
public:
    explicit ArgumentRefused(const std::string& why) : std::runtime_error(why) {}
};

// A target call while no cable or programmer is open.
class NoInterface : public std::runtime_error {
public:
    NoInterface() : std::runtime_error("No interface is open.") {}
};

struct LibraryOptions {
    Clock* clock = nullptr;  // null: the system clock
    // Where "unitlib.ini" is kept without a host read routine; empty: the host program's
    // folder.
    std::filesystem::path settings_folder;
    // Where registry.ini is kept (COM port names, Ethernet programmers); nothing: nowhere.
    std::optional<std::filesystem::path> config_dir;
};

class CfzLibrary final : private coldfire::Cfv1Host,
                         private coldfire::CableMessages,
                         private UserPrompt,
                         private algorithm::ByteStreamMemory {
public:
    static constexpr std::uint16_t kDllVersion = 101;
    static constexpr std::string_view kVersionText =
        "ColdFire Interface Libraries Version 1.01 (https://www.varnok.example/)";
    static constexpr std::string_view kDialogCaption = "VNK MCF51xx Connection Manager - v1.01";
    static constexpr std::string_view kSelectInterfaceText =
        "Please select connection interface, port, and settings in order to connect to target.";
    // Serial ports counted from COM1 on.
    static constexpr int kMaxSerialPorts = 29;

    // The simulator (may be null: real interfaces) serves the cable stack's devices.
    explicit CfzLibrary(LibraryOptions options, std::unique_ptr<sim::coldfire::ColdFireSimulator> simulator = nullptr,
                        std::string startup_problem = {});
    ~CfzLibrary() override;
    CfzLibrary(const CfzLibrary&) = delete;
    CfzLibrary& operator=(const CfzLibrary&) = delete;

    // With VARNOK_SIMULATOR naming a ColdFire simulator, on that simulator; naming anything
    // else, on a simulator without interfaces (never on real cables the caller did not mean).
    static std::unique_ptr<CfzLibrary> from_environment();

    // ---- the frame ----
    bool initialised() const { return initialised_.load(); }
    // `library_first_call_init`: marks the library initialised first, then loads the
    // connection settings; a failure inside is swallowed.
    void first_call_init();
    // Copies what the unlocked exports read; the locked frames call it on their way out.
    void publish();
    // A failure ended an export: a lost link is remembered for check_critical_error.
    void note_failure(std::exception_ptr failure);

    // ---- host routines, settings, trace ----
    const HostRoutines& host() const { return host_; }
    // `init_interface`: a record replaces the host routines, null keeps them; the settings
    // are loaded again.
    void init_interface(const tavrin_cfz_host_routines* record);
    // `show_interface_message`.
    void show_interface_message(std::string_view text) { host_.host_message(text); }
    void load_settings();
    void save_settings();
    CfConnectionSettings& settings() { return settings_; }
    std::filesystem::path settings_file() const;
    void open_debug_file(std::string_view path);
    void close_debug_file();
    TraceFile& trace() { return trace_; }
    void close_interface();

    // ---- ports ----
    void ensure_port_enumeration();
    bool reenumerate();
    std::int32_t port_count(std::int32_t type);
    // The port number of a type (1 to 6) and index; 0 for none.
    static PortNumber port_number(std::int32_t type, int index);
    std::string port_description_text(PortNumber port);
    std::string port_line(PortNumber port);
    bool open_port(std::int32_t type, std::uint16_t index);
    // `cfv1_init_port`: link state reset, the port opened, error bits cleared.
    void init_port(PortNumber port);
    void close_port();
    std::int32_t query_parallel_ports();
    std::int32_t query_pci_ports();
    void reset_hardware_interface();
    void set_local_ip(std::string_view address);
    void set_pci_card_speed(std::int32_t speed);
    void set_io_delay_cnt(std::uint16_t divider);
    std::uint16_t io_delay_cnt() const { return io_delay_cnt_.load(); }

    // ---- the target ----
    // The target (memory, registers, run control, the debug module), when a cable or
    // programmer is open and its link is good; else NoInterface or a lost link. The table's
    // ColdFire extension, for its few additions beyond the table.
    coldfire::ColdFireOperations& target();
    // The V1 layer's own calls whatever is open: the cable-level calls (clock, BDM enable, the
    // background-debug status registers, power, trim) and the calls that bring the link up.
    coldfire::Cfv1Extension& layer() { return v1_; }
    // Image files go through this writer into target memory.
    algorithm::ByteStreamWriter& image_writer() { return image_writer_; }
    coldfire::CableLayer& cable() { return cable_; }
    // Throws when the link went down during the export (its result would be made up).
    void require_link_up() const;
    bool link_up() const;
    bool cable_or_programmer_open() const { return cable_.attached(); }

    bool force_background_mode();
    bool go_to_background();
    std::uint32_t get_target_state();
    bool trim_clock(std::uint32_t& value);
    // `show_communication_dialog`: the code is 0 (cancelled), 1 (not connected) or 2.
    bool show_communication_dialog(bool force, std::int32_t& code);

    // ---- values the unlocked exports read ----
    std::uint8_t take_error_bits();
    bool bus_error_value() const { return published_bus_error_.load(); }
    std::uint32_t data_from_cpu_value() const { return published_last_value_.load(); }
    std::uint16_t cable_version() const { return published_cable_version_.load(); }

private:
    // Cfv1Host: the layer's messages and questions.
    void status_line(std::string_view text) override { show_interface_message(text); }
    void status_text(std::string_view text) override { show_interface_message(text); }
    bool ask_yes_no(std::string_view question) override;
    bool power_cycle() override;
    // CableMessages
    // (status_line above serves both.)
    // UserPrompt: the programmer link's questions and notices.
    bool confirm(std::string_view caption, std::string_view text) override;
    void inform(std::string_view caption, std::string_view text) override;
    // ByteStreamMemory: the image writer's accesses through the target table.
    std::uint16_t read_word(std::uint32_t address) override;
    void write_word(std::uint32_t address, std::uint16_t value, bool next) override;
    void write_long(std::uint32_t address, std::uint32_t value, bool next) override;

    void build_cable_stack();
    void attach_open_port();
    void detach();
    void apply_settings();
    // The pattern written to a register and read back, the register restored after.
    bool register_test(unsigned number);
    // All registers read (the connection's last step).
    void read_all_registers();
    bool a0_test();
    bool d0_test();
    bool silent_connect();
    std::int32_t dialog_connect_loop();
    bool dialog_retry_connect();
    bool dialog_connect();

    LibraryOptions options_;
    // Declared first: it outlives everything that talks through its devices.
    std::unique_ptr<sim::coldfire::ColdFireSimulator> simulator_;
    DeviceProviders devices_;
    Clock& clock_;
    std::string startup_problem_;
    HostRoutines host_;
    HiresTimer timer_;
    TraceFile trace_;
    UdpLinkSettings udp_;
    std::unique_ptr<CableStack> cables_;
    coldfire::FailExportOnLinkDown policy_;
    coldfire::CableLayer cable_;
    coldfire::Cfv1Probe layer_;
    coldfire::ColdFireOperations& operations_ = layer_.target();
    coldfire::Cfv1Extension& v1_ = layer_.extension();
    algorithm::ByteStreamWriter image_writer_{*this};
    CfConnectionSettings settings_;

    std::atomic<bool> initialised_{false};
    bool serial_counted_ = false;
    int serial_count_ = 0;

    std::atomic<std::uint16_t> io_delay_cnt_{0};
    std::atomic<std::uint8_t> error_bits_{0};
    std::atomic<bool> published_link_lost_{false};
    std::atomic<bool> published_bus_error_{false};
    std::atomic<std::uint32_t> published_last_value_{0};
    std::atomic<std::uint16_t> published_cable_version_{0};
};

// The process's library: made from the environment on the first call and kept until the
// library is unloaded. Puts another in its place and returns the one before (tests).
std::unique_ptr<CfzLibrary> replace_library(std::unique_ptr<CfzLibrary> next);

} // namespace varnok::tavrin_cfz
