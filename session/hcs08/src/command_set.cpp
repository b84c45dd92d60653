// The HCS08 target command set: construction, dispatch, the shared pieces of the run
// commands, and the register, memory, breakpoint and option commands.
#include "session/hcs08/command_set.h"

#include <algorithm>

#include "base/kstring.h"

namespace varnok::hcs08 {

namespace {

constexpr std::uint32_t kMask = 0xFFFF;

}  // namespace

Hcs08CommandSet::Hcs08CommandSet(CommandLoop& loop, Hcs08TargetPort& port, Hcs08SessionUi* ui,
                                 Hcs08DebugInfo* info, WindowHub* windows, Hcs08SessionOptions options)
    : BasicTargetCommandSet(target_command_table()),
      loop_(loop),
      state_(loop.state()),
      status_(loop.status()),
      port_(port),
      ui_(ui ? ui : &default_ui_),
      info_(info ? info : &no_info_),
      windows_(windows ? windows : &null_windows_),
      options_(std::move(options)),
      memory_(state_, port),
      dbg_(port),
      tables_(memory_, status_, loop.messages(), *info_, *this),
      disassembler_(memory_),
      fanout_(state_, *windows_, memory_),
      resolver_(*info_),
      collector_(port, status_) {
    loop_.set_target_commands(this);
    loop_.set_symbol_resolver(&resolver_);
}

Hcs08CommandSet::~Hcs08CommandSet() {
    if (loop_.parameters().symbol_resolver() == &resolver_) loop_.set_symbol_resolver(nullptr);
    loop_.set_target_commands(nullptr);
}

void Hcs08CommandSet::set_debug_info(Hcs08DebugInfo* info) {
    info_ = info ? info : &no_info_;
    tables_.set_debug_info(*info_);
    resolver_.set_debug_info(*info_);
}

// ---- HardwareBreakpoints and DebugTarget ----

int Hcs08CommandSet::hardware_count() const {
    return startup_.single_hardware_breakpoint ? 1 : dbg_.bsa_capture_mode();
}

void Hcs08CommandSet::program(std::span<const std::uint16_t> addresses) {
    dbg_.dbg_arm_trigger(addresses, regs_, memory_);
}

std::uint32_t Hcs08CommandSet::register_value(std::string_view name) {
    const std::string n = upper_case(name);
    if (n == "A") return regs_.a;
    if (n == "H") return regs_.h & 0xFF;
    if (n == "X") return regs_.x;
    if (n == "HX") return regs_.target_hx_value();
    if (n == "SP") return regs_.sp & 0xFFFF;
    if (n == "PC") return regs_.pc & 0xFFFF;
    if (n == "CCR") return regs_.GetCCR();
    return 0;
}

std::uint32_t Hcs08CommandSet::read_memory(std::uint32_t address, int bytes) {
    if (bytes == 1) return memory_.read_memory_byte(address) & 0xFF;
    if (bytes == 2) return memory_.read_memory_word(address);
    return memory_.read_memory_long(address);
}

bool Hcs08CommandSet::running() const { return state_.target_running; }

bool Hcs08CommandSet::target_running() const { return state_.target_running; }

// ---- dispatch ----

void Hcs08CommandSet::execute_target_command(CommandContext& context) {
    // Bytes a lost link kept us from putting back are put back first.
    if (tables_.restore_pending()) tables_.retry_pending_restores();
    BasicTargetCommandSet::execute_target_command(context);
}

void Hcs08CommandSet::select_lpt(int lpt) {
    if (port_.open_port(lpt)) {
        startup_.selected_port = lpt;
        follow_pc = true;
        reset_and_connect();
    } else {
        line("LPT" + std::to_string(lpt) + " does not exist, try again");
    }
}

void Hcs08CommandSet::cmd_ascii_f3(CommandContext&) { ui_->memory_window_apply_format(1); }
void Hcs08CommandSet::cmd_ascii_f6(CommandContext&) { ui_->memory_window_apply_format(2); }

void Hcs08CommandSet::cmd_register_block(CommandContext&) {
    ui_->register_block_command(add_backslash(state_.program_directory) + "*.reg");
    after_run_code_refresh();
}

void Hcs08CommandSet::cmd_dump_trace(CommandContext&) { ui_->trace_buffer_dump(); }
void Hcs08CommandSet::cmd_show_trace(CommandContext&) { ui_->trace_window_refresh(); }
void Hcs08CommandSet::cmd_stack(CommandContext&) { ui_->show_stack_window_modal(); }

void Hcs08CommandSet::cmd_capture(CommandContext& context) { logfile(context); }

void Hcs08CommandSet::cmd_capture_off(CommandContext& context) {
    if (status_.logging()) logfile(context);
}

void Hcs08CommandSet::logfile(CommandContext& context) {
    LogfileCommand lf;
    lf.file_name = std::string(context.command.token(2));
    lf.mode = std::string(context.command.token(3));
    PlainLogfileDialogs plain;
    status_.cmd_logfile(lf, loop_.dialogs() ? static_cast<LogfileDialogs&>(*loop_.dialogs()) : plain);
}

void Hcs08CommandSet::cmd_fast(CommandContext&) {
    port_.write_bdc_control(static_cast<std::uint8_t>(port_.read_bdc_status() | bdcscr::kClksw));
    delay_milliseconds(state_, 10);
    resync();
}

void Hcs08CommandSet::cmd_clock_switch(CommandContext&) {
    use_bus_clock = false;
    port_.write_bdc_control(static_cast<std::uint8_t>(port_.read_bdc_status() & ~bdcscr::kClksw));
    delay_milliseconds(state_, 10);
    resync();
}

void Hcs08CommandSet::cmd_alt_clock(CommandContext&) { select_clock(false); }
void Hcs08CommandSet::cmd_bus_clock(CommandContext&) { select_clock(true); }

void Hcs08CommandSet::select_clock(bool bus_clock) {
    use_bus_clock = bus_clock;
    delay_milliseconds(state_, 10);
    if (!port_.enter_background()) message(DebuggerMessage::no_background);
    resync();
}

void Hcs08CommandSet::cmd_trigger(CommandContext&) { ui_->show_bsa_setup(); }
void Hcs08CommandSet::cmd_arm(CommandContext&) { line("Arm"); }
void Hcs08CommandSet::cmd_show_data(CommandContext&) { line("Showdata"); }

void Hcs08CommandSet::cmd_no_poll(CommandContext&) {
    polling = false;
    line("Polling and Synchronization turned off.");
}

void Hcs08CommandSet::cmd_not_available(CommandContext&) { line("Command not available in this program."); }

// ---- shared pieces ----

void Hcs08CommandSet::message(DebuggerMessage m) { loop_.messages().show_debugger_message(m); }
void Hcs08CommandSet::line(std::string_view t) { status_.write_status_line(t); }
void Hcs08CommandSet::text(std::string_view t) { status_.write_status_text(t); }
void Hcs08CommandSet::end_line() { status_.end_status_text(); }
bool Hcs08CommandSet::key_pressed() { return poll_keyboard(state_); }

char Hcs08CommandSet::read_key() {
    char c = read_key_char(state_);
    // An extended key arrives as 0 and then its code.
    if (c == 0 && state_.key_waiting) c = read_key_char(state_);
    return c;
}

void Hcs08CommandSet::set_running(bool on, bool redraw) {
    state_.target_running = on;
    if (on && redraw) refresh_all();
}

bool Hcs08CommandSet::read_registers() { return port_.read_registers(regs_); }

void Hcs08CommandSet::write_pc(std::uint32_t value) {
    regs_.pc = value & kMask;
    port_.write_pc_sp(regs_);
}

std::optional<std::uint32_t> Hcs08CommandSet::parameter(CommandContext& context, int n) {
    context.parameters.eval_command_parameter(context.command, n);
    if (context.parameters.result.not_evaluated) return std::nullopt;
    return static_cast<std::uint32_t>(context.parameters.result.value);
}

void Hcs08CommandSet::after_run_refresh() {
    if (!state_.target_running) read_registers();
    redraw_register_windows();
}

void Hcs08CommandSet::show_new_pc() {
    after_run_refresh();
    follow_pc = true;
    refresh_code();
}

void Hcs08CommandSet::redraw_register_windows() {
    windows_->redraw_cpu_window();
    windows_->redraw_stack_window();
}

void Hcs08CommandSet::after_run_code_refresh() {
    if (state_.quiet) return;
    fanout_.refresh_code_windows();
    fanout_.refresh_memory_windows_cached();
    fanout_.refresh_variables_if_visible();
}

bool Hcs08CommandSet::source_line_at(std::uint32_t address) { return info_->source_line(address).has_value(); }

bool Hcs08CommandSet::require_debug_info() {
    if (info_->debug_info_loaded()) return true;
    line("Error: No debug information loaded. Use the HLOAD or LOAD command.");
    return false;
}

void Hcs08CommandSet::resync() { port_.set_clock(10); }

// ---- register commands ----

namespace {

// What the windows show again after a register changed.
enum class RegisterRedraw { registers, registers_and_code, everything, new_pc };

struct RegisterRow {
    int number;
    void (*set)(TMCURegisters& regs, std::uint32_t value);
    RegisterRedraw redraw;
};

std::uint8_t low_byte(std::uint32_t v) { return static_cast<std::uint8_t>(v); }
std::uint8_t low_bit(std::uint32_t v) { return static_cast<std::uint8_t>(v & 1); }

constexpr RegisterRow register_rows[] = {
    {target_cmd::kPc, [](TMCURegisters& r, std::uint32_t v) { r.pc = v & kMask; }, RegisterRedraw::new_pc},
    {cmd::kA, [](TMCURegisters& r, std::uint32_t v) { r.a = low_byte(v); }, RegisterRedraw::registers},
    {cmd::kHx,
     [](TMCURegisters& r, std::uint32_t v) {
         r.h = low_byte(v >> 8);
         r.x = low_byte(v);
     },
     RegisterRedraw::registers},
    {cmd::kSp, [](TMCURegisters& r, std::uint32_t v) { r.sp = v & 0xFFFF; }, RegisterRedraw::everything},
    {target_cmd::kCcr, [](TMCURegisters& r, std::uint32_t v) { r.SetCCR(low_byte(v)); }, RegisterRedraw::registers_and_code},
    {target_cmd::kFlagC, [](TMCURegisters& r, std::uint32_t v) { r.flag_c = low_bit(v); }, RegisterRedraw::registers},
    {target_cmd::kFlagV, [](TMCURegisters& r, std::uint32_t v) { r.flag_v = low_bit(v); }, RegisterRedraw::registers},
    {target_cmd::kFlagZ, [](TMCURegisters& r, std::uint32_t v) { r.flag_z = low_bit(v); }, RegisterRedraw::registers},
    {target_cmd::kFlagN, [](TMCURegisters& r, std::uint32_t v) { r.flag_n = low_bit(v); }, RegisterRedraw::registers},
    {cmd::kFlagH, [](TMCURegisters& r, std::uint32_t v) { r.flag_h = low_bit(v); }, RegisterRedraw::registers},
    {cmd::kX, [](TMCURegisters& r, std::uint32_t v) { r.x = low_byte(v); }, RegisterRedraw::registers},
    {cmd::kHreg, [](TMCURegisters& r, std::uint32_t v) { r.h = low_byte(v); }, RegisterRedraw::registers},
    {cmd::kFlagI, [](TMCURegisters& r, std::uint32_t v) { r.flag_i = low_bit(v); }, RegisterRedraw::registers},
};

}  // namespace

void Hcs08CommandSet::cmd_register(CommandContext& context) {
    const auto v = static_cast<std::uint32_t>(context.parameters.result.value);
    const RegisterRow* row = nullptr;
    for (const auto& r : register_rows)
        if (r.number == context.command.command_code) row = &r;
    if (!row) return;
    // The model may be older than the target (a start without a stop yet).
    if (port_.target_halted()) read_registers();
    row->set(regs_, v);
    switch (row->redraw) {
    case RegisterRedraw::new_pc:
        port_.write_pc_sp(regs_);
        show_new_pc();
        return;
    case RegisterRedraw::everything:
        port_.write_registers(regs_);
        refresh_all();
        return;
    case RegisterRedraw::registers_and_code:
        port_.write_registers(regs_);
        after_run_refresh();
        follow_pc = true;
        refresh_code();
        break;
    case RegisterRedraw::registers:
        port_.write_registers(regs_);
        after_run_refresh();
        break;
    }
    fanout_.refresh_variables_if_visible();
}

// ---- memory fill ----

void Hcs08CommandSet::cmd_fill(CommandContext& context, int unit) {
    const auto start = parameter(context, 2);
    const auto end = start ? parameter(context, 3) : std::nullopt;
    const auto value = end ? parameter(context, 4) : std::nullopt;
    if (!start || !end || !value) {
        message(DebuggerMessage::improper_parameter);
        return;
    }
    const std::uint32_t s = *start & kMask;
    const std::uint32_t e = *end & kMask;
    if (e < s) {
        message(DebuggerMessage::first_address_not_less);
        return;
    }
    if (unit > 1 && ((s & 1) || (e & 1))) {
        message(DebuggerMessage::odd_word_access);
        return;
    }
    text("Filling .");
    std::uint32_t a = s;
    bool aborted = false;
    while (a <= e) {
        if (key_pressed()) {
            aborted = true;
            break;
        }
        // Whole units only: start and end of a word or long fill are even, so the end is
        // where the last word starts, and the last long may reach past it.
        if (unit == 1) memory_.write_memory_byte(a, static_cast<std::uint8_t>(*value));
        else if (unit == 2) memory_.write_memory_word(a, static_cast<std::uint16_t>(*value));
        else memory_.write_memory_long(a, *value);
        const std::uint32_t next = a + static_cast<std::uint32_t>(unit);
        for (std::uint32_t b = a + 1; b <= next && b <= e + 1; ++b)
            if ((b & 0xFF) == 0) text(".");
        a = next;
    }
    if (aborted) {
        read_key();
        line(" User aborted");
    } else {
        line(" done");
    }
    follow_pc = true;
    after_run_code_refresh();
}

// ---- watchdog, version, quiet ----

void Hcs08CommandSet::cmd_watchdog(CommandContext&) {
    const std::uint32_t a = options_.sopt_address;
    const std::uint16_t v = memory_.read_memory_byte(a);
    if (v > 0xFF) {
        line("SIMOPT could not be read.");
        return;
    }
    const bool enabled = (v & 0x80) != 0;
    const auto written = static_cast<std::uint8_t>(enabled ? (v & 0x7F) : (v | 0x80));
    memory_.write_memory_byte(a, written);
    if (memory_.read_memory_byte(a) == written)
        line(enabled ? "Software watchdog disabled." : "Software watchdog enabled.");
    else
        line("SIMOPT could not be modified - may be written only once after reset.");
    after_run_code_refresh();
}

void Hcs08CommandSet::cmd_version(CommandContext&) {
    std::string software = "SOFTWARE  " + options_.title + " " + options_.version;
    line(software.substr(0, 67));
    const int major = port_.cable_version_major();
    const char* name = "ORVANE ";
    switch (major) {
    case 2: name = "KORDEL12 "; break;
    case 5: name = "USB HCS08/HCS12 ORVANE "; break;
    case 6: name = "VORTRA PRO "; break;
    case 7: name = "VORTRA MAX "; break;
    default: break;
    }
    line(std::string("HARDWARE  ") + name + "Firmware v" + std::to_string(major) + "." +
         pad_left_with(std::to_string(port_.cable_version_minor()), '0', 2));
}

void Hcs08CommandSet::cmd_quiet(CommandContext& context) {
    const std::string word = upper_case(trim_blanks(context.command.token(2)));
    if (word == "ON") state_.quiet = true;
    else if (word == "OFF") state_.quiet = false;
    else state_.quiet = !state_.quiet;
    refresh_all();
}

// ---- breakpoints and counters ----

void Hcs08CommandSet::cmd_br(CommandContext& context) {
    const auto address = parameter(context, 2);
    if (!address) {
        status_.report_error(ErrorMessage::improper_parameter);
        tables_.list_breakpoints();
        return;
    }
    const std::uint32_t a = *address & kMask;
    if (tables_.find_counter(a)) {
        message(DebuggerMessage::breakpoint_at_counter);
        return;
    }
    if (tables_.find_breakpoint(a)) {
        tables_.remove_breakpoint(a);
        refresh_code();
        return;
    }
    const auto passes = parameter(context, 3);
    if (tables_.set_breakpoint(a, passes ? *passes : 1)) refresh_code();
}

void Hcs08CommandSet::cmd_nobr(CommandContext& context) {
    if (trim_blanks(context.command.token(2)).empty()) {
        tables_.clear_breakpoints();
        refresh_code();
        tables_.list_breakpoints();
        return;
    }
    const auto address = parameter(context, 2);
    if (address && tables_.find_breakpoint(*address & kMask)) {
        tables_.remove_breakpoint(*address & kMask);
        refresh_code();
        return;
    }
    line("No such breakpoint at location \"" + trim_blanks(context.command.token(2)) + "\".");
}

void Hcs08CommandSet::cmd_counter(CommandContext& context) {
    if (const auto address = parameter(context, 2)) {
        if (tables_.toggle_counter(*address)) refresh_code();
        return;
    }
    const auto& counters = tables_.counters();
    if (counters.empty()) {
        line("No counters exist.");
        return;
    }
    line("Existing counters are:");
    int on_line = 0;
    for (const auto& c : counters) {
        text(pad_right(trim_blanks(info_->address_label(c.address)), 19));
        if (++on_line == 4) {
            end_line();
            on_line = 0;
        }
    }
    if (on_line != 0) end_line();
}

// ---- background-debug options ----

void Hcs08CommandSet::cmd_status_register(CommandContext& context) {
    std::optional<std::uint32_t> value = parameter(context, 2);
    if (!value) {
        const std::string prompt = "BDCSCR = " + byte_to_hex(port_.read_bdc_status()) + "-";
        if (auto typed = ui_->input_query("Change Status and Control Register Value", prompt, 2)) {
            if (!context.parameters.eval_parameter_text_keep(trim_blanks(*typed)))
                value = static_cast<std::uint32_t>(context.parameters.text_result.value);
        }
    }
    if (!value) {
        line(".");
        return;
    }
    port_.write_bdc_control(static_cast<std::uint8_t>(*value));
    delay_milliseconds(state_, 10);
    resync();
    follow_pc = true;
    after_run_code_refresh();
}

void Hcs08CommandSet::cmd_freq(CommandContext& context) {
    const bool given = !trim_blanks(context.command.token(2)).empty();
    if (given) {
        const auto f = parameter(context, 2);
        // A frequency of 0 (or one the divider cannot reach) would divide by zero or wrap.
        if (!f || *f == 0 || static_cast<std::int32_t>(*f) < 0) {
            status_.report_error(ErrorMessage::improper_parameter);
            return;
        }
        const std::uint32_t divider = *f >= 100000000u ? 0 : 100000000u / *f - 1;
        port_.set_clock_divider(static_cast<std::uint16_t>(std::min<std::uint32_t>(divider, 0xFFFF)));
    }
    const std::uint32_t hz = 100000000u / (static_cast<std::uint32_t>(port_.clock_divider()) + 1);
    line("BDC Freq = " + std::to_string(hz) + "T Hz");
}

void Hcs08CommandSet::cmd_stepsync(CommandContext& context) {
    const auto n = parameter(context, 2);
    if (!n) {
        status_.report_error(ErrorMessage::improper_parameter);
        return;
    }
    resync_after_go = *n != 0;
    line(resync_after_go ? "Step Sync Enabled." : "Step Sync Disabled.");
}

void Hcs08CommandSet::cmd_sync(CommandContext&) {
    text("Executing Sync and enabling background ..");
    resync();
    port_.write_bdc_control(static_cast<std::uint8_t>(port_.read_bdc_status() | bdcscr::kEnbdm));
    port_.enter_background();
    // Bounded like the link check: a target that never answers does not hang the debugger.
    int tries = 0;
    while ((port_.read_bdc_status() & 0xC0) != 0xC0) {
        if (++tries > 10 || key_pressed()) {
            if (state_.key_waiting) read_key();
            line(" Failed.");
            message(DebuggerMessage::no_background);
            return;
        }
        text(".");
        resync();
        port_.write_bdc_control(static_cast<std::uint8_t>(port_.read_bdc_status() | bdcscr::kEnbdm));
        port_.enter_background();
    }
    port_.write_bdc_control(static_cast<std::uint8_t>(port_.read_bdc_status() | 0x88));
    delay_milliseconds(state_, 10);
    resync();
    delay_milliseconds(state_, 10);
    line(" Done.");
    refresh_all();
}

}  // namespace varnok::hcs08
