// Command-line switches, the start-up connect, reset-and-connect, the link check after
// every command and its recovery, the poll tick and the shut-down.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/kstring.h"
#include "platform/paths.h"
#include "session/hcs08/command_set.h"

namespace varnok::hcs08 {

namespace {

// The interface each port switch selects.
struct PortSwitch {
    int number;
    int port;
};
// A port switch needs an entry here and also a switch_port row in switch_rows; without the row,
// read_command_line turns the word down before this table is ever looked at.
constexpr PortSwitch port_switches[] = {
    {target_cmd::kLpt1, 1},      {target_cmd::kLpt2, 2},       {target_cmd::kLpt3, 3},
    {cmd::kMon08, 11},           {cmd::kNoDtr, 12},            {cmd::kNoDtrAdd, 13},
    {cmd::kForceBypass, 14},     {cmd::kForcePass, 15},        {cmd::kHReset, 16},
};

// Scales an 8-bit reading so that 255 means 5 volts: 128 gives 128 * 5 / 255, shown as "2.51v".
// The longest result is five characters, well inside the buffer.
std::string voltage_text(std::uint8_t reading) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2fv", reading * 5.0 / 255.0);
    return buf;
}

}  // namespace

// One word of the command line; a switch that takes a value moves `index` onto it.
struct Hcs08CommandSet::SwitchWord {
    std::span<const std::string> arguments;
    // Handlers leave this on the last word they used; read_command_line copies it back to its own
    // counter, so a consumed value is not read again as a switch.
    std::size_t index;
    std::string word;  // upper-cased
    int number = no_command;
};

struct Hcs08CommandSet::SwitchRow {
    int number;
    void (Hcs08CommandSet::*apply)(SwitchWord&);
};

// Maps a command number to its handler. The no_command row takes words that carry no command
// number as file names, while a word whose number has no row is refused through invalid_switch.
const Hcs08CommandSet::SwitchRow Hcs08CommandSet::switch_rows[] = {
    {target_cmd::kLpt1, &Hcs08CommandSet::switch_port},
    {target_cmd::kLpt2, &Hcs08CommandSet::switch_port},
    {target_cmd::kLpt3, &Hcs08CommandSet::switch_port},
    {target_cmd::kRunning, &Hcs08CommandSet::switch_running},
    {target_cmd::kQuiet, &Hcs08CommandSet::switch_quiet},
    {target_cmd::kIoDelayCount, &Hcs08CommandSet::switch_io_delay},
    {cmd::kConfig1, &Hcs08CommandSet::switch_reset_delay},
    {cmd::kMon08, &Hcs08CommandSet::switch_port},
    {cmd::kNoDtr, &Hcs08CommandSet::switch_port},
    {cmd::kNoDtrAdd, &Hcs08CommandSet::switch_port},
    {cmd::kForceBypass, &Hcs08CommandSet::switch_port},
    {cmd::kForcePass, &Hcs08CommandSet::switch_port},
    {cmd::kHReset, &Hcs08CommandSet::switch_port},
    {cmd::k12R, &Hcs08CommandSet::switch_pci_delay},
    {target_cmd::kLptAddress, &Hcs08CommandSet::switch_lpt_address},
    {cmd::kNcl08, &Hcs08CommandSet::switch_single_breakpoint},
    {cmd::kNcl08Sync, &Hcs08CommandSet::switch_single_breakpoint_sync},
    {target_cmd::kScriptFile, &Hcs08CommandSet::switch_script_file},
    {no_command, &Hcs08CommandSet::switch_file_name},
};

// Moves to the next word and evaluates it in the given radix. With no word left it returns nullopt
// and leaves the index alone; an empty result can therefore mean a missing value as well as one
// the evaluator gave nothing for.
std::optional<std::int32_t> Hcs08CommandSet::switch_value(SwitchWord& w, int radix) {
    if (w.index + 1 >= w.arguments.size()) return std::nullopt;
    return loop_.parameters().evaluate_word(w.arguments[++w.index], radix);
}

// Callers dereference their empty optional right after this call, so they rely on startup_error,
// and abort_application inside it, not coming back.
void Hcs08CommandSet::invalid_switch(const SwitchWord& w) {
    message(DebuggerMessage::invalid_command_line);
    startup_error("", "Error - invalid command line parameter.(" + w.word + ")");
}

void Hcs08CommandSet::switch_port(SwitchWord& w) {
    for (const auto& p : port_switches)
        if (p.number == w.number) startup_.selected_port = p.port;
}

void Hcs08CommandSet::switch_running(SwitchWord&) { startup_.running = true; }
void Hcs08CommandSet::switch_quiet(SwitchWord&) { state().quiet = true; }

void Hcs08CommandSet::switch_io_delay(SwitchWord& w) {
    const auto v = switch_value(w, loop_.parameters().default_radix);
    // Zero is refused along with a missing value, whereas switch_pci_delay accepts zero.
    if (!v || *v == 0)
        startup_error("Error in io_delay_cnt number on command line.", "Error in io_delay_cnt number on command line.");
    startup_.io_delay_cnt = static_cast<std::uint32_t>(*v);
    startup_.divider_given = true;
}

void Hcs08CommandSet::switch_reset_delay(SwitchWord& w) {
    std::uint16_t ms = 0;
    // The range check comes first, so the index moves only when a value word exists. The result is
    // 16 bits wide, which limits the delay to 65535 milliseconds.
    if (w.index + 1 >= w.arguments.size() || !text_to_word(w.arguments[++w.index], ms))
        startup_error("Error in reset_delay number on command line.", "Error in reset_delay number on command line.");
    startup_.reset_delay_ms = ms;
    line("reset_delay set to " + std::to_string(ms) + " milliseconds.");
}

void Hcs08CommandSet::switch_pci_delay(SwitchWord& w) {
    const auto v = switch_value(w, loop_.parameters().default_radix);
    if (!v) startup_error("Error in PCI_DELAY number on command line.", "Error in PCI_DELAY number on command line.");
    startup_.pci_delay = static_cast<std::uint32_t>(*v);
}

void Hcs08CommandSet::switch_lpt_address(SwitchWord& w) {
    const auto v = switch_value(w, loop_.parameters().default_radix);
    if (!v) invalid_switch(w);
    startup_.lpt_address_given = true;
    startup_.user_lpt_address = static_cast<std::uint32_t>(*v);
}

void Hcs08CommandSet::switch_single_breakpoint(SwitchWord&) { startup_.single_hardware_breakpoint = true; }

void Hcs08CommandSet::switch_single_breakpoint_sync(SwitchWord& w) {
    startup_.single_hardware_breakpoint = true;
    const auto v = switch_value(w, 10);
    if (!v) invalid_switch(w);
    // A value of 0 still selects the single breakpoint but leaves ncl08_sync_value as it was.
    if (*v != 0) startup_.ncl08_sync_value = static_cast<std::uint32_t>(*v);
}

void Hcs08CommandSet::switch_script_file(SwitchWord& w) {
    // The three tests run in order: a word must follow, it must name an existing file, and only
    // then is it opened as a macro file. They look ahead with index + 1, and the index itself
    // moves only after all have passed.
    if (w.index + 1 >= w.arguments.size() || !file_exists(w.arguments[w.index + 1], state().working_directory) ||
        !loop_.open_macro_file(w.arguments[w.index + 1]))
        startup_error("Error in -scriptfile parameter.", "Error in -scriptfile parameter.");
    startup_.script_file = w.arguments[++w.index];
}

void Hcs08CommandSet::switch_file_name(SwitchWord& w) {
    // Taken from the original argument rather than w.word, because the latter is upper-cased and
    // would change the spelling of the path. A name without an extension gets one, so "demo"
    // becomes "demo.s19", while "demo.elf" stays as typed.
    std::string name = trim_blanks(w.arguments[w.index]);
    if (just_extension(name).empty()) name = force_extension(name, "s19");
    // A relative name on the command line means the folder the program was started in
    // before the session's folders.
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    // If the current folder cannot be read, this lookup is skipped and locate_file decides alone.
    // A hit is made absolute so that the stored name no longer depends on the current folder.
    if (!ec && file_exists(name, here)) {
        if (auto found = resolve_path(name, here)) name = std::filesystem::absolute(*found, ec).string();
    }
    if (!locate_file(state(), name)) invalid_switch(w);
    startup_.command_line_file = true;
    startup_.command_line_file_name = name;
}

void Hcs08CommandSet::startup_error(std::string_view status_text, std::string_view box_text) {
    // invalid_switch passes an empty status text because it has already put its own message out.
    if (!status_text.empty()) line(status_text);
    ui_->error_box(box_text);
    abort_application(state());
}

void Hcs08CommandSet::startup_connect(std::span<const std::string> arguments) {
    loop_.poll_interval = 200;
    read_command_line(arguments);
}

// Parses every word before touching the hardware: handlers mostly just fill startup_, and the
// settings are passed to dbg_ and link_ afterwards. These must be in place before the port is
// opened and reset_and_connect runs.
void Hcs08CommandSet::read_command_line(std::span<const std::string> arguments) {
    reset_for_command_line(loop_, tables_, startup_);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        SwitchWord w{arguments, i, upper_case(trim_blanks(arguments[i]))};
        // -scriptfile has no row in the table; the switch reader knows it by name.
        w.number = w.word == "-SCRIPTFILE" ? target_cmd::kScriptFile : loop_.tables().main.find_first(w.word);
        const SwitchRow* row = nullptr;
        for (const auto& r : switch_rows)
            if (r.number == w.number) row = &r;
        if (row) (this->*row->apply)(w);
        else invalid_switch(w);
        // Skips a value the handler consumed: if a switch at index 0 takes the word at 1, i
        // becomes 1 and the loop goes on at 2.
        i = w.index;
    }
    dbg_.set_module_unused(startup_.single_hardware_breakpoint);
    link_.set_reset_delay(startup_.reset_delay_ms);

    open_startup_port(
        loop_, ui_->show_dialog_before_contacting(),
        [this] { return opens_port(ui_->show_connection_dialog(startup_.selected_port)); },
        [this] { return link_.open_port(startup_.selected_port); });
    reset_and_connect();
    // The request to attach to a running target counts for this first connect only. It is saved in
    // started_running before being cleared, so later code can still tell how the session began.
    startup_.started_running = startup_.running;
    startup_.running = false;
}

// Has three ways in. A first connect with the running switch attaches and waits for a halt; a
// first connect in hot sync mode halts the core without core_.connect(); everything else,
// including each later reset, goes through core_.connect(). All three then share the link check,
// the refresh and the voltage display.
void Hcs08CommandSet::reset_and_connect() {
    state().target_running = false;
    loop_.messages().output_enabled = true;
    bool success = false;
    if (startup_.running && first_connect) {
        link_.init_transport();
        link_.identify_cable();
        link_.set_clock(startup_.resync_argument);
        link_.enable_bdc();
        if (!core_halted()) {
            text("Target is currently running, press any key to halt...");
            set_running(true, false);
            // Ends when the core halts by itself or a key arrives. The idle wait is taken only if
            // the link does not answer at once, so a responsive link is polled without extra
            // delay.
            while (!core_halted() && !key_pressed_or_none_left()) {
                if (!link_.answers_at_once()) loop_.idle_wait(1);
            }
            set_running(false, false);
            line("halted.");
            // Consumes the key that ended the wait, so it is not left over for whatever reads the
            // keyboard next.
            if (state().key_waiting) read_key();
        }
        // The wait can last as long as the user likes, so the clock is set again before the halt
        // is sent.
        link_.set_clock(startup_.resync_argument);
        success = core_.halt();
    } else {
        if (first_connect) {
            link_.init_transport();
            // The clock is measured once the cable is known (its timer gives the scale);
            // the connect with reset below identifies the cable and measures it itself.
            if (ui_->hot_sync_mode()) {
                link_.identify_cable();
                link_.set_clock(startup_.resync_argument);
                success = core_.halt();
            }
        }
        if (!success) {
            // A failed hot sync must not fall back to core_.connect(), which would reset a target
            // the user wanted to keep as it is.
            if (!first_connect || !ui_->hot_sync_mode()) success = core_.connect();
            else success = true;  // the link check below finds out
        }
    }
    // A failure is reported but does not end the method; check_target_link below decides whether
    // the recovery dialog is needed.
    if (!success) {
        message(DebuggerMessage::cannot_enter_background);
        delay_milliseconds(state(), 500);
    }
    settle(50);
    if (!check_target_link()) recover_target_link();
    after_run_refresh();
    after_run_code_refresh();
    if (!startup_.running && link_.target_is_secured()) message(DebuggerMessage::device_secure);
    tables_.hardware_mode = true;
    target_voltage_text = voltage_text(link_.target_voltage_reading());
    ui_->show_target_voltage(target_voltage_text);
    link_.set_reset_check_enabled(false);
    // Cleared only after the link has been checked or recovered. From here on, transport setup and
    // the attach paths above are skipped.
    first_connect = false;
    tables_.retry_pending_restores();
}

void Hcs08CommandSet::cmd_reset(CommandContext&) {
    ui_->set_button_enabled(RunButton::reset, false);
    link_.pulse_reset();
    follow_pc = true;
    // Dropped before reconnecting, so that the refreshes inside reset_and_connect do not show
    // memory cached before the reset.
    memory_.invalidate_cache();
    reset_and_connect();
    message(DebuggerMessage::cpu_reset);
    after_run_refresh();
    ui_->set_button_enabled(RunButton::reset, true);
}

// Returns true when the link is usable, repairing background mode if needed. With polling off it
// reports true without asking the target, so that result is no proof of a connection.
bool Hcs08CommandSet::check_target_link() {
    if (!polling) return true;
    if (!link_.set_clock(startup_.resync_argument)) return false;
    std::uint8_t s = read_bdcscr();
    constexpr std::uint8_t kBoth = bdcscr::kEnbdm | bdcscr::kBdmact;
    // Both bits must be set together; background that is enabled but not active also takes the
    // repair path and gets the core halted.
    if ((s & kBoth) != kBoth) {
        // Reset behind the debugger's back: enable background again, ten tries at most.
        write_bdcscr(static_cast<std::uint8_t>(s | bdcscr::kEnbdm));
        core_.halt();
        // The enable above is the first attempt and rounds 1 to 9 repeat it, which makes ten. The
        // read that still fails with tries at 10 gives up.
        for (int tries = 1; (read_bdcscr() & kBoth) != kBoth; ++tries) {
            if (tries == 10) return false;
            link_.set_clock(10);
            write_bdcscr(static_cast<std::uint8_t>(read_bdcscr() | bdcscr::kEnbdm));
            core_.halt();
        }
        write_bdcscr(static_cast<std::uint8_t>(read_bdcscr() | 0x88));
        settle(10);
        // The retries may have left the clock set with 10, so the session's own argument is
        // applied again before the final link test.
        link_.set_clock(startup_.resync_argument);
        line("Warning a RESET has occured.");
        state().target_running = false;
        refresh_all();
    }
    return link_.link_good();
}

// Loops until the link check passes or the program is terminating; declining the dialog aborts the
// application. The loss is counted once, however many attempts follow.
void Hcs08CommandSet::recover_target_link() {
    ++state().link_losses;
    while (!state().terminating()) {
        // Stays at connect if the dialog is already on screen, so a second one is not opened on
        // top of it.
        ModalResult choice = ModalResult::connect;
        if (!ui_->connection_dialog_visible()) choice = ui_->show_connection_dialog(startup_.selected_port);
        if (!opens_port(choice)) {
            state().abort_requested = true;
            abort_application(state());
        }
        // Hot sync only halts the core and does not call core_.connect(). The result of open_port
        // is not looked at here; check_target_link judges the outcome.
        if (choice == ModalResult::hotsync) {
            link_.open_port(startup_.selected_port);
            link_.init_transport();
            core_.halt();
            read_registers();
            if (check_target_link()) break;
        } else if (link_.open_port(startup_.selected_port)) {
            core_.connect();
            read_registers();
            if (check_target_link()) break;
        } else {
            line("Unable to open specified port.");
        }
        // Lets the windows respond between attempts, and gives a request to quit the chance to end
        // the loop.
        state().process_messages();
    }
    tables_.retry_pending_restores();
}

void Hcs08CommandSet::run_command_line_file() { varnok::run_command_line_file(loop_, groups_.download, startup_); }

void Hcs08CommandSet::target_poll() {
    // Nothing is sent while the target runs, while polling is off or during termination.
    if (state().terminating() || !polling || state().target_running) return;
    target_voltage_text = voltage_text(link_.target_voltage_reading());
    ui_->show_target_voltage(target_voltage_text);
    link_.reset_poll();
}

void Hcs08CommandSet::target_shutdown() {
    // Restores are requested while the link is still open, then pending ones get one more try.
    // Only close_link is guarded: an exception from it is swallowed so that shut-down can finish.
    tables_.restore_all();
    tables_.retry_pending_restores();
    try {
        link_.close_link();
    } catch (...) {
    }
}

}  // namespace varnok::hcs08
