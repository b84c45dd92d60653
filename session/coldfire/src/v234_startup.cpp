// The V2/V3/V4 build's command-line switches, the start-up connection, reset into background
// mode, the A0 link test after every command, the recovery through the connection dialog,
// the command-line object file, the poll tick and the shut-down.
#include "base/kstring.h"
#include "session/coldfire/v234_command_set.h"

namespace varnok::coldfire {

void Cfv234CommandSet::startup_connect(std::span<const std::string> arguments) {
    loop_.poll_interval = 200;
    reset_for_command_line(loop_, tables_, startup_);
    serial_.reset();
    serial_terminal_mode = false;
    register_base_.reset();
    chip_mode_ = ChipMode::none;
    trace_.clear();
    read_switches(arguments);
    open_startup_port(
        loop_, ui_->show_dialog_before_contacting(),
        [this] {
            const ModalResult choice = ui_->show_connection_dialog(startup_.selected_port);
            reset_requested_ = choice != ModalResult::hotsync;
            return opens_port(choice);
        },
        [this] { return open_port(startup_.selected_port); });
    // A reset identifies the cable itself (forcing background mode does); the first connection
    // without one identifies it in reset_and_connect, so it is named once.
    if (target_.escape_path() && !first_connection_resets()) target_.cfz_detect_interface();
    // The control register, and the data register idle unless a running target is joined.
    target_.set_control_register(7);
    if (!startup_.running) target_.set_data_register(v234::port::IDLE);
    reset_and_connect();
    startup_.started_running = startup_.running;
    startup_.running = false;
}

bool Cfv234CommandSet::apply_pci_delay(std::int32_t value) {
    if (value < 0 || value > 0xFFFF) return false;
    target_.set_speed_setting(static_cast<std::uint16_t>(value));
    target_.set_interface_speed(target_.interface_kind(), static_cast<std::uint16_t>(value));
    return true;
}

bool Cfv234CommandSet::first_connection_resets() const {
    return !(first_connect_ && (startup_.running || !reset_requested_));
}

void Cfv234CommandSet::reset_and_connect() {
    begin_connect();
    bool ok = false;
    if (startup_.running && first_connect_) {
        // A running target is joined as it runs; a key or its own stop halts it.
        target_.set_data_register(0xFC);
        if (!core_halted()) {
            text("Target is currently running, press any key to halt...");
            set_running(true, false);
            while (!core_halted() && !key_pressed() && layer_.cable().link_good())
                loop_.idle_wait(1);
            set_running(false, false);
            line("halted.");
        }
        if (state().key_waiting) read_key();
        ok = core_.halt();
    } else if (first_connect_ && !reset_requested_) {
        // Hotsync: halted where it is; the link test decides.
        core_.halt();
        ok = true;
    } else {
        ok = core_.reset();
    }
    finish_connect(ok);
}

void Cfv234CommandSet::settle_ms(std::uint32_t ms) { target_.settle_ms(ms); }

void Cfv234CommandSet::after_connect() {
    halt_seen_ = true;
    load_all_registers();
    windows_->redraw_stack_window();
    after_run_code_refresh();
    power_warning();
}

void Cfv234CommandSet::power_warning() {
    if (!(target_.status_register() & v234::port::POWER))
        line("WARNING - No power on Brevik cable.");
}

void Cfv234CommandSet::cmd_reset(CommandContext&) {
    ui_->set_button_enabled(RunButton::reset, false);
    follow_pc = true;
    target_.set_data_register(v234::port::IDLE);
    cache_.invalidate();
    reset_and_connect();
    message(DebuggerMessage::cpu_reset);
    after_run_refresh();
    ui_->set_button_enabled(RunButton::reset, true);
}

bool Cfv234CommandSet::link_check(bool report) {
    if (!link_check_enabled_) return true;
    constexpr unsigned a0 = cf_register::kA0;
    const std::uint32_t kept = core_.read_register(a0).value_or(0);
    core_.write_register(a0, kLinkPattern);
    const auto back = core_.read_register(a0);
    const bool ok = back == kLinkPattern && access_ok() && cable_.link_good();
    if (!ok && report) error_line("Error communicating to target processor - try a RESET.");
    core_.write_register(a0, kept);
    return ok;
}

bool Cfv234CommandSet::connect_after_dialog(ModalResult choice) {
    if (!open_port(startup_.selected_port)) {
        line("Unable to open specified port.");
        return false;
    }
    cache_.invalidate();
    halt_seen_ = false;
    state().target_running = false;
    if (choice == ModalResult::hotsync) {
        if (target_.escape_path()) target_.cfz_detect_interface();
        core_.halt();
    } else {
        core_.reset();
    }
    if (!layer_.cable().link_good()) return false;
    load_all_registers();
    return link_check(false);
}

}  // namespace varnok::coldfire
