/*
 * Joins the window models to one debugger session and routes user actions between them. Register
 * reads fill the CPU model, and a change hook then lets a derived window repaint. Register edits
 * and chosen symbol rows write nothing themselves: they become command texts handed to
 * execute_command. Code listings and the trace share one host, whose begin and end calls must be
 * paired. The local symbol list depends on the PC and is filled when shown, the other four after a
 * load.
 */
#include "windows/coldfire/coldfire_window_set.h"

#include "base/session_state.h"
#include "session/command/command_loop.h"
#include "session/target_commands/debug_info.h"

namespace varnok::coldfire {

// ---- the code windows' host ----

CfCodeWindowHost::CfCodeWindowHost(TargetSession& session, debuginfo::MapFacade& map,
                                   debuginfo::DebugInfoLoader& loader, CfReadCache& cache)
    : SessionCodeWindowHost(session, map, loader), memory_(cache), namer_(map), disassembler_(memory_, &namer_) {}

void CfCodeWindowHost::begin_listing_reads(int window) {
    SessionCodeWindowHost::begin_listing_reads(window);
    memory_.begin_program_reads();
}

// Undoes begin_listing_reads in reverse order, so the program-space switch lies inside the base
// class's own bracket. A missing end would leave the cache in program space for later reads.
void CfCodeWindowHost::end_listing_reads(int window) {
    memory_.end_program_reads();
    SessionCodeWindowHost::end_listing_reads(window);
}

// ---- the window set ----

namespace {

ui::DataWindowParts data_windows(const ColdFireWindowParts& parts) {
    ui::DataWindowParts data{parts.map, parts.loader, parts.debug_target, {}, {}, {}};
    data.memory.memory_start = 0;
    data.memory.memory_end = parts.session.address_mask();
    // The stack holds longwords; A7 is read from the halted part (0 when it does not answer).
    data.stack.element_bytes = 4;
    data.stack.address_mask = parts.session.address_mask();
    // The lambda keeps a pointer to the reader itself, not to parts, which may be gone after
    // construction. The reader must outlive the windows.
    CfRegisterReader* registers = &parts.registers;
    data.stack.stack_pointer = [registers] { return registers->read_register(cpu_tag::kA0 + 7).value_or(0); };
    // An odd stack pointer, such as 0xFFFFFFFF from a part that reads all ones, counts as
    // unreadable. The fallback 0 is even and passes this test.
    data.stack.unreadable_base = [](std::uint32_t sp) { return (sp & 1u) != 0; };
    data.register_command = [](const std::string& name) { return ColdFireWindowSet::register_command(name); };
    return data;
}

}  // namespace

// Members are initialized in their declaration order, and later ones use earlier ones: host_
// refers to the object the base class now owns, assembler_ takes host_ and evaluator_, and
// asm_window_ takes assembler_. Reordering the declarations would hand out references to unbuilt
// objects.
ColdFireWindowSet::ColdFireWindowSet(const ColdFireWindowParts& parts)
    : DebuggerWindowSet(parts.session,
                        std::make_unique<CfCodeWindowHost>(parts.session, parts.map, parts.loader, parts.cache),
                        data_windows(parts)),
      host_(static_cast<CfCodeWindowHost&>(code_host())),
      registers_(parts.registers),
      trace_(parts.trace),
      cpu_([&core = parts.core] { return core.no_ints_during_step(); },
           [&core = parts.core](bool on) { core.set_no_ints_during_step(on); }),
      display_(cpu_, [this] { cpu_window_changed(); }, [this] { return target_running(); }),
      evaluator_(parts.session.loop().parameters()),
      assembler_(host_.code_memory(), evaluator_, &host_.namer(), parts.session.address_mask()),
      asm_window_(assembler_, parts.session.loop(), [this] { refresh_code_windows_forced(); }),
      symbols_(parts.loader) {
    // symbol_list() dereferences its slot without a check, so every kind needs a model here. The
    // enum value is the index.
    for (CfSymbolListKind kind : kSymbolListKinds)
        lists_[static_cast<std::size_t>(kind)] = std::make_unique<CfSymbolListModel>(kind, parts.symbol_name_limit);
    set_line_assembler(asm_window_);
    set_register_file_prefixes(parts.register_file_prefixes);
}

ColdFireWindowSet::~ColdFireWindowSet() = default;

std::vector<std::string> ColdFireWindowSet::trace_lines(int pad_to) {
    static const cpu::TraceRing kEmpty;
    const cpu::TraceRing& ring = trace_ ? *trace_ : kEmpty;
    // One listing: the instruction fetches share the cache's program-space lines.
    host_.begin_listing_reads(0);
    // Ends the listing on every way out, including an exception from a fetch while the lines are
    // being built.
    struct End {
        CfCodeWindowHost& host;
        ~End() { host.end_listing_reads(0); }
    } end{host_};
    return ring.window_lines(
        [this](std::uint32_t pc) {
            std::uint32_t address = pc;
            std::string line;
            host_.disassemble(address, line);
            return line;
        },
        pad_to);
}

// Accepts exactly two characters, upper case, with a digit from 0 to 7: "A7" comes back unchanged,
// while "D8", "d3" and "PC" give no command.
std::optional<std::string> ColdFireWindowSet::register_command(const std::string& name) {
    // The data and address registers are commands of their own ("D3 1234").
    if (name.size() == 2 && (name[0] == 'D' || name[0] == 'A') && name[1] >= '0' && name[1] <= '7') return name;
    return std::nullopt;
}

bool ColdFireWindowSet::target_running() { return session().loop().state().target_running; }

// Only CommandException is caught; other exceptions pass through. Results the read had not yet
// stored keep their earlier values, so callers must preset them.
template <class Read>
void ColdFireWindowSet::guarded(Read read) {
    try {
        read();
    } catch (const CommandException& e) {
        StatusOutput& status = session().loop().status();
        status.end_status_text();
        status.write_status_line(e.what());
    }
}

void ColdFireWindowSet::redraw_cpu_window() {
    cpu_.cf_cpu_window_refresh(target_running(), registers_);
    cpu_window_changed();
}

void ColdFireWindowSet::cf_cpu_window_show_pc() {
    cpu_.cf_cpu_window_show_pc(target_running(), registers_);
    cpu_window_changed();
}

void ColdFireWindowSet::snapshot_cpu_window(StatusOutput& status) {
    for (const auto& line : cpu_.snapshot_text()) status.write_log_banner(line);
}

void ColdFireWindowSet::cf_cpu_window_registers_text() {
    StatusOutput& status = session().loop().status();
    for (const auto& line : cpu_.registers_text()) status.write_status_line(line);
}

void ColdFireWindowSet::edit_register(int tag) {
    std::optional<CfRegisterEdit> edit;
    int error = 0;
    guarded([&] { edit = cpu_.begin_register_edit(tag, target_running(), registers_, error); });
    // Repaints before the input box opens, so the user sees the value just read. If the read
    // threw, edit is empty and error is 0, and the function ends below without asking.
    cpu_window_changed();
    if (error != 0) {
        actions().report_error(static_cast<ErrorMessage>(error));
        return;
    }
    if (!edit) return;
    // No answer means no command. Tag 4 is D3, so answering "1234" runs "D3 1234".
    if (const auto answer = actions().input_box(edit->caption, edit->prompt))
        actions().execute_command(edit->command(*answer));
}

// ---- symbol lists ----

void ColdFireWindowSet::symbol_lists_after_load(bool fill) {
    cf_fill_symbol_lists_after_load(fill, symbols_, symbol_list(CfSymbolListKind::kAll),
                                    symbol_list(CfSymbolListKind::kGlobal), symbol_list(CfSymbolListKind::kRegister),
                                    symbol_list(CfSymbolListKind::kFunctions));
    // The local list is left out because the load did not touch it.
    for (CfSymbolListKind kind : kSymbolListKinds)
        if (kind != CfSymbolListKind::kLocal) symbol_list_changed(kind);
}

void ColdFireWindowSet::show_symbol_list(CfSymbolListKind kind) {
    if (!session().debug_info().debug_info_loaded()) return;
    // Refilled on every showing, since the PC may have moved to another scope.
    if (kind == CfSymbolListKind::kLocal) {
        // A fill that fails leaves the header form.
        symbol_list(kind).fill(symbols_, session().pc());
        symbol_list_changed(kind);
    }
    show_symbol_list_window(kind);
}

void ColdFireWindowSet::open_symbol_list(int item) {
    if (item < 0 || item >= static_cast<int>(kSymbolListKinds.size())) return;
    const CfSymbolListKind kind = kSymbolListKinds[static_cast<std::size_t>(item)];
    // Must come before the list is shown, because that window is modal. Without debug information
    // the code window keeps its mode, as no list will open.
    if (kind == CfSymbolListKind::kFunctions && session().debug_info().debug_info_loaded())
        code_windows().window(2).set_display_mode(1);
    show_symbol_list(kind);
}

void ColdFireWindowSet::run_symbol_row(CfSymbolListKind kind, int row) {
    // The header row and rows lacking the needed cells yield no command, so nothing runs.
    if (const auto command = symbol_list(kind).row_command(row)) actions().execute_command(*command);
}

void ColdFireWindowSet::double_click_symbol(CfSymbolListKind kind, int column, int row) {
    if (const auto command = symbol_list(kind).double_click(column, row)) actions().execute_command(*command);
}

}  // namespace varnok::coldfire
