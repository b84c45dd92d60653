/*
 * Drives one ColdFire V1 target over whichever cable or programmer port is open, on behalf of a
 * host program. Settings pick a port, the cable stack opens it, and its link is attached to the
 * cable layer; target calls then pass through that layer, and they fail while nothing is attached.
 * The link belongs to the cable stack, so it must be detached before a scan, a port close or a
 * rebuild takes it away. Failures travel as exceptions, and a lost link is also kept as an error
 * bit until the host collects it. Questions and messages go to the host's own routines.
 */
#include "library.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "libraries/common/host_hook.h"
#include "platform/paths.h"
#include "probe/interface/connection_dialog_model.h"
#include "probe/interface/power_prompt.h"
#include "settings_store.h"
#include "sim/select/simulator_select.h"

namespace varnok::tavrin_cfz {

namespace {

using coldfire::CableLinkLost;

// Written to a register and compared after reading back; the four bytes all differ, so swapped or
// repeated bytes show up as a mismatch.
constexpr std::uint32_t kTestPattern = 0x12345678;

// Asks the host's question function; `fallback` (the safe answer) when it has none.
int ask_host(int kind, std::string_view caption, std::string_view text, int fallback) {
    // Looked up on every call, so nothing is remembered between questions. Callers here pass 0 as
    // the fallback, which they read as "no" or "cancelled".
    const auto hook = libraries::find_host_hook<tavrin_cfz_host_prompt_fn>("tavrin_cfz_host_prompt");
    if (!hook)
        return fallback;
    // A string_view need not end in a null byte, but the hook takes C strings. The copies live
    // until the hook returns.
    const std::string c(caption), t(text);
    return hook(kind, c.c_str(), t.c_str());
}

// The exception type matters: note_failure recognises it and sets the link-lost bit, while other
// failures leave the bits alone.
[[noreturn]] void link_lost() { throw CableLinkLost("Lost contact with the interface."); }

} // namespace

// Members are built in the order the class declares them, and later ones hold references to
// earlier ones: clock_ feeds timer_, timer_ and policy_ feed cable_, and cable_ feeds layer_.
// Moving a declaration in the header can leave one of them using an object not yet built.
CfzLibrary::CfzLibrary(LibraryOptions options, std::unique_ptr<sim::coldfire::ColdFireSimulator> simulator,
                       std::string startup_problem)
    : options_(std::move(options)),
      simulator_(std::move(simulator)),
      clock_(options_.clock ? *options_.clock : system_clock()),
      startup_problem_(std::move(startup_problem)),
      timer_(clock_),
      cable_(timer_, policy_, *this),
      layer_(cable_, coldfire::Cfv1Options::library(), *this, &trace_) {
    // Must come before build_cable_stack, which copies devices_ into the stack's options. Without
    // a simulator the providers keep their defaults.
    if (simulator_) {
        devices_.port_io = &simulator_->ports();
        devices_.ftdi = &simulator_->ftdi();
        devices_.usb_bulk = &simulator_->usb_bulk();
        devices_.serial = &simulator_->serial();
        devices_.udp = &simulator_->udp();
    }
    // Loaded: nothing open, so every target call fails until a port opens.
    build_cable_stack();
    // Pushes the default settings into the V1 layer and the cable power, so both hold defined
    // values before any settings are loaded.
    apply_settings();
}

// Detaches first, because cable_ still points at a link owned by cables_. An exception leaving a
// destructor would end the host process, so both blocks swallow them.
CfzLibrary::~CfzLibrary() {
    try {
        detach();
        cables_.reset();
    } catch (...) {
        // The library is being unloaded: nobody is left to tell.
    }
    // A block of its own, so the trace is closed even when taking down the cables threw.
    try {
        if (trace_.is_open())
            trace_.close();
    } catch (...) {
    }
}

// Three outcomes: a ColdFire simulator was made and is used; neither a simulator nor a problem
// came back, so the null simulator means real interfaces; or there is a problem, and a substitute
// simulator is built so that real cables are not touched.
std::unique_ptr<CfzLibrary> CfzLibrary::from_environment() {
    LibraryOptions options;
    options.config_dir = AppPaths::from_environment().config_dir();
    std::string problem;
    auto simulator = sim::coldfire_simulator_from_environment(system_clock(), &problem);
    if (!simulator && !problem.empty()) {
        auto bench = sim::coldfire::coldfire_defaults(sim::cable::SimulatorFamily::cfv1);
        if (const auto hcs08 = sim::hcs08_simulator_config_from_environment()) {
            // A simulated HCS08 board: its cables are there for this library as well (a host
            // that loads both libraries lists the ports through this one), with no ColdFire
            // part behind them.
            bench.interfaces = hcs08->interfaces;
            bench.usb_cable.device_name = hcs08->usb_description;
            bench.usb_serial = hcs08->usb_serial;
            bench.powered = false;
            // The HCS08 setup explains the failed ColdFire request, so there is nothing left to
            // report. In the other branch the text is kept and shown by init_interface.
            problem.clear();
        } else {
            bench.interfaces = {.usb = false, .usb_hs = false, .parallel = false, .serial_programmer = false,
                                .udp_programmer = false, .usb_programmer = false};
        }
        simulator = std::make_unique<sim::coldfire::ColdFireSimulator>(bench, system_clock());
    }
    return std::make_unique<CfzLibrary>(std::move(options), std::move(simulator), std::move(problem));
}

// ---------------------------------------------------------------- frame

void CfzLibrary::first_call_init() {
    // Not tried again when it fails: later calls go on with what was made.
    initialised_ = true;
    try {
        load_settings();
    } catch (...) {
    }
}

// Each value is its own atomic, so a reader without the lock may see some values from this call
// and others from the one before. With nothing open the link counts as not lost.
void CfzLibrary::publish() {
    published_link_lost_ = cable_or_programmer_open() && !cable_.link_good();
    published_bus_error_ = v1_.bus_error();
    published_last_value_ = v1_.last_value();
    const coldfire::CableVersion& v = cable_.version();
    // Packs the version into one number: major 1, minor 5 gives 105. A minor of 100 or more would
    // run into the major part.
    published_cable_version_ = static_cast<std::uint16_t>(v.major * 100 + v.minor);
}

void CfzLibrary::note_failure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CableLinkLost&) {
        error_bits_ |= TAVRIN_CFZ_LINK_LOST;
    } catch (...) {
    }
}

// Reading clears the stored bits in one atomic step, so a bit set at the same moment is either
// returned now or kept for the next call. The link-lost flag from publish is added on top and is
// not cleared here: the bit comes back on each call until a later publish finds the link good or
// nothing open.
std::uint8_t CfzLibrary::take_error_bits() {
    std::uint8_t bits = error_bits_.exchange(0);
    if (published_link_lost_)
        bits |= TAVRIN_CFZ_LINK_LOST;
    return bits;
}

// ---------------------------------------------------------------- host, settings, trace

void CfzLibrary::init_interface(const tavrin_cfz_host_routines* record) {
    if (record)
        host_.set(*record);
    // Checked after the new record is in place, since the message needs the host's status routine.
    // Until a host supplies one, the text is kept; once shown, it is dropped.
    if (!startup_problem_.empty() && host_.record().status) {
        show_interface_message(startup_problem_);
        startup_problem_.clear();
    }
    load_settings();
}

std::filesystem::path CfzLibrary::settings_file() const {
    const auto folder = options_.settings_folder.empty() ? host_program_folder() : options_.settings_folder;
    return folder / kSettingsFileName;
}

void CfzLibrary::load_settings() {
    RoutedSettings store(host_, settings_file());
    // set_io_delay_cnt changes only the atomic, so settings_ is brought up to date before the
    // load. apply_settings then copies whatever the load left there back into the atomic.
    settings_.io_delay_cnt = io_delay_cnt_;
    cf_load_connection_settings(store, settings_, &cables_->ports());
    // An Ethernet address entered in the port list scans the interfaces, which closes the
    // open port.
    if (!cables_->ports().port_open())
        detach();
    apply_settings();
}

void CfzLibrary::save_settings() {
    settings_.io_delay_cnt = io_delay_cnt_;
    RoutedSettings store(host_, settings_file());
    cf_save_connection_settings(store, settings_);
}

// Settings are plain ints that may hold anything, so each is limited before it is narrowed. A
// reset delay of -1 cast directly to 32 unsigned bits would become 4294967295 ms; here it becomes
// 0. An I/O delay of 70000 becomes 65535, and a voltage code of 300 becomes 255.
void CfzLibrary::apply_settings() {
    io_delay_cnt_ = static_cast<std::uint16_t>(std::clamp(settings_.io_delay_cnt, 0, 0xFFFF));
    v1_.set_reset_delay_ms(static_cast<std::uint32_t>(std::max(settings_.reset_delay, 0)));
    v1_.set_trim_reference(settings_.trim_reference_hz, settings_.trim_override);
    v1_.set_erase_allowed(settings_.erase_allowed);
    coldfire::CablePower& power = cable_.power();
    power.use_relays = settings_.use_relays != 0;
    power.power_off_on_exit = settings_.power_off_on_exit != 0;
    power.voltage_code = static_cast<std::uint8_t>(std::clamp(settings_.current_voltage, 0, 255));
    power.power_down_delay_ms = static_cast<std::uint32_t>(std::max(settings_.power_down_delay, 0));
    power.power_up_delay_ms = static_cast<std::uint32_t>(std::max(settings_.power_up_delay, 0));
}

void CfzLibrary::open_debug_file(std::string_view path) {
    const auto where = resolve_output_path(path);
    // A path that cannot be created leaves tracing off.
    if (!where || !trace_.open(*where)) {
        // When the path could not be resolved, open was not tried and an earlier trace may still
        // be running; it is ended here too.
        if (trace_.is_open())
            trace_.close();
        show_interface_message("Cannot create the trace file " + std::string(path) + ".");
    }
}

void CfzLibrary::close_debug_file() {
    if (!trace_.is_open())
        return;
    trace_.line("");
    trace_.line("Closing File.");
    trace_.line("");
    // The result of close decides whether the host is told that the file could not be written.
    if (!trace_.close())
        show_interface_message("The trace file " + trace_.path().string() + " could not be written.");
}

// The order counts: the power-off needs a working link, so it runs before the port closes, and the
// trace stays open until both are done.
void CfzLibrary::close_interface() {
    try {
        if (link_up())
            v1_.cfv1_power_off_on_exit();
    } catch (...) {
        // The port closes all the same.
    }
    close_port();
    close_debug_file();
}

// ---------------------------------------------------------------- ports

void CfzLibrary::build_cable_stack() {
    // The old stack is detached and destroyed before the new one is made, so the two do not hold
    // the same port at once. Any open port is lost, and the caller must open it again.
    detach();
    cables_.reset();
    CableStackOptions o;
    o.clock = &clock_;
    o.devices = devices_;
    o.config_dir = options_.config_dir;
    o.status = [this](std::string_view line) { show_interface_message(line); };
    o.udp = udp_;
    o.prompt = this;
    cables_ = std::make_unique<CableStack>(std::move(o));
    // The count came from the old stack's port list, so it has to be taken again.
    serial_counted_ = false;
}

void CfzLibrary::detach() {
    cable_.detach();
}

void CfzLibrary::attach_open_port() {
    detach();
    PortList& ports = cables_->ports();
    if (!ports.port_open())
        return;
    // Parallel ports and the PCI card carry no ColdFire V1 link: the layer stays detached.
    cable_.attach(cables_->link_for_open_port());
}

// Two results are cached separately: the port list's own scan and the serial count kept here.
// Either can be stale without the other.
void CfzLibrary::ensure_port_enumeration() {
    PortList& ports = cables_->ports();
    if (!ports.scanned()) {
        // The scan closes the open port.
        detach();
        ports.scan_interfaces();
    }
    if (!serial_counted_) {
        int n = 0;
        // Counts an unbroken run from COM1 and stops at the first gap: with COM1, COM2 and COM4
        // present the result is 2.
        while (n < kMaxSerialPorts && ports.serial_present(n + 1))
            ++n;
        serial_count_ = n;
        serial_counted_ = true;
    }
}

// Drops both cached results and rebuilds them at once, which closes an open port.
bool CfzLibrary::reenumerate() {
    cables_->ports().mark_unscanned();
    serial_counted_ = false;
    ensure_port_enumeration();
    return true;
}

std::int32_t CfzLibrary::port_count(std::int32_t type) {
    ensure_port_enumeration();
    const CableKind* kind = cable_kind_of_library_type(type);
    if (!kind) return 0;
    // Kinds counted from the first report the unbroken serial run; the others report how many
    // ports are present. An unknown type has already returned 0.
    return kind->library_count == LibraryCount::from_the_first ? serial_count_ : cables_->ports().present_count(*kind);
}

PortNumber CfzLibrary::port_number(std::int32_t type, int index) { return port_number_for(type, index); }

std::string CfzLibrary::port_description_text(PortNumber port) {
    return cables_->ports().port_description_text(port);
}

std::string CfzLibrary::port_line(PortNumber port) {
    PortList& ports = cables_->ports();
    return ports.port_text(port, ports.port_address(port));
}

void CfzLibrary::init_port(PortNumber port) {
    cable_.cable_reset_link_state();
    detach();
    // Another port, or the same one opened afresh (a cable plugged in again).
    cables_->close_port();
    CableLink link;
    // The remembered port changes only when the open succeeds, so a failed attempt leaves the
    // earlier choice for the next connection.
    if (cables_->open_port_number(port, link))
        settings_.port = port;
    // Runs after a failed open as well: it then finds no open port and leaves the layer detached,
    // so target calls throw NoInterface.
    attach_open_port();
    error_bits_ = 0;
}

bool CfzLibrary::open_port(std::int32_t type, std::uint16_t index) {
    ensure_port_enumeration();
    const PortNumber port = port_number(type, index);
    // No such port: whatever was open is closed too, so a failed open does not leave the host
    // talking to the previous target.
    if (port == 0) {
        close_port();
        return false;
    }
    init_port(port);
    const PortList& ports = cables_->ports();
    const bool open = ports.port_open() && ports.open_port() == port;
    // For the USB cable an open port is not enough; the cable must also report error status 0.
    if (type == TAVRIN_CFZ_USB_CABLE)
        return open && cables_->usb().cable_error_status() == 0;
    return open;
}

void CfzLibrary::close_port() {
    detach();
    cables_->close_port();
}

// Marking the list unscanned forces a fresh scan, which closes the open port; hence the detach
// first.
std::int32_t CfzLibrary::query_parallel_ports() {
    detach();
    cables_->ports().mark_unscanned();
    cables_->ports().scan_interfaces();
    return cables_->ports().parallel_count();
}

std::int32_t CfzLibrary::query_pci_ports() {
    detach();
    cables_->ports().mark_unscanned();
    cables_->ports().scan_interfaces();
    return cables_->ports().pci_count();
}

void CfzLibrary::reset_hardware_interface() {
    v1_.security_stale();
    cable_.cable_detect_interface();
}

void CfzLibrary::set_local_ip(std::string_view address) {
    const std::string text(address);
    in_addr parsed{};
    // inet_pton returns 1 only for a valid dotted IPv4 address. The check comes before any change,
    // so a refused address leaves the open port and the stack as they were.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        throw ArgumentRefused("\"" + text + "\" is not an IP address.");
    // The same address again must not rebuild the stack, as that would close the open port.
    if (udp_.local_address == text)
        return;
    // The Ethernet link binds its socket when it is made: a new one binds to the address.
    udp_.local_address = text;
    build_cable_stack();
}

void CfzLibrary::set_pci_card_speed(std::int32_t speed) {
    cables_->ports().set_pci_card_speed(0, static_cast<std::uint16_t>(std::clamp(speed, 0, 0xFFFF)));
}

// settings_ is not touched; it takes the value over at the next load or save.
void CfzLibrary::set_io_delay_cnt(std::uint16_t divider) { io_delay_cnt_ = divider; }

// ---------------------------------------------------------------- target

bool CfzLibrary::link_up() const { return cable_or_programmer_open() && cable_.link_good(); }

void CfzLibrary::require_link_up() const {
    if (!cable_or_programmer_open())
        throw NoInterface();
    if (!cable_.link_good())
        link_lost();
}

// The link is checked only on entry. A caller whose result depends on the link lasting through the
// transfer checks again afterwards, as go_to_background does.
coldfire::ColdFireOperations& CfzLibrary::target() {
    require_link_up();
    return operations_;
}

// The saved value goes back before the comparison, so it is restored on a mismatch too. A match
// counts only if the link is still up at the end.
bool CfzLibrary::register_test(unsigned number) {
    const std::uint32_t saved = operations_.read_register(number).value_or(0);
    operations_.write_register(number, kTestPattern);
    const std::uint32_t read = operations_.read_register(number).value_or(0);
    operations_.write_register(number, saved);
    return read == kTestPattern && link_up();
}

bool CfzLibrary::a0_test() { return register_test(coldfire::cf_register::kA0); }

bool CfzLibrary::d0_test() { return register_test(coldfire::cf_register::kD0); }

bool CfzLibrary::force_background_mode() {
    if (!cable_or_programmer_open())
        throw NoInterface();
    // The connection must succeed as well as the register test: a secured part that was not
    // erased answers its registers but is no connected target.
    const bool connected = operations_.connect();
    // Kept apart from the connect result on purpose: joined with && in one expression, the
    // register test would be skipped after a failed connect.
    const bool registers = d0_test();
    return connected && registers;
}

bool CfzLibrary::go_to_background() {
    require_link_up();
    // Not the table's halt: the debug clock is measured and the BDM enabled first.
    const bool halted = v1_.cfv1_enter_background();
    // A link lost during the halt makes the result meaningless, so this throws instead of
    // returning it.
    require_link_up();
    return halted;
}

std::uint32_t CfzLibrary::get_target_state() {
    if (!cable_or_programmer_open())
        throw NoInterface();
    coldfire::Cfv1Extension& t = v1_;
    // The debug clock first: without one the core cannot be asked. A cable that answers
    // nothing measures none either: "no clock", as for a target without power, and the lost
    // link is for check_critical_error to report, not an exception for a host that polls.
    t.cfv1_sync_and_set_speed(coldfire::cfv1::kSyncTimeout);
    // Up to three more tries, four in all, ending as soon as a frequency is measured.
    for (int again = 0; again < 3 && t.clock_frequency() == 0; ++again)
        t.cfv1_sync_and_set_speed(coldfire::cfv1::kSyncTimeout);
    if (t.clock_frequency() == 0 || !link_up())
        return TAVRIN_CFZ_NO_CLOCK;
    // Any status other than halted is reported as running. The check after it throws if the link
    // dropped while the status was being read.
    const std::uint32_t state = target().status() == TargetState::halted ? TAVRIN_CFZ_HALTED : TAVRIN_CFZ_RUNNING;
    require_link_up();
    return state;
}

bool CfzLibrary::trim_clock(std::uint32_t& value) {
    require_link_up();
    coldfire::Cfv1Extension& t = v1_;
    // The product is cut to a whole number, not rounded: 1234.75 becomes 1234.
    const double wanted = std::trunc(t.cfv1_trim_reference_frequency() * t.trim_multiplier());
    std::uint16_t result = 0;
    if (t.cfv1_trim_internal_clock(0xFF803A, 0xFF803B, 0x01, result, wanted) && link_up()) {
        value = result;
        return true;
    }
    // A failed trim still writes the output, so callers must go by the return value. If the first
    // link check throws, the output is left untouched.
    value = 256;
    return false;
}

// ---------------------------------------------------------------- connection dialog

void CfzLibrary::read_all_registers() {
    // The values are discarded; callers need only that the read finished without throwing.
    std::array<std::uint32_t, coldfire::cf_register::kCount> values{};
    operations_.read_all_registers(values);
}

bool CfzLibrary::silent_connect() {
    init_port(static_cast<PortNumber>(std::clamp(settings_.port, 0, 0xFFFF)));
    if (!cables_->ports().port_open())
        return false;
    // Any step may throw, which skips the steps after it but does not decide the outcome.
    try {
        cable_.cable_detect_interface();
        v1_.cfv1_sync_and_set_speed(coldfire::cfv1::kSyncTimeout);
        v1_.cfv1_enable_bdm();
        force_background_mode();
        read_all_registers();
    } catch (...) {
        // The register test below decides.
    }
    // A throw counts as "not connected", so show_communication_dialog can go on to ask the host.
    try {
        return a0_test();
    } catch (...) {
        return false;
    }
}

// Unlike silent_connect, this lets exceptions out; dialog_connect_loop catches them and asks
// again. The results of the single steps are ignored, and the A0 test decides.
bool CfzLibrary::dialog_retry_connect() {
    init_port(static_cast<PortNumber>(std::clamp(settings_.port, 0, 0xFFFF)));
    if (!cables_->ports().port_open())
        return false;
    cable_.cable_detect_interface();
    v1_.cfv1_sync_and_set_speed(coldfire::cfv1::kSyncTimeout);
    v1_.cfv1_enable_bdm();
    v1_.cfv1_enter_background();
    read_all_registers();
    return a0_test();
}

bool CfzLibrary::dialog_connect() {
    init_port(static_cast<PortNumber>(std::clamp(settings_.port, 0, 0xFFFF)));
    if (!cables_->ports().port_open()) {
        show_interface_message("Unable to open specified port.");
        return false;
    }
    // The result is ignored, so a failed connect alone does not end the attempt; the A0 test gives
    // the answer.
    force_background_mode();
    read_all_registers();
    return a0_test();
}

std::int32_t CfzLibrary::dialog_connect_loop() {
    // The dialog is the host's question function; without one there is nobody to ask.
    if (!libraries::find_host_hook<tavrin_cfz_host_prompt_fn>("tavrin_cfz_host_prompt"))
        return 0;
    std::string_view label = kSelectInterfaceText;
    for (;;) {
        const int answer = ask_host(TAVRIN_CFZ_PROMPT_CONNECTION, kDialogCaption, label, 0);
        // The first question shows the selection text; each later one follows a failed attempt and
        // says there is no target.
        label = connection_text::no_target;
        if (answer == 0)
            return 3;
        // Answer 0 cancels, 2 retries with the explicit clock and BDM steps, and any other value
        // connects the ordinary way. A successful retry returns 2, an ordinary connect 1, and a
        // cancel 3, which the caller turns into 0.
        const bool retry = answer == 2;
        bool connected = false;
        try {
            connected = retry ? dialog_retry_connect() : dialog_connect();
        } catch (...) {
            // Not connected: the host is asked again.
        }
        if (connected)
            return retry ? 2 : 1;
    }
}

bool CfzLibrary::show_communication_dialog(bool force, std::int32_t& code) {
    code = 0;
    if (force) {
        code = dialog_connect_loop();
    } else if (settings_.show_dialog) {
        // The stored port is opened before the host is asked, so it may remain open even if the
        // host then cancels.
        init_port(static_cast<PortNumber>(std::clamp(settings_.port, 0, 0xFFFF)));
        code = dialog_connect_loop();
    } else {
        code = silent_connect() ? 1 : dialog_connect_loop();
    }
    if (code == 3)
        code = 0;
    // Saved after a cancel as well, since init_port may have changed the remembered port on the
    // way.
    save_settings();
    return code != 0;
}

// ---------------------------------------------------------------- questions

bool CfzLibrary::ask_yes_no(std::string_view question) {
    return ask_host(TAVRIN_CFZ_PROMPT_CONFIRM, kDialogCaption, question, 0) != 0;
}

bool CfzLibrary::power_cycle() {
    // Without a host question function the answer is 0, so the power cycle counts as declined.
    return ask_host(TAVRIN_CFZ_PROMPT_POWER_CYCLE, power_text::caption, power_text::message_box, 0) != 0;
}

bool CfzLibrary::confirm(std::string_view caption, std::string_view text) {
    return ask_host(TAVRIN_CFZ_PROMPT_CONFIRM, caption, text, 0) != 0;
}

// The host's message routine takes only text, so the caption is dropped.
void CfzLibrary::inform(std::string_view, std::string_view text) { show_interface_message(text); }

// ---------------------------------------------------------------- image writer

// A read that met a bus error still gives the value the cable answered, as the layer's own
// writer merged it: the bytes sent stay the same.
std::uint16_t CfzLibrary::read_word(std::uint32_t address) {
    const auto v = operations_.read_memory(address, AccessSize::word);
    // Only the low 16 bits are kept: a last value of 0x12345678 gives 0x5678.
    return static_cast<std::uint16_t>(v ? *v : v1_.last_value());
}

// The last argument is unused in both writers, because each write passes its own full address.
void CfzLibrary::write_word(std::uint32_t address, std::uint16_t value, bool) {
    operations_.write_memory(address, AccessSize::word, value);
}

void CfzLibrary::write_long(std::uint32_t address, std::uint32_t value, bool) {
    operations_.write_memory(address, AccessSize::longword, value);
}

} // namespace varnok::tavrin_cfz
