/*
 * Carries out the debugger's target commands for a ColdFire core and keeps a register model, a
 * read cache and a count of programmed breakpoint slots in step with what the core is told. A
 * command enters through execute_target_command, runs its handler and leaves with any open step
 * bracket closed. Run control remembers whether a halt was already seen, so that register reads
 * can skip a status query. When the cable reports a lost link, recovery loops through the
 * connection dialog until the target is back or the session ends, then retries pending breakpoint
 * restores.
 */
#include "session/coldfire/coldfire_command_set.h"

#include <algorithm>

#include "base/kstring.h"
#include "cpu/coldfire/register_lines.h"
#include "probe/coldfire/cf_target_operations.h"

namespace varnok::coldfire {

namespace {

// A policy for the cable once its session is gone: the transfer fails.
FailExportOnLinkDown& detached_policy() {
    // Static, so it outlives the command set and the cable can keep the reference after the
    // destructor has run.
    static FailExportOnLinkDown policy;
    return policy;
}

}  // namespace

// Null ui, info or windows are replaced by default objects, so the rest of the class uses these
// pointers without testing them. The body registers this object with the loop, the cable and the
// debug information; the destructor has to undo what points back here, or they would call into a
// destroyed object.
ColdFireCommandSet::ColdFireCommandSet(const TargetCommandTable& table, CommandLoop& loop, CableLayer& cable,
                                       PortOpener& opener, Cfv1SessionUi* ui, TargetDebugInfo* info,
                                       WindowHub* windows, CfReadCache& cache, ColdFireOperations& core)
    : BasicTargetCommandSet(table),
      TargetCommandGroup(static_cast<TargetSession&>(*this)),
      loop_(loop),
      cable_(cable),
      core_(core),
      read_cache_(cache),
      opener_(opener),
      ui_(ui ? ui : &default_ui_),
      info_(info ? info : &no_info_),
      windows_(windows ? windows : &null_windows_),
      memory_(cache, loop.state()),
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
    cable_.set_policy(*this);
}

ColdFireCommandSet::~ColdFireCommandSet() {
    // The cable is detached first, so a transfer failing from here on cannot start a recovery on
    // an object being destroyed. The resolver is withdrawn only if it is still ours; another one
    // set since then stays.
    cable_.set_policy(detached_policy());
    info_->set_program_counter_source({});
    if (loop_.parameters().symbol_resolver() == &resolver_) loop_.set_symbol_resolver(nullptr);
    loop_.set_target_commands(nullptr);
}

void ColdFireCommandSet::set_debug_info(TargetDebugInfo* info) {
    // The old debug information drops its callback before the pointer moves, because the callback
    // captures this object. The tables and the resolver are told too, so that all of them use the
    // same debug information.
    info_->set_program_counter_source({});
    info_ = info ? info : &no_info_;
    info_->set_program_counter_source([this] { return pc(); });
    tables_.set_debug_info(*info_);
    resolver_.set_debug_info(*info_);
}

CommandGroup* ColdFireCommandSet::group(CommandGroupId id) {
    return groups_.group(id, static_cast<TargetCommandGroup*>(this));
}

bool ColdFireCommandSet::target_running() const { return loop_.state().target_running; }

void ColdFireCommandSet::execute_target_command(CommandContext& context) {
    // What the target answered in an earlier command says nothing about it now.
    halt_seen_ = false;
    // Cleared as well, or a failed step in the last command would make the first read_registers of
    // this one return false.
    step_failed_ = false;
    // Words a lost link kept us from putting back are put back first.
    if (tables_.restore_pending()) tables_.retry_pending_restores();
    // A destructor does the closing, so the bracket is also closed when the handler throws. Steps
    // made within one command can share one bracket.
    struct CloseBracket {
        ColdFireCommandSet& set;
        ~CloseBracket() { set.close_step_bracket(); }
    } close{*this};
    BasicTargetCommandSet::execute_target_command(context);
}

std::string ColdFireCommandSet::cpu_state_text() {
    load_all_registers();
    std::uint32_t a = regs_.pc;
    return cfv1_cpu_state_text(regs_, disassembler_.cf_disassemble_text(a));
}

std::vector<std::string> ColdFireCommandSet::register_lines() {
    load_all_registers();
    // The CPU window's own text layout, whether or not the build has the window.
    return cf_register_lines(cf_register_texts(CfCpuRegisters{regs_.d, regs_.a, regs_.sr, regs_.pc, regs_.vbr}));
}

void ColdFireCommandSet::close_step_bracket() noexcept {
    if (!step_bracket_open_) return;
    // The flag drops before the call: if end_step loses the link, recovery calls this method again
    // and must find the bracket closed. Exceptions stop here, since this also runs from a
    // destructor.
    step_bracket_open_ = false;
    try {
        core_.end_step();
    } catch (...) {
    }
}

bool ColdFireCommandSet::select_port(int port) {
    // A port that does not open leaves selected_port unchanged and nothing is reset.
    if (!open_port(port)) return false;
    startup_.selected_port = port;
    follow_pc = true;
    reset_and_connect();
    return true;
}

std::string ColdFireCommandSet::software_name() const {
    const ProgramIdentity& program = loop_.state().program;
    return program.title + " " + program.version;
}

std::optional<varnok::CableVersion> ColdFireCommandSet::cable_version() {
    const auto& v = cable_.version();
    return varnok::CableVersion{std::string(CableLayer::model_text(model_table(), v.major)), v.major, v.minor};
}

bool ColdFireCommandSet::check_target_link() {
    close_step_bracket();
    // A link that failed in the command comes back through the dialog first.
    if (!cable_.link_good()) cable_.cable_check_link();
    // With the counter at 2 before the check, a link lost and recovered inside it makes 3, so a
    // failed answer is asked for once more. If it is still 2, the target simply did not answer and
    // the result is false.
    const unsigned recoveries = recoveries_;
    if (link_answers(true)) return true;
    // A recovery while checking leaves a working target: the check is made again on it.
    return recoveries != recoveries_ && link_answers(true);
}

void ColdFireCommandSet::link_down(CableLayer&) {
    // A transfer inside the recovery failed: the recovery sees it and asks again.
    if (recovering_) return;
    recover_target_link();
}

// Runs until a connection is made or the program is terminating. recovering_ keeps it from
// nesting: a transfer that fails while connecting comes back through link_down, which then returns
// at once and leaves the next attempt to this loop. Done clears the flag even when an exception
// leaves the method.
void ColdFireCommandSet::recover_target_link() {
    if (recovering_) return;
    recovering_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{recovering_};
    ++recoveries_;
    ++state().link_losses;
    close_step_bracket();
    while (!state().terminating()) {
        // With the dialog already on screen it is not opened a second time, and the attempt goes
        // on as if connect had been chosen.
        ModalResult choice = ModalResult::connect;
        if (!ui_->connection_dialog_visible()) {
            choice = ui_->show_connection_dialog(startup_.selected_port);
            dialog_answered(choice);
        }
        if (!opens_port(choice)) {
            state().abort_requested = true;
            abort_application(state());
        }
        try {
            if (connect_after_dialog(choice)) break;
        } catch (const CableLinkLost&) {
            // The interface stopped answering again: the dialog comes back.
        }
        state().process_messages();
    }
    ui_->connected();
    tables_.retry_pending_restores();
}

void ColdFireCommandSet::run_command_line_file() { varnok::run_command_line_file(loop_, groups_.download, startup_); }

void ColdFireCommandSet::target_poll() {
    if (state().terminating()) return;
    // Only a running program changes memory between commands, so a halted target costs no
    // transfers here.
    if (state().target_running) fanout_.refresh_variables_if_visible();
}

void ColdFireCommandSet::target_shutdown() {
    // Breakpoint words are put back before on_shutdown runs, and those that failed the first time
    // get one more try. Errors from closing the bracket or from on_shutdown are swallowed, so that
    // they do not stop the program from closing.
    tables_.restore_all();
    tables_.retry_pending_restores();
    try {
        close_step_bracket();
        on_shutdown();
    } catch (...) {
    }
}

std::uint32_t ColdFireCommandSet::next_instruction(std::uint32_t address) {
    std::uint32_t a = address;
    // The disassembler moves a past the instruction it decodes, and its other result is dropped. A
    // two-byte instruction at 0x1000 gives 0x1002, a six-byte one 0x1006.
    disassembler_.cf_disassemble(a);
    return a;
}

bool ColdFireCommandSet::hardware_slot_at(std::uint32_t address) const {
    const auto& entries = tables_.breakpoints();
    // The first programmed_slots_ entries of the list are taken as the ones in hardware. With 3
    // entries and 1 slot only entry 0 counts; the minimum keeps the loop inside a list that is
    // shorter than the count.
    const std::size_t n = std::min<std::size_t>(programmed_slots_, entries.size());
    for (std::size_t i = 0; i < n; ++i)
        if (entries[i].address == address) return true;
    return false;
}

// ---- DebugTarget ----

std::uint32_t ColdFireCommandSet::register_value(std::string_view name) { return cf_register_value(regs_, name); }

std::uint32_t ColdFireCommandSet::read_memory(std::uint32_t address, int bytes) { return memory_.read(address, bytes); }

bool ColdFireCommandSet::running() const { return loop_.state().target_running; }

// ---- the commands alike on every core ----

void ColdFireCommandSet::after_register_change(bool stack_too) {
    // A write to SR can switch between the supervisor and the user stack pointer, so A7 is fetched
    // again; one that can't be read becomes 0.
    if (stack_too) {
        regs_.a[7] = core_.read_register(cf_register::kA0 + 7).value_or(0);
        windows_->redraw_stack_window();
    }
    windows_->redraw_cpu_window();
    // Shown or hidden: a hidden window must not show the values of before when shown again.
    fanout_.refresh_variables();
}

// Returns model_sr() and not the argument, so callers store what the model reports after the
// write, not what they asked for.
std::uint16_t ColdFireCommandSet::put_sr(std::uint16_t sr) {
    core_.write_register(cf_register::kSr, sr);
    return model_sr();
}

void ColdFireCommandSet::cmd_register(CommandContext& context) {
    const auto v = static_cast<std::uint32_t>(context.parameters.result.value);
    const int n = context.command.command_code;
    if (n == target_cmd::kPc) {
        // Instructions start on even addresses, so 0x1001 is refused before the model or the core
        // changes.
        if (v & 1) {
            message(DebuggerMessage::odd_instruction);
            return;
        }
        write_pc(v);
        show_new_pc();
        return;
    }
    if (n == target_cmd::kCcr) {
        regs_.sr = put_sr(static_cast<std::uint16_t>(v));
        // The whole SR was written, the S bit with it, so the stack is refreshed too.
        after_register_change(true);
        return;
    }
    if (const CfFlagRow* row = cf_flag_row(n)) {
        // The one bit replaced, the others as the core has them.
        const auto sr = static_cast<std::uint16_t>(core_.read_register(cf_register::kSr).value_or(0));
        // For N, bit 3, the mask is 0x0008: SR 0x2700 becomes 0x2708 with v = 1, and 0x2708 goes
        // back to 0x2700 with v = 0. Only the lowest bit of v counts, so 2 clears the flag.
        const auto mask = static_cast<std::uint16_t>(1u << row->bit);
        regs_.sr = put_sr(static_cast<std::uint16_t>((v & 1) ? (sr | mask) : (sr & ~mask)));
        after_register_change(row->stack);
        return;
    }
    if (n == cmd::kVbr) {
        core_.write_register(cf_register::kVbr, v);
        regs_.vbr = model_vbr();
        after_register_change(false);
        return;
    }
    // The command numbers of D0 to D7 run on from kD0, so kD0 + 3 gives r = 3. Numbers that no
    // longer follow each other would reach the wrong register; the same holds for A0 to A7 below.
    if (n >= cmd::kD0 && n < cmd::kD0 + 8) {
        const auto r = static_cast<unsigned>(n - cmd::kD0);
        core_.write_register(cf_register::kD0 + r, v);
        regs_.d[r] = v;
        after_register_change(false);
        return;
    }
    if (n >= cmd::kA0 && n < cmd::kA0 + 8) {
        const auto r = static_cast<unsigned>(n - cmd::kA0);
        core_.write_register(cf_register::kA0 + r, v);
        regs_.a[r] = v;
        // A7 is the stack pointer; the other address registers leave the stack window alone.
        after_register_change(r == 7);
    }
}

void ColdFireCommandSet::cmd_mbar(CommandContext& context) {
    const auto value = parameter(context, 2);
    if (!value) {
        message(DebuggerMessage::improper_parameter);
        return;
    }
    // The base is rounded down to a 4 KB boundary: 0x10000ABC becomes 0x10000000.
    // cmd_register_block falls back on it when show_blocks_at_read_base returns false.
    register_base_ = *value & ~std::uint32_t{0xFFF};
}

void ColdFireCommandSet::cmd_sim7(CommandContext&) {
    // Clears bit 23 of the mask that cmd_register_block passes on. begin_connect sets all the bits
    // again, so the effect does not survive a new connection.
    if (chip_mode_ == ChipMode::none) register_mask_ = 0xFF7FFFFF;
}

void ColdFireCommandSet::cmd_chip_mode(CommandContext&) {
    line("Command no longer supported. Mode detected automatically.");
}

void ColdFireCommandSet::cmd_serial(CommandContext& context) {
    serial_ = cf_serial_settings(context);
    if (!serial_) serial_terminal_mode = false;
}

void ColdFireCommandSet::cmd_serial_on(CommandContext&) {
    // Terminal mode is switched on only when cf_serial_on reports success; otherwise the flag
    // keeps its value.
    if (cf_serial_on(*ui_, serial_, status())) serial_terminal_mode = true;
}

void ColdFireCommandSet::cmd_serial_off(CommandContext&) {
    serial_terminal_mode = false;
    cf_serial_off(*ui_, status());
}

void ColdFireCommandSet::cmd_synch(CommandContext& context) { cf_synch(*ui_, context); }

void ColdFireCommandSet::read_control_like(CommandContext& context, bool debug_module) {
    const auto number_given = parameter(context, 2);
    if (!number_given) {
        message(DebuggerMessage::improper_parameter);
        return;
    }
    // The number is cut before the range check: for the debug module 0x11F becomes 0x1F and
    // passes, while 0x20 is refused. A control number keeps 16 bits, so 0x10801 means 0x0801.
    const std::uint32_t number = debug_module ? (*number_given & 0xFF) : (*number_given & 0xFFFF);
    // The debug module has 32 registers; a larger number would reach another one.
    if (debug_module && number > 0x1F) {
        message(DebuggerMessage::improper_parameter);
        return;
    }
    const std::string number_text = word_to_hex(static_cast<std::uint16_t>(number));
    const std::string what = debug_module ? "debug module" : "control";
    // With a third parameter the value is written straight away, without reading the register
    // first. Without it the present value is read and offered in a prompt, and a cancelled prompt
    // ends the command with nothing written.
    std::optional<std::uint32_t> value = parameter(context, 3);
    if (!value) {
        const auto current = debug_module ? core_.read_debug_register(number) : core_.read_control_register(number);
        if (!current) {
            report_control_error("An error occured while reading " + what + " address $" + number_text + ".");
            return;
        }
        const std::string caption = debug_module ? "Change DEBUG MODULE Value" : "Change CONTROL Value";
        const std::string prompt =
            std::string(debug_module ? "DEBUG[" : "CONTROL[") + number_text + "]=" + long_to_hex(*current) + "-";
        const auto typed = ui_->input_query(caption, prompt, 8);
        if (!typed) return;
        // A nonzero result leaves before anything is written; text_result is used only after a
        // zero one.
        if (context.parameters.eval_parameter_text_keep(trim_blanks(*typed))) return;
        value = static_cast<std::uint32_t>(context.parameters.text_result.value);
    }
    const bool written = debug_module ? core_.write_debug_register(number, *value)
                                      : core_.write_control_register(number, *value);
    if (!written) report_control_error("An error occured while writing " + what + " address $" + number_text + ".");
    after_control_write();
}

void ColdFireCommandSet::cmd_status(CommandContext&) {
    const StatusRules rules = status_rules();
    if (rules.read_control) core_.read_register(cf_register::kPc);
    std::uint32_t a = pc();
    std::string pc_text = "PC = " + disassembler_.cf_disassemble_text(a);
    // A width of 0 means no limit; with a width of 40, a line of 55 characters loses its last 15.
    if (rules.pc_line_width != 0 && pc_text.size() > rules.pc_line_width) pc_text.resize(rules.pc_line_width);
    line(pc_text);
    std::string d = "Dn =";
    std::string an = "An =";
    for (unsigned r = 0; r < 8; ++r) {
        // The model is refreshed register by register while the line is built. A register that
        // can't be read is both shown and kept as 0.
        regs_.d[r] = core_.read_register(cf_register::kD0 + r).value_or(0);
        d += " " + long_to_hex(regs_.d[r]);
    }
    for (unsigned r = 0; r < 8; ++r) {
        regs_.a[r] = core_.read_register(cf_register::kA0 + r).value_or(0);
        an += " " + long_to_hex(regs_.a[r]);
    }
    line(d);
    line(an);
    if (rules.read_control) {
        core_.read_register(cf_register::kVbr);
        core_.read_register(cf_register::kSr);
    }
    line("VBR= " + long_to_hex(model_vbr()) + "     CCR= " + word_to_hex(model_sr()));
}

void ColdFireCommandSet::cmd_register_block(CommandContext&) {
    const std::string pattern = add_backslash(state().program_directory) + "*.reg";
    // The base is sought in order: from the device itself, then from the address given with MBAR,
    // and failing both a message asks for it. In that last case refresh_without_base decides
    // whether the refresh at the end still happens.
    if (!show_blocks_at_read_base(pattern)) {
        if (register_base_) {
            ui_->register_block_command(pattern, *register_base_, register_mask_);
        } else {
            line("Can't read MBAR/IPSBAR on this device. Use the MBAR command to indicate the register base.");
            if (!refresh_without_base()) return;
        }
    }
    after_run_code_refresh();
}

void ColdFireCommandSet::cmd_watchdog(CommandContext&) {
    if (chip_mode_ != ChipMode::none) {
        message(DebuggerMessage::not_for_360_340);
        return;
    }
    const std::uint32_t a = watchdog_address();
    const auto v = core_.read_memory(a, AccessSize::byte);
    if (!v) {
        line("SYPCR could not be modified - may be written only once after reset.");
        return;
    }
    // The command toggles bit 7: 0x35 is written as 0xB5 and reported as enabled, 0xB5 is written
    // as 0x35 and reported as disabled.
    const auto written = static_cast<std::uint8_t>(*v ^ 0x80);
    core_.write_memory(a, AccessSize::byte, written);
    // The register may ignore a further write after reset, so success is judged by reading it
    // back. These transfers go past the cache, which is therefore emptied.
    const auto back = core_.read_memory(a, AccessSize::byte);
    memory_.invalidate_cache();
    if (!back || *back != written)
        line("SYPCR could not be modified - may be written only once after reset.");
    else
        line((*back & 0x80) ? "Software watchdog enabled." : "Software watchdog disabled.");
    after_run_code_refresh();
}

// ---- registers ----

void ColdFireCommandSet::write_pc(std::uint32_t value) {
    regs_.pc = value;
    core_.write_register(cf_register::kPc, value);
}

// ---- the command line ----

void ColdFireCommandSet::startup_error(std::string_view text) {
    line(text);
    ui_->error_box(text);
    abort_application(state());
}

void ColdFireCommandSet::invalid_switch(std::string_view word) {
    message(DebuggerMessage::invalid_command_line);
    ui_->error_box("Error - invalid command line parameter.(" + std::string(word) + ")");
    abort_application(state());
}

void ColdFireCommandSet::read_switches(std::span<const std::string> arguments) {
    auto value = [&](std::size_t& i) -> std::optional<std::int32_t> {
        // The index moves only when the next word is taken as the value. A missing or overlong
        // word leaves it on the switch.
        if (i + 1 >= arguments.size() || arguments[i + 1].size() > longest_switch_value()) return std::nullopt;
        return loop_.parameters().evaluate_word(arguments[++i], loop_.parameters().default_radix);
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string word = upper_case(trim_blanks(arguments[i]));
        // -scriptfile may have no row in the table; the switch reader knows it by name.
        const int n = word == "-SCRIPTFILE" ? target_cmd::kScriptFile : loop_.tables().main.find_first(word);
        bool port_switch = false;
        for (const auto& p : kCfPortSwitches)
            if (p.number == n) {
                startup_.selected_port = p.port;
                port_switch = true;
            }
        // A port switch is complete in itself and takes no value. When several are given, the last
        // one sets the port.
        if (port_switch) continue;
        switch (n) {
        case target_cmd::kRunning: startup_.running = true; break;
        case target_cmd::kQuiet: state().quiet = true; break;
        case target_cmd::kIoDelayCount: {
            const auto v = value(i);
            if (!v || *v <= 0 || *v > 0xFFFF) startup_error("Error in io_delay_cnt number on command line.");
            startup_.io_delay_cnt = static_cast<std::uint16_t>(*v);
            startup_.divider_given = true;
            apply_io_delay(startup_.io_delay_cnt);
            break;
        }
        case cmd::k360Chip: chip_mode_ = ChipMode::mc68360; break;
        case cmd::k340Chip: chip_mode_ = ChipMode::mc68340; break;
        case cmd::k332Chip: chip_mode_ = ChipMode::none; break;
        case cmd::kResetDelay: {
            std::uint16_t ms = 0;
            if (i + 1 >= arguments.size() || !text_to_word(arguments[++i], ms))
                startup_error("Error in reset_delay number on command line.");
            apply_reset_delay(ms);
            line("reset_delay set to " + std::to_string(ms) + " milliseconds.");
            break;
        }
        case cmd::kPciDelay: {
            const auto v = value(i);
            if (!v || !apply_pci_delay(*v)) startup_error("Error in PCI_DELAY number on command line.");
            startup_.pci_delay = *v;
            ui_->set_pci_card_speed(*v);
            break;
        }
        case target_cmd::kLptAddress: {
            // Saved before value() can move the index, so that the error names the word that was
            // given, or the switch itself when nothing follows it.
            const std::string given = i + 1 < arguments.size() ? arguments[i + 1] : word;
            const auto v = value(i);
            if (!v) invalid_switch(given);
            startup_.lpt_address = static_cast<std::uint32_t>(*v);
            // An address for which the interface knows no port is still stored, but the selected
            // port stays as it was.
            if (const auto lpt = ui_->lpt_for_address(*startup_.lpt_address)) startup_.selected_port = *lpt;
            break;
        }
        case cmd::kNoSync: apply_no_sync(); break;
        case target_cmd::kScriptFile:
            // The name is tested while the index is still on the switch and is taken only once the
            // file has opened. The existence test comes first, so a missing file is not handed to
            // the loop.
            if (i + 1 >= arguments.size() || !file_exists(arguments[i + 1], state().working_directory) ||
                !loop_.open_macro_file(arguments[i + 1]))
                startup_error("Error in -scriptfile parameter.");
            startup_.script_file = arguments[++i];
            break;
        case no_command: {
            // An object file, loaded once the target is connected.
            std::string name = trim_blanks(arguments[i]);
            // A name without an extension gets s19, so demo is looked for as demo.s19, while
            // demo.elf stays as typed.
            if (just_extension(name).empty()) name = force_extension(name, "s19");
            if (!locate_file(state(), name)) {
                if (object_file_must_exist()) invalid_switch(arguments[i]);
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

// ---- the connection ----

void ColdFireCommandSet::begin_connect() {
    // A new connection starts afresh: the running state, the cached memory and a halt seen earlier
    // all belong to the target as it was before.
    state().target_running = false;
    loop_.messages().output_enabled = true;
    register_mask_ = 0xFFFFFFFF;
    close_step_bracket();
    memory_.invalidate_cache();
    halt_seen_ = false;
}

void ColdFireCommandSet::finish_connect(bool in_background) {
    if (!in_background) {
        message(DebuggerMessage::cannot_enter_background);
        delay_milliseconds(state(), 500);
    }
    settle_ms(50);
    // A silent cable goes to the dialog at once: the check would only detect it again.
    if (!cable_.link_good() || !link_answers(false)) recover_target_link();
    // Comes after the link check, so that a link already known to be bad has gone through recovery
    // first. The pending restores are retried last because they write to the target.
    after_connect();
    tables_.hardware_mode = true;
    first_connect_ = false;
    tables_.retry_pending_restores();
}

// ---- run control and hardware breakpoints ----

// ---- run control ----

void ColdFireCommandSet::load_all_registers() { regs_ = core_.read_cpu_registers(); }

bool ColdFireCommandSet::read_registers() {
    if (step_failed_) {
        // The failure is reported once: the flag is used up here, and the next call tries the
        // registers again.
        step_failed_ = false;
        return false;
    }
    // The registers can be read only while the core is halted; a step or a stop that was seen
    // halted spares the status read.
    if (!halt_seen_ && !halted()) return false;
    load_all_registers();
    // regs_ has been overwritten by now whatever happened; the result tells the caller whether
    // those values can be used.
    return registers_answered() && cable_.link_good();
}

void ColdFireCommandSet::step_one() {
    before_run_control();
    // The bracket opens at the first step and stays open for the following ones, so a command that
    // steps many times calls begin_step once. Starting a run, forcing background or ending the
    // command closes it.
    if (!step_bracket_open_) {
        core_.begin_step();
        step_bracket_open_ = true;
    }
    // A PC breakpoint at the PC would stop the step before it starts: the trigger waits for it.
    const bool rearm = programmed_slots_ > 0 && hardware_slot_at(pc());
    if (rearm) core_.set_breakpoints_armed(false);
    // The stepped instruction may write memory, so words cached before it must not be used after
    // it.
    invalidate_read_cache();
    const bool stopped = core_.step_once();
    // The breakpoints are armed again even if the step failed; otherwise a later run would pass
    // them.
    if (rearm) core_.set_breakpoints_armed(true);
    stepped(stopped);
    halt_seen_ = stopped;
    step_failed_ = !stopped;
}

bool ColdFireCommandSet::halted() {
    before_run_control();
    const bool stopped = core_.status() == TargetState::halted;
    // run_ended is called when a halt is first noticed outside a step bracket. A second query
    // after the same halt does not repeat it, and inside a bracket the halt belongs to a step, not
    // to a run.
    if (stopped && !halt_seen_ && !step_bracket_open_) core_.run_ended();
    if (stopped) halt_seen_ = true;
    return stopped;
}

bool ColdFireCommandSet::force_background() {
    close_step_bracket();
    const bool stopped = core_.enter_background();
    background_entered(stopped);
    halt_seen_ = stopped;
    return stopped;
}

// Does the same preparation as resume but starts the core with go. The bracket is closed before
// the core runs, the old halt no longer counts, and cached memory is dropped because the program
// may change it.
void ColdFireCommandSet::begin_timed_run() {
    close_step_bracket();
    halt_seen_ = false;
    invalidate_read_cache();
    core_.go();
}

void ColdFireCommandSet::resume() {
    close_step_bracket();
    halt_seen_ = false;
    memory_.invalidate_cache();
    core_.resume();
}

void ColdFireCommandSet::arm_stop(std::uint32_t address) {
    core_.set_hardware_breakpoint(0, address);
    // The single stop takes slot 0, replacing what was there. The count goes from 0 to 1, but 2
    // stays 2, so disarm still reaches the slots above.
    programmed_slots_ = std::max(programmed_slots_, 1u);
}

void ColdFireCommandSet::disarm_stop() {
    core_.clear_hardware_breakpoint(0);
    programmed_slots_ = 0;
}

void ColdFireCommandSet::program(std::span<const std::uint32_t> addresses) {
    // Addresses beyond the available slots are left out: 3 addresses on a core with 1 slot program
    // only the first. The count kept here tells disarm how many slots to clear and
    // hardware_slot_at how many entries to compare.
    const auto n = static_cast<unsigned>(std::min<std::size_t>(addresses.size(), core_.hardware_breakpoint_slots()));
    for (unsigned slot = 0; slot < n; ++slot) core_.set_hardware_breakpoint(slot, addresses[slot]);
    programmed_slots_ = n;
}

void ColdFireCommandSet::disarm() {
    for (unsigned slot = 0; slot < programmed_slots_; ++slot) core_.clear_hardware_breakpoint(slot);
    programmed_slots_ = 0;
}

// ---- CodeMemory ----

std::uint32_t ColdFireCommandSet::read_code_word(std::uint32_t address) {
    // The cache has to know the running state before it is asked. The failure flag is tested after
    // the read, because the word alone can't tell an error from data.
    read_cache_.set_running(loop_.state().target_running);
    const std::uint16_t w = read_cache_.read_word(address);
    return read_cache_.access_failed() ? kBusError : w;
}

// ---- TargetBlocks ----

// ---- BreakpointMemory ----

std::optional<std::uint32_t> ColdFireCommandSet::read_patch(std::uint32_t address) {
    // The choice of space must match the one in write_patch, or the word saved for a breakpoint
    // would come from another place than the one it is put back to.
    const auto value = patches_program_space() ? core_.read_program_word(address, false)
                                               : core_.read_memory(address, AccessSize::word);
    // A value that arrived over a failing link is dropped, since it could later be put back as if
    // it were the program's own instruction.
    if (!value || !cable_.link_good()) return std::nullopt;
    return value;
}

bool ColdFireCommandSet::write_patch(std::uint32_t address, std::uint32_t value) {
    invalidate_read_cache();
    const auto word = static_cast<std::uint16_t>(value);
    const bool written = patches_program_space() ? core_.write_program_word(address, word)
                                                 : core_.write_memory(address, AccessSize::word, word);
    return written && cable_.link_good();
}

void ColdFireCommandSet::force_patch(std::uint32_t address, std::uint32_t value) { write_patch(address, value); }

bool ColdFireCommandSet::is_ram(std::uint32_t address) {
    // The test covers the longword around the address, so 0x1003 tests 0x1000. The old contents
    // are read first and written back before the result is judged. Memory that ignores writes
    // returns its old contents and fails the comparison, unless it happens to hold the pattern
    // already.
    const std::uint32_t a = address & ~std::uint32_t{3};
    if (!may_test_for_ram(a)) return false;
    const auto saved = core_.read_memory(a, AccessSize::longword);
    if (!saved) return false;
    constexpr std::uint32_t kPattern = 0x11AA55FF;
    core_.write_memory(a, AccessSize::longword, kPattern);
    const auto back = core_.read_memory(a, AccessSize::longword);
    core_.write_memory(a, AccessSize::longword, *saved);
    invalidate_read_cache();
    return back == kPattern && cable_.link_good();
}

bool ColdFireCommandSet::write_block(std::uint32_t address, std::span<const std::uint8_t> data) {
    invalidate_read_cache();
    return core_.write_block(address, data);
}

// Reads from the core past the cache, and leaves the cache as it is because nothing in memory
// changes.
bool ColdFireCommandSet::read_block(std::uint32_t address, std::span<std::uint8_t> out) {
    return core_.read_block(address, out);
}

std::uint16_t ColdFireCommandSet::read_byte(std::uint32_t address) {
    const auto v = core_.read_memory(address, AccessSize::byte);
    // Also bypasses the cache; a failed read is reported with the cache's own kUnreadable, so
    // callers test for one value in both cases.
    return v ? static_cast<std::uint16_t>(*v) : CfReadCache::kUnreadable;
}

}  // namespace varnok::coldfire
