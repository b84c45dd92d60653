// The HCS08 target session: construction, the groups it is built from, what it gives them
// (registers, run control, breakpoint opcodes, memory blocks), and the register, watchdog
// and background-debug option commands.
#include "session/hcs08/command_set.h"

#include <algorithm>
#include <array>

#include "base/kstring.h"
#include "probe/hcs08/hcs08_register_numbers.h"

namespace varnok::hcs08 {

namespace {

// Ties the shared debugger commands to an HCS08 target. Run control and CPU registers go through
// core_, cable and clock settings through link_, and memory through memory_, which also holds the
// read cache. The model regs_ is filled from a stopped core by read_registers, changed by the
// register commands, and sent back by put_registers or put_pc_sp, so it must be current before it
// is written. After a write that may change the background clock, the link is given time to settle
// and is then measured again by resync.
constexpr std::uint32_t kMask = 0xFFFF;

// The cable's model name by its firmware's major version.
struct CableModel {
    int major;
    std::string_view name;
};
// Matched on the exact major version by cable_version; a major without a row here keeps the name
// kOtherCable.
constexpr CableModel cable_models[] = {
    {2, "KORDEL12 "}, {5, "USB HCS08/HCS12 ORVANE "}, {6, "VORTRA PRO "}, {7, "VORTRA MAX "},
};
constexpr std::string_view kOtherCable = "ORVANE ";

}  // namespace

// The ui, info and windows pointers may be null: a built-in default object then takes their place,
// so the other methods use them without a null check. They are borrowed, not owned. The loop
// learns of this object only in the body, once the members it will call into exist.
Hcs08CommandSet::Hcs08CommandSet(CommandLoop& loop, TargetOperations& core, Hcs08LinkControl& link,
                                 Hcs08SessionUi* ui, TargetDebugInfo* info, WindowHub* windows,
                                 Hcs08SessionOptions options)
    : BasicTargetCommandSet(target_command_table()),
      TargetCommandGroup(static_cast<TargetSession&>(*this)),
      loop_(loop),
      core_(core),
      link_(link),
      ui_(ui ? ui : &default_ui_),
      info_(info ? info : &no_info_),
      windows_(windows ? windows : &null_windows_),
      options_(std::move(options)),
      memory_(loop.state(), core),
      raw_(core),
      dbg_(raw_),
      tables_(*this, loop.status(), loop.messages(), *info_, *this, kMask),
      namer_(info_),
      disassembler_(memory_, &namer_),
      fanout_(loop.state(), *windows_, memory_),
      resolver_(*info_),
      groups_(*this) {
    loop_.set_target_commands(this);
    loop_.set_symbol_resolver(&resolver_);
    info_->set_program_counter_source([this] { return pc(); });
}

Hcs08CommandSet::~Hcs08CommandSet() {
    // The callback captures this, and the debug info can outlive this object, so it is taken out
    // first.
    info_->set_program_counter_source({});
    // The resolver is removed only if it is still ours; one installed later by someone else stays
    // in place.
    if (loop_.parameters().symbol_resolver() == &resolver_) loop_.set_symbol_resolver(nullptr);
    loop_.set_target_commands(nullptr);
}

void Hcs08CommandSet::set_debug_info(TargetDebugInfo* info) {
    // The old debug info must let go of the callback before info_ is replaced, or it would keep
    // asking this session for its PC. The tables and the resolver are then told separately, as
    // they were given the old object when they were built.
    info_->set_program_counter_source({});
    info_ = info ? info : &no_info_;
    info_->set_program_counter_source([this] { return pc(); });
    tables_.set_debug_info(*info_);
    resolver_.set_debug_info(*info_);
}

CommandGroup* Hcs08CommandSet::group(CommandGroupId id) {
    return groups_.group(id, static_cast<TargetCommandGroup*>(this));
}

bool Hcs08CommandSet::target_running() const { return loop_.state().target_running; }

void Hcs08CommandSet::execute_target_command(CommandContext& context) {
    // Bytes a lost link kept us from putting back are put back first.
    if (tables_.restore_pending()) tables_.retry_pending_restores();
    BasicTargetCommandSet::execute_target_command(context);
}

// ---- what the shared groups ask of the target ----

bool Hcs08CommandSet::read_registers() {
    // Registers can be read only in active background. On either false return regs_ keeps its
    // earlier values, since it is filled only after the whole set has been read.
    if (!core_halted()) return false;
    std::array<std::uint32_t, hcs08_register::kCount> v{};
    if (!core_.read_all_registers(v)) return false;
    regs_.a = static_cast<std::uint8_t>(v[hcs08_register::kA]);
    // H and X arrive as one 16-bit value: 0x1234 gives H = 0x12 and X = 0x34.
    regs_.h = static_cast<std::uint8_t>(v[hcs08_register::kHx] >> 8);
    regs_.x = static_cast<std::uint8_t>(v[hcs08_register::kHx]);
    regs_.sp = v[hcs08_register::kSp] & 0xFFFF;
    regs_.pc = v[hcs08_register::kPc] & kMask;
    regs_.SetCCR(static_cast<std::uint8_t>(v[hcs08_register::kCcr]));
    return true;
}

// PC and SP are written as a pair, so a caller that changes just one of them still sends the
// model's value of the other.
void Hcs08CommandSet::put_pc_sp() {
    core_.write_register(hcs08_register::kPc, regs_.pc & kMask);
    core_.write_register(hcs08_register::kSp, regs_.sp & 0xFFFF);
}

void Hcs08CommandSet::put_registers() {
    // In the order the controller has always been given them.
    put_pc_sp();
    core_.write_register(hcs08_register::kCcr, regs_.GetCCR());
    core_.write_register(hcs08_register::kA, regs_.a);
    core_.write_register(hcs08_register::kHx, regs_.target_hx_value());
}

void Hcs08CommandSet::write_pc(std::uint32_t value) {
    regs_.pc = value & kMask;
    put_pc_sp();
}

// With resync_after_go set (cmd_stepsync), the clock is measured again after the start, because
// the running program may change the clock the link depends on. step_one does the same with a
// shorter wait.
void Hcs08CommandSet::resume() {
    core_.resume();
    if (resync_after_go) {
        settle(100);
        resync();
    }
}

void Hcs08CommandSet::step_one() {
    core_.begin_step();
    if (resync_after_go) {
        settle(10);
        resync();
    }
}

// The debug module's capture is read and printed only once the core has stopped. The reset poll
// runs on both sides of the status read.
bool Hcs08CommandSet::halted() {
    link_.reset_poll();
    const bool halted = core_halted();
    link_.reset_poll();
    if (halted)
        for (const auto& l : dbg_.dbg_read_capture()) line(l);
    return halted;
}

// The reset check is switched off before the core starts and is still off when this returns.
void Hcs08CommandSet::begin_timed_run() {
    link_.set_reset_check_enabled(false);
    core_.resume();
}

// The disassembler moves the address past the instruction it decodes; the text is thrown away and
// the moved address is the result. The parameter is a copy, so the caller's address stays as it
// was.
std::uint32_t Hcs08CommandSet::next_instruction(std::uint32_t address) {
    std::string listing;
    disassembler_.disassemble_at(address, listing);
    return address;
}

std::optional<std::vector<std::string>> Hcs08CommandSet::trace_dump_lines() {
    // Each PC as its listing line, the ages in one column.
    constexpr std::size_t kListingWidth = 40;
    return trace_.dump_lines([this](std::uint32_t pc) {
        std::string listing = trim_trailing(disassembler_.disassemble_at(pc));
        // Short listings are padded to the column width; longer ones are kept whole rather than
        // cut.
        if (listing.size() < kListingWidth) listing.resize(kListingWidth, ' ');
        return listing;
    });
}

void Hcs08CommandSet::arm_stop(std::uint32_t address) {
    const std::uint16_t one[1] = {static_cast<std::uint16_t>(address)};
    dbg_.dbg_arm_trigger(one, regs_, memory_);
}

bool Hcs08CommandSet::select_port(int lpt) {
    // A port that does not open leaves the selected port and the current connection state of this
    // object unchanged. True means that the port opened, not that a target answered on it.
    if (!link_.open_port(lpt)) return false;
    startup_.selected_port = lpt;
    follow_pc = true;
    reset_and_connect();
    return true;
}

std::string Hcs08CommandSet::software_name() const {
    const ProgramIdentity& program = loop_.state().program;
    return program.title + " " + program.version;
}

std::optional<CableVersion> Hcs08CommandSet::cable_version() {
    CableVersion v{std::string(kOtherCable), link_.cable_version_major(), link_.cable_version_minor()};
    for (const auto& model : cable_models)
        if (model.major == v.major) v.name = model.name;
    return v;
}

// A SYNC without an answer is not reported here; cmd_sync finds out by reading BDCSCR afterwards.
void Hcs08CommandSet::resync() { link_.set_clock(10); }

// The simulator answers at once, so the wait is left out there.
void Hcs08CommandSet::settle(std::uint32_t ms) {
    if (!link_.answers_at_once()) delay_milliseconds(state(), ms);
}


std::string_view Hcs08CommandSet::LabelNamer::label_at(std::uint32_t address) const {
    // The map answers with the address in hex where no label stands: the disassembler
    // prints that itself.
    label_ = info_->address_label(address);
    // For address 0x1234 without a label the map answers "1234", which equals the hex text and
    // becomes an empty name. The returned view refers to label_, so it holds only until the next
    // call.
    if (label_ == word_to_hex(static_cast<std::uint16_t>(address))) return {};
    return label_;
}

// ---- HardwareBreakpoints ----

int Hcs08CommandSet::hardware_count() const {
    // The start-up option limits the count to one; otherwise the debug module's current capture
    // mode decides how many are offered.
    return startup_.single_hardware_breakpoint ? 1 : dbg_.bsa_capture_mode();
}

// Addresses are cut to 16 bits and handed over as one set, through the same trigger call that
// arm_stop uses for a single address.
void Hcs08CommandSet::program(std::span<const std::uint32_t> addresses) {
    std::vector<std::uint16_t> words;
    for (std::uint32_t a : addresses) words.push_back(static_cast<std::uint16_t>(a));
    dbg_.dbg_arm_trigger(words, regs_, memory_);
}

// ---- BreakpointMemory ----

std::optional<std::uint32_t> Hcs08CommandSet::read_patch(std::uint32_t address) {
    const std::uint16_t value = memory_.read_target_byte(address);
    // An unreadable byte comes back as kReadFailed (0x100), the one result above 0xFF, and becomes
    // an empty optional.
    if (value > 0xFF) return std::nullopt;
    return value;
}

bool Hcs08CommandSet::write_patch(std::uint32_t address, std::uint32_t value) {
    // This reads the aligned word around the byte and writes it back with one byte replaced, so it
    // can refuse when that word is unreadable. force_patch writes the single byte without reading
    // first and has no result to report.
    return memory_.write_target_byte(address, static_cast<std::uint8_t>(value));
}

void Hcs08CommandSet::force_patch(std::uint32_t address, std::uint32_t value) {
    memory_.write_memory_byte(address, static_cast<std::uint8_t>(value));
}

bool Hcs08CommandSet::is_ram(std::uint32_t address) {
    // The test works on the aligned group of four bytes holding the address: 0x0103 tests 0x0100
    // to 0x0103. One register byte in that group is enough to answer false before anything is
    // written.
    const std::uint32_t a = address & ~std::uint32_t{3};
    // Writing a test pattern into a register can change the hardware for good (write-once
    // options, the watchdog service, flash command errors): registers are never RAM here.
    for (std::uint32_t i = 0; i < 4; ++i)
        if (is_register_area((a + i) & kMask)) return false;
    const auto saved = memory_.read_wrapped(a, AccessSize::longword);
    // Without a readable original there is nothing to put back, so the test stops before its first
    // write.
    if (!saved) return false;
    constexpr std::uint32_t kPattern = 0x11AA55FF;
    memory_.write_wrapped(a, AccessSize::longword, kPattern);
    const auto back = memory_.read_wrapped(a, AccessSize::longword);
    // The original goes back before the result is judged, so it is restored whether or not the
    // pattern held.
    memory_.write_wrapped(a, AccessSize::longword, *saved);
    // The wrapped accesses bypass the cache and do not empty it, so that is done here.
    memory_.invalidate_cache();
    return back && *back == kPattern;
}

// ---- TargetBlocks ----

bool Hcs08CommandSet::write_block(std::uint32_t address, std::span<const std::uint8_t> data) {
    // The background-debug link reports no failed write (a dead link throws): what did not
    // stay shows when the download reads the block back.
    memory_.write_block_wrapped(address, data);
    return true;
}

bool Hcs08CommandSet::read_block(std::uint32_t address, std::span<std::uint8_t> out) {
    return memory_.read_block_wrapped(address, out);
}

std::uint16_t Hcs08CommandSet::read_byte(std::uint32_t address) {
    return static_cast<std::uint16_t>(memory_.read_wrapped(address, AccessSize::byte).value_or(kReadFailed));
}

// ---- DebugTarget ----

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
    // The mask turns kReadFailed (0x100) into 0, so an unreadable byte reads as 0 through this
    // interface.
    if (bytes == 1) return memory_.read_memory_byte(address) & 0xFF;
    if (bytes == 2) return memory_.read_memory_word(address);
    return memory_.read_memory_long(address);
}

bool Hcs08CommandSet::running() const { return loop_.state().target_running; }

// ---- register commands ----

namespace {

// What the windows show again after a register changed.
enum class RegisterRedraw { registers, registers_and_code, everything, new_pc };

// One register command: the command code that selects it, the setter that changes the model, and
// how much has to be shown again. The setter touches regs_ only; cmd_register does the write to
// the target.
struct RegisterRow {
    int number;
    void (*set)(TMCURegisters& regs, std::uint32_t value);
    RegisterRedraw redraw;
};

std::uint8_t low_byte(std::uint32_t v) { return static_cast<std::uint8_t>(v); }
// Flags keep bit 0 alone, so a value of 2 clears the flag and 3 sets it.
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
    if (core_halted()) read_registers();
    // The model is refreshed before the change because put_registers writes the whole set: stale
    // values would otherwise overwrite registers the user did not name.
    row->set(regs_, v);
    switch (row->redraw) {
    case RegisterRedraw::new_pc:
        // A new PC needs only the PC and SP pair written. This case and the next return early; the
        // two narrower redraws go on to refresh the variables below.
        put_pc_sp();
        show_new_pc();
        return;
    case RegisterRedraw::everything:
        put_registers();
        refresh_all();
        return;
    case RegisterRedraw::registers_and_code:
        put_registers();
        after_run_refresh();
        follow_pc = true;
        refresh_code();
        break;
    case RegisterRedraw::registers:
        put_registers();
        after_run_refresh();
        break;
    }
    fanout_.refresh_variables();
}

// ---- watchdog, register block, background-debug and clock options ----

void Hcs08CommandSet::cmd_watchdog(CommandContext&) {
    const std::uint32_t a = options_.sopt_address;
    const std::uint16_t v = memory_.read_memory_byte(a);
    if (v > 0xFF) {
        line("SIMOPT could not be read.");
        return;
    }
    const bool enabled = (v & 0x80) != 0;
    // Only bit 7 is flipped and the other options keep their values: 0xD3 becomes 0x53 (disabled),
    // and 0x53 becomes 0xD3 (enabled).
    const auto written = static_cast<std::uint8_t>(enabled ? (v & 0x7F) : (v | 0x80));
    memory_.write_memory_byte(a, written);
    // The write emptied the cache, so this comparison sees what the register really holds; a
    // refused second write shows up here.
    if (memory_.read_memory_byte(a) == written)
        line(enabled ? "Software watchdog disabled." : "Software watchdog enabled.");
    else
        line("SIMOPT could not be modified - may be written only once after reset.");
    after_run_code_refresh();
}

void Hcs08CommandSet::cmd_register_block(CommandContext&) {
    ui_->register_block_command(add_backslash(state().program_directory) + "*.reg");
    after_run_code_refresh();
}

void Hcs08CommandSet::cmd_status_register(CommandContext& context) {
    std::optional<std::uint32_t> value = parameter(context, 2);
    if (!value) {
        const std::string prompt = "BDCSCR = " + byte_to_hex(read_bdcscr()) + "-";
        if (auto typed = ui_->input_query("Change Status and Control Register Value", prompt, 2)) {
            // The evaluation returns true on an error, so the value is taken only on false. A
            // cancelled dialog or a bad expression leaves it empty, and BDCSCR is not written.
            if (!context.parameters.eval_parameter_text_keep(trim_blanks(*typed)))
                value = static_cast<std::uint32_t>(context.parameters.text_result.value);
        }
    }
    if (!value) {
        line(".");
        return;
    }
    write_bdcscr(static_cast<std::uint8_t>(*value));
    // BDCSCR contains the clock select bit, so the write may change the link's clock: wait, then
    // measure it again.
    settle(10);
    resync();
    follow_pc = true;
    after_run_code_refresh();
}

void Hcs08CommandSet::cmd_freq(CommandContext& context) {
    const bool given = !trim_blanks(context.command.token(2)).empty();
    if (given) {
        // A frequency is a decimal number of hertz ("_FREQ 1000000").
        const int saved_radix = context.parameters.default_radix;
        // The radix is changed only around this one evaluation and put back before the checks that
        // can return early.
        context.parameters.default_radix = 10;
        const auto f = parameter(context, 2);
        context.parameters.default_radix = saved_radix;
        // A frequency of 0 (or one the divider cannot reach) would divide by zero or wrap.
        if (!f || *f == 0 || static_cast<std::int32_t>(*f) < 0) {
            status().report_error(ErrorMessage::improper_parameter);
            return;
        }
        // The divider is 100 MHz / f - 1: 1000000 gives 99, and 100 MHz or more gives 0. At 1000
        // Hz the result 99999 does not fit in 16 bits and is limited to 65535.
        const std::uint32_t divider = *f >= 100000000u ? 0 : 100000000u / *f - 1;
        link_.set_clock_divider(static_cast<std::uint16_t>(std::min<std::uint32_t>(divider, 0xFFFF)));
    }
    // Computed from the divider in use, so it shows the rounded frequency: a request for 3000000
    // sets divider 32 and prints 3030303. Without an argument the command only reports.
    const std::uint32_t hz = 100000000u / (static_cast<std::uint32_t>(link_.clock_divider()) + 1);
    line("BDC Freq = " + std::to_string(hz) + "T Hz");
}

void Hcs08CommandSet::cmd_stepsync(CommandContext& context) {
    const auto n = parameter(context, 2);
    if (!n) {
        status().report_error(ErrorMessage::improper_parameter);
        return;
    }
    resync_after_go = *n != 0;
    line(resync_after_go ? "Step Sync Enabled." : "Step Sync Disabled.");
}

void Hcs08CommandSet::cmd_sync(CommandContext&) {
    text("Executing Sync and enabling background ..");
    resync();
    // ENBDM has to be set before the halt, since the target accepts the BACKGROUND command only
    // while it is on.
    write_bdcscr(static_cast<std::uint8_t>(read_bdcscr() | bdcscr::kEnbdm));
    core_.halt();
    // Bounded like the link check: a target that never answers does not hang the debugger.
    int tries = 0;
    // 0xC0 is ENBDM and BDMACT together: background is enabled and the target is really in it. The
    // loop makes up to ten more attempts, and a key ends it sooner.
    while ((read_bdcscr() & 0xC0) != 0xC0) {
        if (++tries > 10 || key_pressed()) {
            if (state().key_waiting) read_key();
            line(" Failed.");
            message(DebuggerMessage::no_background);
            return;
        }
        text(".");
        resync();
        write_bdcscr(static_cast<std::uint8_t>(read_bdcscr() | bdcscr::kEnbdm));
        core_.halt();
    }
    // 0x88 is ENBDM with CLKSW, so the clock source may change here and the link is measured once
    // more before memory is read for the refresh.
    write_bdcscr(static_cast<std::uint8_t>(read_bdcscr() | 0x88));
    settle(10);
    resync();
    settle(10);
    line(" Done.");
    refresh_all();
}

void Hcs08CommandSet::cmd_fast(CommandContext&) {
    write_bdcscr(static_cast<std::uint8_t>(read_bdcscr() | bdcscr::kClksw));
    settle(10);
    resync();
}

void Hcs08CommandSet::cmd_clock_switch(CommandContext&) {
    use_bus_clock = false;
    write_bdcscr(static_cast<std::uint8_t>(read_bdcscr() & ~bdcscr::kClksw));
    settle(10);
    resync();
}

// Keeps the choice in use_bus_clock and stops the target, then measures the clock. Unlike cmd_fast
// and cmd_clock_switch, it does not write BDCSCR itself.
void Hcs08CommandSet::select_clock(bool bus_clock) {
    use_bus_clock = bus_clock;
    settle(10);
    if (!core_.halt()) message(DebuggerMessage::no_background);
    resync();
}

void Hcs08CommandSet::cmd_trigger(CommandContext&) { ui_->show_bsa_setup(); }
void Hcs08CommandSet::cmd_arm(CommandContext&) { line("Arm"); }
void Hcs08CommandSet::cmd_show_data(CommandContext&) { line("Showdata"); }

}  // namespace varnok::hcs08
