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

constexpr std::int32_t kResync = Cfv1Clock::kSyncTimeout;  // 12

}  // namespace

// One word of the command line; a switch that takes a value moves `index` onto it.
struct Cfv1CommandSet::SwitchWord {
    std::span<const std::string> arguments;
    std::size_t index;
    std::string word;  // upper-cased
    int number = no_command;
};

struct Cfv1CommandSet::SwitchRow {
    int number;
    void (Cfv1CommandSet::*apply)(SwitchWord&);
};

const Cfv1CommandSet::SwitchRow Cfv1CommandSet::switch_rows[] = {
    {target_cmd::kLpt1, &Cfv1CommandSet::switch_port},
    {target_cmd::kLpt2, &Cfv1CommandSet::switch_port},
    {target_cmd::kLpt3, &Cfv1CommandSet::switch_port},
    {cmd::kPci1, &Cfv1CommandSet::switch_port},
    {cmd::kPci1 + 1, &Cfv1CommandSet::switch_port},
    {cmd::kPci1 + 2, &Cfv1CommandSet::switch_port},
    {cmd::kPci1 + 3, &Cfv1CommandSet::switch_port},
    {cmd::kPci1 + 4, &Cfv1CommandSet::switch_port},
    {cmd::kPci1 + 5, &Cfv1CommandSet::switch_port},
    {target_cmd::kRunning, &Cfv1CommandSet::switch_running},
    {target_cmd::kQuiet, &Cfv1CommandSet::switch_quiet},
    {target_cmd::kIoDelayCount, &Cfv1CommandSet::switch_io_delay},
    {cmd::kResetDelay, &Cfv1CommandSet::switch_reset_delay},
    {cmd::kPciDelay, &Cfv1CommandSet::switch_pci_delay},
    {target_cmd::kLptAddress, &Cfv1CommandSet::switch_lpt_address},
    {cmd::kNoSync, &Cfv1CommandSet::switch_no_sync},
    {cmd::k360Chip, &Cfv1CommandSet::switch_chip},
    {cmd::k340Chip, &Cfv1CommandSet::switch_chip},
    {cmd::k332Chip, &Cfv1CommandSet::switch_chip},
    {target_cmd::kScriptFile, &Cfv1CommandSet::switch_script_file},
    {no_command, &Cfv1CommandSet::switch_file_name},
};

void Cfv1CommandSet::startup_error(std::string_view status_text, std::string_view box_text) {
    if (!status_text.empty()) line(status_text);
    ui_->error_box(box_text);
    abort_application(state());
}

void Cfv1CommandSet::invalid_switch(std::string_view word) {
    message(DebuggerMessage::invalid_command_line);
    startup_error("", "Error - invalid command line parameter.(" + std::string(word) + ")");
}

std::optional<std::int32_t> Cfv1CommandSet::switch_value(SwitchWord& w, int radix) {
    if (w.index + 1 >= w.arguments.size()) return std::nullopt;
    return loop_.parameters().evaluate_word(w.arguments[++w.index], radix);
}

void Cfv1CommandSet::switch_port(SwitchWord& w) {
    for (const auto& p : kCfPortSwitches)
        if (p.number == w.number) startup_.selected_port = p.port;
}

void Cfv1CommandSet::switch_running(SwitchWord&) { startup_.running = true; }
void Cfv1CommandSet::switch_quiet(SwitchWord&) { state().quiet = true; }

void Cfv1CommandSet::switch_io_delay(SwitchWord& w) {
    const auto v = switch_value(w, loop_.parameters().default_radix);
    if (!v || *v == 0 || *v < 0 || *v > 0xFFFF)
        startup_error("Error in io_delay_cnt number on command line.", "Error in io_delay_cnt number on command line.");
    startup_.io_delay_cnt = static_cast<std::uint16_t>(*v);
    startup_.divider_given = true;
    target_.clock.divider = startup_.io_delay_cnt;
}

void Cfv1CommandSet::switch_reset_delay(SwitchWord& w) {
    std::uint16_t ms = 0;
    if (w.index + 1 >= w.arguments.size() || !text_to_word(w.arguments[++w.index], ms))
        startup_error("Error in reset_delay number on command line.", "Error in reset_delay number on command line.");
    target_.settings.reset_delay_ms = ms;
    line("reset_delay set to " + std::to_string(ms) + " milliseconds.");
}

void Cfv1CommandSet::switch_pci_delay(SwitchWord& w) {
    const auto v = switch_value(w, loop_.parameters().default_radix);
    if (!v) startup_error("Error in PCI_DELAY number on command line.", "Error in PCI_DELAY number on command line.");
    startup_.pci_delay = *v;
    ui_->set_pci_card_speed(*v);
}

void Cfv1CommandSet::switch_lpt_address(SwitchWord& w) {
    const std::string word = w.index + 1 < w.arguments.size() ? w.arguments[w.index + 1] : w.word;
    const auto v = switch_value(w, loop_.parameters().default_radix);
    if (!v) invalid_switch(word);
    startup_.lpt_address = static_cast<std::uint32_t>(*v);
    if (const auto lpt = ui_->lpt_for_address(*startup_.lpt_address)) startup_.selected_port = *lpt;
}

void Cfv1CommandSet::switch_no_sync(SwitchWord&) { target_.settings.register_check = false; }

void Cfv1CommandSet::switch_chip(SwitchWord& w) {
    chip_mode_ = w.number == cmd::k360Chip ? ChipMode::mc68360 : w.number == cmd::k340Chip ? ChipMode::mc68340
                                                                                         : ChipMode::none;
}

void Cfv1CommandSet::switch_script_file(SwitchWord& w) {
    if (w.index + 1 >= w.arguments.size() || !file_exists(w.arguments[w.index + 1], state().working_directory) ||
        !loop_.open_macro_file(w.arguments[w.index + 1]))
        startup_error("Error in -scriptfile parameter.", "Error in -scriptfile parameter.");
    startup_.script_file = w.arguments[++w.index];
}

void Cfv1CommandSet::switch_file_name(SwitchWord& w) {
    std::string name = trim_blanks(w.arguments[w.index]);
    if (just_extension(name).empty()) name = force_extension(name, "s19");
    if (!locate_file(state(), name)) invalid_switch(w.arguments[w.index]);
    startup_.command_line_file = true;
    startup_.command_line_file_name = name;
}

void Cfv1CommandSet::startup_connect(std::span<const std::string> arguments) {
    loop_.poll_interval = 200;
    read_command_line(arguments);
}

void Cfv1CommandSet::read_command_line(std::span<const std::string> arguments) {
    // The session's defaults: error reporting on, no breakpoints, no hardware breakpoints yet.
    loop_.messages().output_enabled = true;
    tables_.clear_breakpoints();
    tables_.hardware_mode = false;
    startup_.running = false;
    startup_.command_line_file = false;
    startup_.command_line_file_name.clear();
    trace_.clear();

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        SwitchWord w{arguments, i, upper_case(trim_blanks(arguments[i]))};
        w.number = loop_.tables().main.find_first(w.word);
        const SwitchRow* row = nullptr;
        for (const auto& r : switch_rows)
            if (r.number == w.number) row = &r;
        if (!row) invalid_switch(w.word);
        (this->*row->apply)(w);
        i = w.index;
    }

    // Until a port opens, the connection dialog comes back; its Abort ends the program.
    bool show_dialog = ui_->show_dialog_before_contacting();
    for (;;) {
        if (show_dialog) {
            last_dialog_ = ui_->show_connection_dialog(startup_.selected_port);
            if (!opens_port(last_dialog_)) {
                state().abort_requested = true;
                abort_application(state());
            }
        }
        if (open_port(startup_.selected_port)) break;
        show_dialog = true;
    }
    reset_and_connect();
    startup_.started_running = startup_.running;
    startup_.running = false;
}

void Cfv1CommandSet::reset_and_connect() {
    begin_connect();
    CableLayer& cable = target_.cable();
    bool ok = false;
    if (startup_.running && first_connect_) {
        // A running target is joined as it runs; a key or its own stop halts it.
        cable.cable_detect_interface();
        target_.cfv1_sync_and_set_speed(kResync);
        target_.cfv1_enable_bdm();
        if (!target_.cfv1_is_halted()) {
            text("Target is currently running, press any key to halt...");
            set_running(true, false);
            while (!target_.cfv1_is_halted() && !key_pressed() && cable.link_good()) loop_.idle_wait(1);
            set_running(false, false);
            line("halted.");
        }
        if (state().key_waiting) read_key();
        target_.cfv1_sync_and_set_speed(kResync);
        ok = force_background();
    } else if (first_connect_ && last_dialog_ != ModalResult::connect) {
        // Hotsync (the dialog's default): the target is halted where it is, not reset.
        if (!cable.link_good()) cable.cable_detect_interface();
        cable.cable_detect_interface();
        target_.cfv1_sync_and_set_speed(kResync);
        ok = force_background();
    } else {
        ok = target_.cfv1_force_background();
        slots_ = 4;
        halt_seen_ = ok;
    }
    finish_connect(ok);
}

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
    if (!target_.clock.sync_ok) return false;
    std::uint8_t x = target_.cfv1_read_xcsr();
    if ((x & cfv1::kXcsrReady) != cfv1::kXcsrReady) {
        // Reset behind the debugger's back: background again, ten tries at most.
        target_.cfv1_write_xcsr(enable_bits(x));
        target_.cfv1_enter_background();
        bool ready = false;
        for (int attempt = 1; attempt <= 10 && !ready; ++attempt) {
            target_.cfv1_sync_and_set_speed(10);
            target_.cfv1_write_xcsr(enable_bits(target_.cfv1_read_xcsr()));
            target_.cfv1_enter_background();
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
    if (!target_.settings.register_check) return true;
    bool result = ensure_background();
    if (!target_.cfv1_test_data_register()) {
        if (show_message) line("Error communicating to target processor - try a RESET.");
        result = false;
    }
    return result && target_.cable().link_good();
}

bool Cfv1CommandSet::link_answers(bool report) { return check_communication(report); }

bool Cfv1CommandSet::connect_after_dialog(ModalResult choice) {
    if (!open_port(startup_.selected_port)) {
        line("Unable to open specified port.");
        return false;
    }
    CableLayer& cable = target_.cable();
    cache_.invalidate();
    halt_seen_ = false;
    state().target_running = false;
    if (choice == ModalResult::hotsync) {
        cable.cable_detect_interface();
        target_.cfv1_sync_and_set_speed(kResync);
        target_.cfv1_enable_bdm();
        force_background();
    } else {
        target_.cfv1_force_background();
        slots_ = 4;
    }
    if (!cable.link_good()) return false;
    load_all_registers();
    return check_communication(false);
}

void Cfv1CommandSet::on_shutdown() { target_.cfv1_power_off_on_exit(); }

}  // namespace varnok::coldfire
