// The ColdFire V1 target session: construction, the groups it is built from and what it gives
// them (registers, run control over the debug module, HALT words, memory blocks), and the
// ColdFire's own register, control-register, debug-module and cable commands.
#include "session/coldfire/command_set.h"

#include <algorithm>

#include "base/kstring.h"

namespace varnok::coldfire {

namespace {

std::string hex8(std::uint32_t v) { return long_to_hex(v); }

// A policy for the cable once its session is gone: the transfer fails.
FailExportOnLinkDown& detached_policy() {
    static FailExportOnLinkDown policy;
    return policy;
}

}  // namespace

std::string cfv1_cpu_state_text(const CfAllRegisters& regs, const std::string& disassembly) {
    std::string text = "PC:" + hex8(regs.pc) + " SR:" + word_to_hex(regs.sr) + " " + cf_sr_text(regs.sr) +
                       " A7:" + hex8(regs.a[7]);
    const std::string instruction(cf_instruction_text(disassembly));
    if (!instruction.empty()) text += " [" + instruction + "]";
    return text;
}

Cfv1CommandSet::Cfv1CommandSet(CommandLoop& loop, Cfv1Target& target, PortOpener& opener, Cfv1SessionUi* ui,
                               TargetDebugInfo* info, WindowHub* windows, Cfv1SessionOptions options)
    : BasicTargetCommandSet(cfv1_command_table()),
      TargetCommandGroup(static_cast<TargetSession&>(*this)),
      loop_(loop),
      target_(target),
      opener_(opener),
      ui_(ui ? ui : &default_ui_),
      info_(info ? info : &no_info_),
      windows_(windows ? windows : &null_windows_),
      options_(options),
      cache_(target),
      memory_(*this),
      tables_(*this, loop.status(), loop.messages(), *info_, *this, kAddressMask),
      namer_(info_),
      disassembler_(*this, &namer_),
      fanout_(loop.state(), *windows_, memory_),
      resolver_(*info_),
      groups_(*this) {
    loop_.set_target_commands(this);
    loop_.set_symbol_resolver(&resolver_);
    loop_.state().set_parameter_mask(kAddressMask);
    info_->set_program_counter_source([this] { return pc(); });
    target_.cable().set_policy(*this);
    target_.settings.no_ints_during_step = options_.no_ints_during_step;
}

Cfv1CommandSet::~Cfv1CommandSet() {
    target_.cable().set_policy(detached_policy());
    info_->set_program_counter_source({});
    if (loop_.parameters().symbol_resolver() == &resolver_) loop_.set_symbol_resolver(nullptr);
    loop_.set_target_commands(nullptr);
}

void Cfv1CommandSet::set_debug_info(TargetDebugInfo* info) {
    info_->set_program_counter_source({});
    info_ = info ? info : &no_info_;
    info_->set_program_counter_source([this] { return pc(); });
    tables_.set_debug_info(*info_);
    resolver_.set_debug_info(*info_);
}

CommandGroup* Cfv1CommandSet::group(CommandGroupId id) {
    return groups_.group(id, static_cast<TargetCommandGroup*>(this));
}

bool Cfv1CommandSet::target_running() const { return loop_.state().target_running; }

void Cfv1CommandSet::execute_target_command(CommandContext& context) {
    // What the target answered in an earlier command says nothing about it now.
    halt_seen_ = false;
    step_failed_ = false;
    // Words a lost link kept us from putting back are put back first.
    if (tables_.restore_pending()) tables_.retry_pending_restores();
    struct CloseBracket {
        Cfv1CommandSet& set;
        ~CloseBracket() { set.close_step_bracket(); }
    } close{*this};
    BasicTargetCommandSet::execute_target_command(context);
}

// ---- what the shared groups ask of the target ----

void Cfv1CommandSet::load_all_registers() {
    regs_ = target_.cfv1_read_all_registers();
    target_.cpu.pc = regs_.pc;
    target_.cpu.sr = regs_.sr;
    target_.cpu.vbr = regs_.vbr;
}

bool Cfv1CommandSet::read_registers() {
    if (step_failed_) {
        step_failed_ = false;
        return false;
    }
    // The registers can be read only while the core is halted; a step or a stop that was seen
    // halted spares the status read.
    if (!halt_seen_ && !halted()) return false;
    load_all_registers();
    return target_.cable().link_good();
}

void Cfv1CommandSet::write_pc(std::uint32_t value) {
    target_.cpu.pc = value;
    regs_.pc = value;
    target_.cfv1_put_pc();
}

std::string Cfv1CommandSet::cpu_state_text() {
    load_all_registers();
    std::uint32_t a = regs_.pc;
    return cfv1_cpu_state_text(regs_, disassembler_.cf_disassemble_text(a));
}

void Cfv1CommandSet::close_step_bracket() noexcept {
    if (!step_bracket_open_) return;
    step_bracket_open_ = false;
    try {
        target_.cfv1_after_step();
    } catch (...) {
    }
}

bool Cfv1CommandSet::wait_for_halt() {
    const bool stopped = target_.cfv1_wait_for_halt();
    slots_ = 4;
    return stopped;
}

bool Cfv1CommandSet::hardware_slot_at(std::uint32_t address) const {
    const auto& entries = tables_.breakpoints();
    const std::size_t n = std::min<std::size_t>(programmed_slots_, entries.size());
    for (std::size_t i = 0; i < n; ++i)
        if (entries[i].address == address) return true;
    return false;
}

void Cfv1CommandSet::resume() {
    close_step_bracket();
    halt_seen_ = false;
    cache_.invalidate();
    target_.cfv1_resume();
}

void Cfv1CommandSet::ensure_link() {
    CableLayer& cable = target_.cable();
    if (!cable.link_good() && !recovering_) cable.cable_check_link();
}

void Cfv1CommandSet::step_one() {
    ensure_link();
    // BEFORE_STEP reads the CSR once; the steps of one command share it until AFTER_STEP.
    if (!step_bracket_open_) {
        target_.cfv1_before_step();
        step_bracket_open_ = true;
    }
    // Stepping off a PC breakpoint with the trigger armed: the trigger waits for the step.
    const bool rearm = programmed_slots_ > 0 && hardware_slot_at(target_.cpu.pc);
    if (rearm) target_.cfv1_disarm_hw_breakpoints();
    cache_.invalidate();
    target_.cfv1_go_from_pc();
    const bool stopped = wait_for_halt();
    if (rearm) target_.cfv1_arm_hw_breakpoints();
    halt_seen_ = stopped;
    step_failed_ = !stopped;
}

bool Cfv1CommandSet::halted() {
    ensure_link();
    const bool stopped = target_.cfv1_is_halted();
    if (stopped) halt_seen_ = true;
    return stopped;
}

bool Cfv1CommandSet::force_background() {
    close_step_bracket();
    const bool stopped = target_.cfv1_enter_background();
    slots_ = 4;
    halt_seen_ = stopped;
    return stopped;
}

void Cfv1CommandSet::begin_timed_run() {
    close_step_bracket();
    halt_seen_ = false;
    cache_.invalidate();
    target_.cfv1_go_from_pc();
}

std::uint32_t Cfv1CommandSet::next_instruction(std::uint32_t address) {
    std::uint32_t a = address;
    disassembler_.cf_disassemble(a);
    return a;
}

void Cfv1CommandSet::arm_stop(std::uint32_t address) {
    target_.cfv1_set_hw_breakpoint(address, 1);
    programmed_slots_ = std::max(programmed_slots_, 1u);
}

void Cfv1CommandSet::disarm_stop() {
    target_.cfv1_clear_hw_breakpoint(1);
    programmed_slots_ = 0;
}

bool Cfv1CommandSet::cable_usable() const {
    const InterfaceKind kind = target_.cable().kind();
    return kind == InterfaceKind::usb_cable || kind == InterfaceKind::programmer;
}

bool Cfv1CommandSet::open_port(int port) {
    CableLink link;
    if (!opener_.open_port_number(port, link)) return false;
    target_.cable().attach(link);
    // A ColdFire V1 part is reached through a USB cable or a programmer only.
    return cable_usable();
}

std::optional<std::vector<std::string>> Cfv1CommandSet::trace_dump_lines() {
    // Each PC as its listing line, the ages in one column.
    constexpr std::size_t kListingWidth = 40;
    return trace_.dump_lines([this](std::uint32_t pc) {
        std::uint32_t at = pc;
        std::string line;
        disassembler_.disassemble(at, line);
        std::string listing = trim_trailing(line);
        if (listing.size() < kListingWidth) listing.resize(kListingWidth, ' ');
        return listing;
    });
}

bool Cfv1CommandSet::select_port(int port) {
    if (!open_port(port)) return false;
    startup_.selected_port = port;
    follow_pc = true;
    reset_and_connect();
    return true;
}

std::string Cfv1CommandSet::software_name() const {
    const ProgramIdentity& program = loop_.state().program;
    return program.title + " " + program.version;
}

varnok::CableVersion Cfv1CommandSet::cable_version() {
    const auto& v = target_.cable().version();
    return {std::string(CableLayer::model_text(ModelTable::cfv1, v.major)), v.major, v.minor};
}

std::string_view Cfv1CommandSet::LabelNamer::label_at(std::uint32_t address) const {
    // The map answers with the address in hex where no label stands: the disassembler prints
    // that itself.
    label_ = info_->address_label(address);
    if (label_ == long_to_hex(address)) return {};
    return label_;
}

// ---- HardwareBreakpoints ----

void Cfv1CommandSet::program(std::span<const std::uint32_t> addresses) {
    const unsigned n = static_cast<unsigned>(std::min<std::size_t>(addresses.size(), 4));
    for (unsigned slot = 1; slot <= n; ++slot) target_.cfv1_set_hw_breakpoint(addresses[slot - 1], slot);
    programmed_slots_ = n;
}

void Cfv1CommandSet::disarm() {
    for (unsigned slot = 1; slot <= programmed_slots_; ++slot) target_.cfv1_clear_hw_breakpoint(slot);
    programmed_slots_ = 0;
}

// ---- BreakpointMemory ----

std::optional<std::uint32_t> Cfv1CommandSet::read_patch(std::uint32_t address) {
    const std::uint16_t value = target_.cfv1_read_data_word(address);
    if (target_.bus_error || !target_.cable().link_good()) return std::nullopt;
    return value;
}

bool Cfv1CommandSet::write_patch(std::uint32_t address, std::uint32_t value) {
    cache_.invalidate();
    target_.cfv1_write_data_word(address, static_cast<std::uint16_t>(value));
    return !target_.bus_error && target_.cable().link_good();
}

void Cfv1CommandSet::force_patch(std::uint32_t address, std::uint32_t value) {
    cache_.invalidate();
    target_.cfv1_write_data_word(address, static_cast<std::uint16_t>(value));
}

bool Cfv1CommandSet::is_ram(std::uint32_t address) {
    const std::uint32_t a = address & ~std::uint32_t{3};
    // A test pattern written into a peripheral register can change the hardware for good
    // (the clock source, write-once options): peripheral space is never RAM here.
    if ((a & 0xFFFFFF) >= Cfv1ReadCache::kPeripheralSpace) return false;
    const std::uint32_t saved = target_.cfv1_read_data_long(a);
    if (target_.bus_error) return false;
    constexpr std::uint32_t kPattern = 0x11AA55FF;
    target_.cfv1_write_data_long(a, kPattern);
    const std::uint32_t back = target_.cfv1_read_data_long(a);
    const bool error = target_.bus_error;
    target_.cfv1_write_data_long(a, saved);
    cache_.invalidate();
    return !error && back == kPattern && target_.cable().link_good();
}

// ---- TargetBlocks ----

void Cfv1CommandSet::write_block(std::uint32_t address, std::span<const std::uint8_t> data) {
    cache_.invalidate();
    target_.cfv1_put_data_byte_block(address, data);
}

bool Cfv1CommandSet::read_block(std::uint32_t address, std::span<std::uint8_t> out) {
    if (out.empty()) return true;
    std::vector<std::uint8_t> errors(out.size(), 0);
    if (!target_.cfv1_get_data_block(address, static_cast<std::uint32_t>(out.size()), 4, out.data(), errors.data()))
        return false;
    if (!target_.cable().link_good()) return false;
    return std::none_of(errors.begin(), errors.end(), [](std::uint8_t e) { return e != 0; });
}

std::uint16_t Cfv1CommandSet::read_byte(std::uint32_t address) {
    const std::uint8_t v = target_.cfv1_read_data_byte(address);
    return target_.bus_error ? CfReadCache::kUnreadable : v;
}

// ---- CodeMemory ----

std::uint32_t Cfv1CommandSet::read_code_word(std::uint32_t address) {
    cache_.set_running(loop_.state().target_running);
    const std::uint16_t w = cache_.cfv1_cached_read_word(address);
    return target_.bus_error ? kBusError : w;
}

// ---- DebugTarget ----

std::uint32_t Cfv1CommandSet::register_value(std::string_view name) {
    const std::string n = upper_case(name);
    if (n.size() == 2 && (n[0] == 'D' || n[0] == 'A') && n[1] >= '0' && n[1] <= '7') {
        const auto i = static_cast<std::size_t>(n[1] - '0');
        return n[0] == 'D' ? regs_.d[i] : regs_.a[i];
    }
    if (n == "PC") return regs_.pc;
    if (n == "SR") return regs_.sr;
    if (n == "VBR") return regs_.vbr;
    return 0;
}

std::uint32_t Cfv1CommandSet::read_memory(std::uint32_t address, int bytes) {
    if (bytes == 1) return memory_.read_memory_byte(address) & 0xFF;
    if (bytes == 2) return memory_.read_memory_word(address);
    return memory_.read_memory_long(address);
}

bool Cfv1CommandSet::running() const { return loop_.state().target_running; }

// ---- Memory ----

void Cfv1CommandSet::Memory::sync_running() { set_.cache_.set_running(set_.loop_.state().target_running); }

std::uint16_t Cfv1CommandSet::Memory::read_memory_byte(std::uint32_t address) {
    sync_running();
    return set_.cache_.cfv1_cached_read_byte(address);
}

std::uint16_t Cfv1CommandSet::Memory::read_memory_word(std::uint32_t address) {
    sync_running();
    return set_.cache_.cfv1_cached_read_word(address);
}

std::uint32_t Cfv1CommandSet::Memory::read_memory_long(std::uint32_t address) {
    sync_running();
    return set_.cache_.cfv1_cached_read_long(address);
}

void Cfv1CommandSet::Memory::write_memory_byte(std::uint32_t address, std::uint8_t value) {
    set_.cache_.cfv1_write_byte(address, value);
}

void Cfv1CommandSet::Memory::write_memory_word(std::uint32_t address, std::uint16_t value) {
    set_.cache_.cfv1_write_word(address, value);
}

void Cfv1CommandSet::Memory::write_memory_long(std::uint32_t address, std::uint32_t value) {
    set_.cache_.cfv1_write_long(address, value);
}

// ---- register commands ----

namespace {

struct FlagRow {
    int number;
    unsigned bit;
    bool stack;  // S and M change the active stack pointer
};

constexpr FlagRow flag_rows[] = {
    {target_cmd::kFlagC, 0, false}, {target_cmd::kFlagV, 1, false}, {target_cmd::kFlagZ, 2, false},
    {target_cmd::kFlagN, 3, false}, {cmd::kFlagX, 4, false},        {cmd::kFlagI0, 8, false},
    {cmd::kFlagI1, 9, false},       {cmd::kFlagI2, 10, false},      {cmd::kFlagS, 13, true},
    {cmd::kFlagT0, 14, false},      {cmd::kFlagT1, 15, false},      {cmd::kFlagM, 12, true},
};

}  // namespace

void Cfv1CommandSet::after_register_change(bool stack_too) {
    if (stack_too) {
        regs_.a[7] = target_.cfv1_get_add_reg(7);
        windows_->redraw_stack_window();
    }
    windows_->redraw_cpu_window();
    fanout_.refresh_variables_if_visible();
}

void Cfv1CommandSet::cmd_register(CommandContext& context) {
    const auto v = static_cast<std::uint32_t>(context.parameters.result.value);
    const int n = context.command.command_code;
    if (n == target_cmd::kPc) {
        if (v & 1) {
            message(DebuggerMessage::odd_instruction);
            return;
        }
        write_pc(v);
        show_new_pc();
        return;
    }
    if (n == target_cmd::kCcr) {
        target_.cfv1_put_ccr(static_cast<std::uint16_t>(v));
        regs_.sr = target_.cpu.sr;
        after_register_change(true);
        return;
    }
    for (const FlagRow& row : flag_rows) {
        if (row.number != n) continue;
        std::uint16_t sr = target_.cfv1_get_ccr();
        const auto mask = static_cast<std::uint16_t>(1u << row.bit);
        sr = static_cast<std::uint16_t>((v & 1) ? (sr | mask) : (sr & ~mask));
        target_.cfv1_put_ccr(sr);
        regs_.sr = target_.cpu.sr;
        after_register_change(row.stack);
        return;
    }
    if (n == cmd::kVbr) {
        target_.cfv1_put_vbr(v);
        regs_.vbr = target_.cpu.vbr;
        after_register_change(false);
        return;
    }
    if (n >= cmd::kD0 && n < cmd::kD0 + 8) {
        const auto r = static_cast<unsigned>(n - cmd::kD0);
        target_.cfv1_put_data_reg(r, v);
        regs_.d[r] = v;
        after_register_change(false);
        return;
    }
    if (n >= cmd::kA0 && n < cmd::kA0 + 8) {
        const auto r = static_cast<unsigned>(n - cmd::kA0);
        target_.cfv1_put_add_reg(r, v);
        regs_.a[r] = v;
        after_register_change(r == 7);
    }
}

void Cfv1CommandSet::cmd_status(CommandContext&) {
    std::uint32_t a = target_.cpu.pc;
    line("PC = " + disassembler_.cf_disassemble_text(a));
    std::string d = "Dn =";
    std::string an = "An =";
    for (unsigned r = 0; r < 8; ++r) {
        regs_.d[r] = target_.cfv1_get_data_reg(r);
        d += " " + hex8(regs_.d[r]);
    }
    for (unsigned r = 0; r < 8; ++r) {
        regs_.a[r] = target_.cfv1_get_add_reg(r);
        an += " " + hex8(regs_.a[r]);
    }
    line(d);
    line(an);
    line("VBR= " + hex8(target_.cpu.vbr) + "     CCR= " + word_to_hex(target_.cpu.sr));
}

// CONTROL and DEBUGREG: a register read, shown in the question box, and the answer written.
void Cfv1CommandSet::read_control_like(CommandContext& context, bool debug_module) {
    const auto number_given = parameter(context, 2);
    if (!number_given) {
        message(DebuggerMessage::improper_parameter);
        return;
    }
    const std::uint32_t number = debug_module ? (*number_given & 0xFF) : (*number_given & 0xFFFF);
    // The debug module has 32 registers; a larger number would reach another one.
    if (debug_module && number > 0x1F) {
        message(DebuggerMessage::improper_parameter);
        return;
    }
    const std::string number_text = word_to_hex(static_cast<std::uint16_t>(number));
    std::optional<std::uint32_t> value = parameter(context, 3);
    if (!value) {
        std::uint32_t current = 0;
        if (debug_module) {
            current = target_.cfv1_read_debug_module(number);
        } else {
            current = target_.cfv1_get_control(number);
            if (target_.bus_error) {
                line("An error occured while reading control address $" + number_text + ".");
                return;
            }
        }
        const std::string caption = debug_module ? "Change DEBUG MODULE Value" : "Change CONTROL Value";
        const std::string prompt = std::string(debug_module ? "DEBUG[" : "CONTROL[") + number_text + "]=" +
                                   hex8(current) + "-";
        const auto typed = ui_->input_query(caption, prompt, 8);
        if (!typed) return;
        if (context.parameters.eval_parameter_text_keep(trim_blanks(*typed))) return;
        value = static_cast<std::uint32_t>(context.parameters.text_result.value);
    }
    if (debug_module) {
        target_.cfv1_write_debug_module(number, *value);
        return;
    }
    target_.cfv1_put_control(number, *value);
    if (target_.bus_error) line("An error occured while writing control address $" + number_text + ".");
}

void Cfv1CommandSet::cmd_control(CommandContext& context) { read_control_like(context, false); }
void Cfv1CommandSet::cmd_debug_register(CommandContext& context) { read_control_like(context, true); }

void Cfv1CommandSet::cmd_mbar(CommandContext& context) {
    const auto value = parameter(context, 2);
    if (!value) {
        message(DebuggerMessage::improper_parameter);
        return;
    }
    register_base_ = *value & ~std::uint32_t{0xFFF};
}

void Cfv1CommandSet::cmd_register_block(CommandContext&) {
    if (!register_base_) {
        line("Can't read MBAR/IPSBAR on this device. Use the MBAR command to indicate the register base.");
        return;
    }
    ui_->register_block_command(add_backslash(state().program_directory) + "*.reg", *register_base_, register_mask_);
    after_run_code_refresh();
}

void Cfv1CommandSet::cmd_watchdog(CommandContext&) {
    if (chip_mode_ != ChipMode::none) {
        message(DebuggerMessage::not_for_360_340);
        return;
    }
    const std::uint32_t a = options_.watchdog_address;
    const std::uint16_t v = memory_.read_memory_byte(a);
    if (v > 0xFF) {
        line("SYPCR could not be modified - may be written only once after reset.");
        return;
    }
    const auto written = static_cast<std::uint8_t>(v ^ 0x80);
    memory_.write_memory_byte(a, written);
    const std::uint16_t back = memory_.read_memory_byte(a);
    if (back != written)
        line("SYPCR could not be modified - may be written only once after reset.");
    else
        line((back & 0x80) ? "Software watchdog enabled." : "Software watchdog disabled.");
    after_run_code_refresh();
}

void Cfv1CommandSet::cmd_sim7(CommandContext&) {
    if (chip_mode_ == ChipMode::none) register_mask_ = 0xFF7FFFFF;
}

void Cfv1CommandSet::cmd_chip_mode(CommandContext&) {
    line("Command no longer supported. Mode detected automatically.");
}

void Cfv1CommandSet::cmd_serial(CommandContext& context) {
    constexpr std::uint32_t bauds[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 14400, 28800, 57600, 115200};
    auto valid_baud = [&](std::uint32_t b) { return std::find(std::begin(bauds), std::end(bauds), b) != std::end(bauds); };
    SerialSettings s;
    bool ok = context.command.token_count >= 6;
    if (ok) {
        const auto port = parameter(context, 2);
        ok = port && (*port == 1 || *port == 2);
        if (ok) s.port = static_cast<int>(*port);
    }
    if (ok) {
        const auto given = parameter(context, 3);
        std::uint32_t baud = given.value_or(0);
        if (!valid_baud(baud)) {
            // A decimal rate read in another radix: once more as decimal.
            const auto again = context.parameters.evaluate_word(std::string(context.command.token(3)) + "T", 10);
            baud = again ? static_cast<std::uint32_t>(*again) : 0;
        }
        ok = valid_baud(baud);
        s.baud = baud;
    }
    if (ok) {
        const std::string parity = upper_case(trim_blanks(context.command.token(4)));
        ok = parity == "E" || parity == "N" || parity == "O";
        if (ok) s.parity = parity[0];
    }
    if (ok) {
        const std::string data = trim_blanks(context.command.token(5));
        const std::string stop = trim_blanks(context.command.token(6));
        ok = (data == "7" || data == "8") && (stop == "1" || stop == "2");
        if (ok) {
            s.data_bits = data[0] - '0';
            s.stop_bits = stop[0] - '0';
        }
    }
    if (!ok) {
        line("Proper use : SERIAL (1 or 2) (baud) (parity) (data bits) (stop bits) ");
        line("example : SERIAL 1 9600 n 8 1");
        line("SERIAL mode disabled.");
        serial_.reset();
        serial_terminal_mode = false;
        return;
    }
    serial_ = s;
}

void Cfv1CommandSet::cmd_serial_on(CommandContext&) {
    if (ui_->terminal_serial_open()) {
        line("COM port is already open.");
        return;
    }
    if (!serial_) {
        line("You must use the SERIAL command to set up parameters.");
        return;
    }
    if (const auto error = ui_->open_terminal_serial(*serial_)) {
        line("Failure (" + *error + ").");
        ui_->close_terminal_serial();
        return;
    }
    serial_terminal_mode = true;
}

void Cfv1CommandSet::cmd_serial_off(CommandContext&) {
    serial_terminal_mode = false;
    if (const auto error = ui_->close_terminal_serial()) line("COM Error (" + *error + ").");
}

void Cfv1CommandSet::select_clock(bool bus_clock) {
    target_.clock.clock_source_select = bus_clock;
    delay_milliseconds(state(), 10);
    if (!force_background()) message(DebuggerMessage::no_background);
    target_.cfv1_sync_and_set_speed(10);
}

void Cfv1CommandSet::cmd_cable_flash(CommandContext& context) {
    const auto address = parameter(context, 2);
    if (!address) {
        status().report_error(ErrorMessage::improper_parameter);
        return;
    }
    CableLayer& cable = target_.cable();
    const std::uint32_t timeout =
        context.command.command_code == cmd::k12R ? CableLayer::kLongTimeoutMs : CableLayer::kShortTimeoutMs;
    auto a = static_cast<std::uint16_t>(*address);
    text(word_to_hex(a) + " ");
    for (int i = 0; i < 8; ++i, a = static_cast<std::uint16_t>(a + 2)) {
        cable.cable_put_byte(4);
        cable.cable_put_byte(static_cast<std::uint8_t>(a >> 8));
        cable.cable_put_byte(static_cast<std::uint8_t>(a));
        cable.cable_put_last_byte(2, timeout);
        const std::uint16_t w = cable.cable_receive_word();
        text(byte_to_hex(static_cast<std::uint8_t>(w >> 8)) + " " + byte_to_hex(static_cast<std::uint8_t>(w)) + " ");
    }
    end_line();
}

void Cfv1CommandSet::cmd_synch(CommandContext& context) {
    if (!ui_->udp_test_form_exists()) return;
    context.parameters.eval_command_parameter(context.command, 2, 10);
    const auto& r = context.parameters.result;
    const std::uint16_t port =
        r.not_evaluated || r.value <= 0 || r.value > 0xFFFF ? 30000 : static_cast<std::uint16_t>(r.value);
    ui_->open_udp_test_port(port, upper_case(trim_blanks(context.command.token(3))) == "SHOW");
}

}  // namespace varnok::coldfire
