// The V2/V3/V4 build's command-line switches, the start-up connection, reset into background
// mode, the A0 link test after every command, the recovery through the connection dialog,
// the command-line object file, the poll tick and the shut-down.
#include "base/kstring.h"
#include "session/coldfire/v234_command_set.h"

namespace varnok::coldfire {

void Cfv234CommandSet::startup_error(std::string_view text) {
    line(text);
    ui_->error_box(text);
    abort_application(state());
}

void Cfv234CommandSet::invalid_switch(std::string_view word) {
    message(DebuggerMessage::invalid_command_line);
    ui_->error_box("Error - invalid command line parameter.(" + std::string(word) + ")");
    abort_application(state());
}

void Cfv234CommandSet::reset_session_state() {
    serial_.reset();
    serial_terminal_mode = false;
    startup_.running = false;
    register_base_.reset();
    chip_mode_ = ChipMode::none;
    tables_.hardware_mode = false;
    tables_.clear_breakpoints();
    trace_.clear();
}

void Cfv234CommandSet::startup_connect(std::span<const std::string> arguments) {
    loop_.poll_interval = 200;
    loop_.messages().output_enabled = true;
    reset_session_state();
    startup_.command_line_file = false;
    startup_.command_line_file_name.clear();
    read_command_line(arguments);

    // Until a port opens, the connection dialog comes back; its Abort ends the program.
    bool show_dialog = ui_->show_dialog_before_contacting();
    for (;;) {
        if (show_dialog) {
            const ModalResult choice = ui_->show_connection_dialog(startup_.selected_port);
            if (!opens_port(choice)) {
                state().abort_requested = true;
                abort_application(state());
            }
            reset_requested_ = choice != ModalResult::hotsync;
        }
        if (open_port(startup_.selected_port)) break;
        show_dialog = true;
    }
    if (target_.escape_path()) target_.cfz_detect_interface();
    // The control register, and the data register idle unless a running target is joined.
    target_.cfz_port_out_byte(target_.control_address(), 7);
    if (!startup_.running) target_.set_data_register(v234::port::IDLE);
    reset_and_connect();
    startup_.started_running = startup_.running;
    startup_.running = false;
}

void Cfv234CommandSet::read_command_line(std::span<const std::string> arguments) {
    auto value = [&](std::size_t& i) -> std::optional<std::int32_t> {
        if (i + 1 >= arguments.size() || arguments[i + 1].size() > 80) return std::nullopt;
        return loop_.parameters().evaluate_word(arguments[++i], loop_.parameters().default_radix);
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string word = upper_case(trim_blanks(arguments[i]));
        // -scriptfile has no row in the table; the switch reader knows it by name.
        const int n = word == "-SCRIPTFILE" ? target_cmd::kScriptFile : loop_.tables().main.find_first(word);
        bool port_switch = false;
        for (const auto& p : kCfPortSwitches)
            if (p.number == n) {
                startup_.selected_port = p.port;
                port_switch = true;
            }
        if (port_switch) continue;
        switch (n) {
        case target_cmd::kRunning: startup_.running = true; break;
        case target_cmd::kQuiet: state().quiet = true; break;
        case target_cmd::kIoDelayCount: {
            const auto v = value(i);
            if (!v || *v <= 0 || *v > 0xFFFF) startup_error("Error in io_delay_cnt number on command line.");
            startup_.io_delay_cnt = static_cast<std::uint16_t>(*v);
            startup_.divider_given = true;
            target_.bdm.io_delay_count = startup_.io_delay_cnt;
            break;
        }
        case cmd::k360Chip: chip_mode_ = ChipMode::mc68360; break;
        case cmd::k340Chip: chip_mode_ = ChipMode::mc68340; break;
        case cmd::k332Chip: chip_mode_ = ChipMode::none; break;
        case cmd::kResetDelay: {
            std::uint16_t ms = 0;
            if (i + 1 >= arguments.size() || !text_to_word(arguments[++i], ms))
                startup_error("Error in reset_delay number on command line.");
            target_.bdm.reset_delay_ms = ms;
            line("reset_delay set to " + std::to_string(ms) + " milliseconds.");
            break;
        }
        case cmd::kPciDelay: {
            const auto v = value(i);
            if (!v || *v < 0 || *v > 0xFFFF) startup_error("Error in PCI_DELAY number on command line.");
            startup_.pci_delay = *v;
            target_.speeds.setting = static_cast<std::uint16_t>(*v);
            target_.set_interface_speed(target_.interface_kind(), static_cast<std::uint16_t>(*v));
            ui_->set_pci_card_speed(*v);
            break;
        }
        case target_cmd::kLptAddress: {
            const std::string given = i + 1 < arguments.size() ? arguments[i + 1] : word;
            const auto v = value(i);
            if (!v) invalid_switch(given);
            startup_.lpt_address = static_cast<std::uint32_t>(*v);
            if (const auto lpt = ui_->lpt_for_address(*startup_.lpt_address)) startup_.selected_port = *lpt;
            break;
        }
        case cmd::kNoSync: link_check_enabled_ = false; break;
        case target_cmd::kScriptFile:
            if (i + 1 >= arguments.size() || !file_exists(arguments[i + 1], state().working_directory) ||
                !loop_.open_macro_file(arguments[i + 1]))
                startup_error("Error in -scriptfile parameter.");
            startup_.script_file = arguments[++i];
            break;
        case no_command: {
            // An object file, loaded once the target is connected.
            std::string name = trim_blanks(arguments[i]);
            if (just_extension(name).empty()) name = force_extension(name, "s19");
            // Any other word is accepted as an object file name; one that names no file
            // loads nothing, and the user is told so.
            if (!locate_file(state(), name)) {
                line("No object file " + name + " - nothing loaded from the command line.");
                break;
            }
            startup_.command_line_file = true;
            startup_.command_line_file_name = name;
            break;
        }
        default: invalid_switch(word);
        }
    }
}

void Cfv234CommandSet::reset_and_connect() {
    begin_connect();
    bool ok = false;
    if (startup_.running && first_connect_) {
        // A running target is joined as it runs; a key or its own stop halts it.
        target_.set_data_register(0xFC);
        if (!target_.cfz_target_halted()) {
            text("Target is currently running, press any key to halt...");
            set_running(true, false);
            while (!target_.cfz_target_halted() && !key_pressed() && target_.cable().link_good())
                loop_.idle_wait(1);
            set_running(false, false);
            line("halted.");
        }
        if (state().key_waiting) read_key();
        ok = target_.cfz_go_to_background();
    } else if (first_connect_ && !reset_requested_) {
        // Hotsync: halted where it is; the link test decides.
        target_.cfz_go_to_background();
        ok = true;
    } else {
        ok = target_.cfz_force_background_mode();
    }
    finish_connect(ok);
}

void Cfv234CommandSet::after_connect() {
    halt_seen_ = true;
    load_all_registers();
    windows_->redraw_stack_window();
    after_run_code_refresh();
    power_warning();
}

void Cfv234CommandSet::power_warning() {
    if (!(target_.cfz_port_in_byte(target_.status_address()) & v234::port::POWER))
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
    const std::uint32_t kept = target_.cfz_get_add_reg(0);
    target_.cfz_put_add_reg(0, kLinkPattern);
    const std::uint32_t back = target_.cfz_get_add_reg(0);
    const bool ok = back == kLinkPattern && !target_.bdm.last_access_failed && target_.cable().link_good();
    if (!ok && report) error_line("Error communicating to target processor - try a RESET.");
    target_.cfz_put_add_reg(0, kept);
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
        target_.cfz_go_to_background();
    } else {
        target_.cfz_force_background_mode();
    }
    if (!target_.cable().link_good()) return false;
    load_all_registers();
    return link_check(false);
}

}  // namespace varnok::coldfire
