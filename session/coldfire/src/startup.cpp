// Command-line switches, the start-up connection, reset-and-connect, the communication check
// after every command and the recovery loop, the command-line object file, the poll tick and
// the shut-down.
#include "base/kstring.h"
#include "session/coldfire/command_set.h"

namespace varnok::coldfire {

namespace {

// XCSR as it may be written back: the halted and secure bits read as status but act as a
// halt request and (with the enable bit) a mass erase when written.
std::uint8_t enable_bits(std::uint8_t xcsr) {
    return static_cast<std::uint8_t>((xcsr & ~(cfv1::kXcsrHalted | cfv1::kXcsrSecure)) | cfv1::kXcsrEnabled);
}

constexpr std::int32_t kResync = cfv1::kSyncTimeout;  // 12

}  // namespace

void Cfv1CommandSet::startup_connect(std::span<const std::string> arguments) {
    loop_.poll_interval = 200;
    read_command_line(arguments);
}

void Cfv1CommandSet::read_command_line(std::span<const std::string> arguments) {
    reset_for_command_line(loop_, tables_, startup_);
    trace_.clear();
    read_switches(arguments);
    open_startup_port(
        loop_, ui_->show_dialog_before_contacting(),
        [this] { return opens_port(last_dialog_ = ui_->show_connection_dialog(startup_.selected_port)); },
        [this] { return open_port(startup_.selected_port); });
    reset_and_connect();
    startup_.started_running = startup_.running;
    startup_.running = false;
}

void Cfv1CommandSet::reset_and_connect() {
    begin_connect();
    CableLayer& cable = layer_.cable();
    bool ok = false;
    if (startup_.running && first_connect_) {
        // A running target is joined as it runs; a key or its own stop halts it.
        cable.cable_detect_interface();
        target_.cfv1_sync_and_set_speed(kResync);
        target_.cfv1_enable_bdm();
        if (!core_halted()) {
            text("Target is currently running, press any key to halt...");
            set_running(true, false);
            while (!core_halted() && !key_pressed() && cable.link_good()) loop_.idle_wait(1);
            set_running(false, false);
            line("halted.");
        }
        if (state().key_waiting) read_key();
        target_.cfv1_sync_and_set_speed(kResync);
        ok = force_background();
    } else if (first_connect_ && last_dialog_ != ModalResult::connect) {
        // Hotsync (the dialog's default): the target is halted where it is, not reset. A cable
        // that left its identification unanswered is silent: the try ends there, and the
        // connection dialog follows.
        if (!cable.link_good()) cable.cable_detect_interface();
        if (cable.link_good()) cable.cable_detect_interface();
        if (cable.link_good()) {
            target_.cfv1_sync_and_set_speed(kResync);
            ok = force_background();
        }
    } else {
        ok = core_.connect();
        slots_ = 4;
        halt_seen_ = ok;
    }
    finish_connect(ok);
}

void Cfv1CommandSet::settle_ms(std::uint32_t ms) { layer_.cable().settle_milliseconds(ms); }

void Cfv1CommandSet::after_connect() {
    halt_seen_ = false;
    after_run_refresh();
    after_run_code_refresh();
}

void Cfv1CommandSet::cmd_reset(CommandContext&) {
    ui_->set_button_enabled(RunButton::reset, false);
    follow_pc = true;
    reset_and_connect();
    message(DebuggerMessage::cpu_reset);
    after_run_refresh();
    after_run_code_refresh();
    ui_->set_button_enabled(RunButton::reset, true);
}

bool Cfv1CommandSet::ensure_background() {
    target_.cfv1_sync_and_set_speed(kResync);
    if (!target_.clock_sync_ok()) return false;
    std::uint8_t x = target_.cfv1_read_xcsr();
    if ((x & cfv1::kXcsrReady) != cfv1::kXcsrReady) {
        // Reset behind the debugger's back: background again, ten tries at most.
        target_.cfv1_write_xcsr(enable_bits(x));
        core_.enter_background();
        bool ready = false;
        for (int attempt = 1; attempt <= 10 && !ready; ++attempt) {
            target_.cfv1_sync_and_set_speed(10);
            target_.cfv1_write_xcsr(enable_bits(target_.cfv1_read_xcsr()));
            core_.enter_background();
            if (attempt == 10) return false;
            x = target_.cfv1_read_xcsr();
            ready = (x & cfv1::kXcsrReady) == cfv1::kXcsrReady;
        }
        slots_ = 4;
        target_.cfv1_sync_and_set_speed(kResync);
        line("Warning a RESET has occured.");
        state().target_running = false;
        halt_seen_ = false;
        refresh_all();
    }
    return (target_.cfv1_test_address_register() & 1) != 0;
}

bool Cfv1CommandSet::check_communication(bool show_message) {
    if (!target_.register_check()) return true;
    bool result = ensure_background();
    if (!target_.cfv1_test_data_register()) {
        if (show_message) line("Error communicating to target processor - try a RESET.");
        result = false;
    }
    return result && layer_.cable().link_good();
}

bool Cfv1CommandSet::link_answers(bool report) { return check_communication(report); }

bool Cfv1CommandSet::connect_after_dialog(ModalResult choice) {
    if (!open_port(startup_.selected_port)) {
        line("Unable to open specified port.");
        return false;
    }
    CableLayer& cable = layer_.cable();
    cache_.invalidate();
    halt_seen_ = false;
    state().target_running = false;
    if (choice == ModalResult::hotsync) {
        cable.cable_detect_interface();
        target_.cfv1_sync_and_set_speed(kResync);
        target_.cfv1_enable_bdm();
        force_background();
    } else {
        core_.connect();
        slots_ = 4;
    }
    if (!cable.link_good()) return false;
    load_all_registers();
    return check_communication(false);
}

void Cfv1CommandSet::on_shutdown() { target_.cfv1_power_off_on_exit(); }

}  // namespace varnok::coldfire
