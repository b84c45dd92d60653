/*
 * Joins the HCS08 command set, the map and debug information, and the window models into one set
 * of debugger windows. The constructor builds the models on the shared memory access and session
 * state and connects them through callbacks, so that a write in one window refreshes the others.
 * gui_commands() then links the command handlers into a chain, and the remaining methods refresh,
 * fill or open single windows. Screen work goes through register_window_ui() and the show and run
 * calls, and the register screen may be absent.
 */
#include "debugger/hcs08/windows/hcs08_window_set.h"

#include <array>
#include <filesystem>
#include <memory>

#include "debuginfo/map_facade.h"
#include "session/command/command_numbers.h"
#include "base/kstring.h"
#include "debuginfo/loader.h"
#include "debuginfo/symbol_lookup.h"
#include "session/ui/info_command.h"

namespace varnok::hcs08 {

// INFO; the other numbers go on down the chain.
class Hcs08WindowSet::Commands final : public ChainedGuiCommands<Commands> {
public:
    Commands(debuginfo::MapFacade& map, ui::CodeWindowHost& host, GuiCommandSet* next)
        : ChainedGuiCommands(next), map_(map), host_(host) {}
    static const std::span<const GuiRoutineRow<Commands>> routines;
    void cmd_info(CommandContext& context) { ui::info_command(context, map_, host_); }

private:
    debuginfo::MapFacade& map_;
    ui::CodeWindowHost& host_;
};

namespace {
const GuiRoutineRow<Hcs08WindowSet::Commands> window_routines[] = {
    {gui_cmd::kInfo, &Hcs08WindowSet::Commands::cmd_info},
};
}  // namespace

const std::span<const GuiRoutineRow<Hcs08WindowSet::Commands>> Hcs08WindowSet::Commands::routines{window_routines};

// Forwards register window requests to the screen side, which is asked for anew on each call
// instead of being stored. Without a screen the picks return no choice, ask_write_back() answers
// false so that nothing is confirmed unseen, and an error text goes to the status line.
class Hcs08WindowSet::RegisterUi final : public ui::RegisterWindowUi {
public:
    explicit RegisterUi(Hcs08WindowSet& set) : set_(set) {}
    PickAnswer pick_file(const std::vector<RegisterFileEntry>& entries) override {
        if (auto* ui = set_.register_window_ui()) return ui->pick_file(entries);
        return {true, std::nullopt};
    }
    std::optional<std::size_t> pick_register(const std::string& caption, const std::vector<std::string>& rows) override {
        if (auto* ui = set_.register_window_ui()) return ui->pick_register(caption, rows);
        return std::nullopt;
    }
    void run_window(ui::RegisterWindowModel& model) override {
        if (auto* ui = set_.register_window_ui()) ui->run_window(model);
    }
    bool ask_write_back() override {
        auto* ui = set_.register_window_ui();
        return ui && ui->ask_write_back();
    }
    void error_box(const std::string& text) override {
        if (auto* ui = set_.register_window_ui()) ui->error_box(text);
        else set_.commands_.loop().status().write_status_line(text);
    }
    void raise_window() override {
        if (auto* ui = set_.register_window_ui()) ui->raise_window();
    }

private:
    Hcs08WindowSet& set_;
};

namespace {

ui::MemoryWindowTarget memory_target(Hcs08CommandSet& commands) {
    ui::MemoryWindowTarget t;
    t.memory = &commands.memory();
    t.state = &commands.loop().state();
    t.memory_start = 0;
    t.memory_end = 0xFFFF;
    // A listing memory window serves the register areas from block reads as well.
    Hcs08MemoryAccess* memory = &commands.memory();
    // The saved flags sit behind a shared_ptr so that copies of this callback use the same pair.
    // Calls must alternate: a second "on" would save the already forced flag, and an "off" without
    // an "on" would restore false to both. Only flag 0 is forced, but both are put back.
    t.whole_block = [memory, saved = std::make_shared<std::array<bool, 2>>()](bool on) {
        if (on) {
            (*saved)[0] = memory->register_caching[0];
            (*saved)[1] = memory->register_caching[1];
            memory->register_caching[0] = true;
        } else {
            memory->register_caching[0] = (*saved)[0];
            memory->register_caching[1] = (*saved)[1];
        }
    };
    return t;
}

ui::StackWindowTarget stack_target(Hcs08CommandSet& commands) {
    ui::StackWindowTarget t;
    t.memory = &commands.memory();
    t.state = &commands.loop().state();
    t.element_bytes = 2;
    t.address_mask = 0xFFFF;
    // Read through the reference at each call, so the stack window follows SP as it changes; the
    // command set must outlive the target.
    t.stack_pointer = [&commands] { return std::uint32_t{commands.registers().sp}; };
    return t;
}

}  // namespace

// The cast for host_ holds because the base class is handed exactly that host type here.
// RegisterUi receives *this during construction and therefore may only store the reference.
// register_block_ dereferences register_ui_, so the header must declare register_ui_ first, as
// members are initialised in declaration order.
Hcs08WindowSet::Hcs08WindowSet(Hcs08CommandSet& commands, debuginfo::MapFacade& map, debuginfo::DebugInfoLoader& loader)
    : DebuggerWindowSet(commands, std::make_unique<Hcs08CodeWindowHost>(commands, map, loader)),
      commands_(commands),
      map_(map),
      host_(static_cast<Hcs08CodeWindowHost&>(code_host())),
      cpu_(commands.registers()),
      operands_(commands.loop().parameters()),
      assembler_(commands.memory(), operands_),
      asm_window_(assembler_, commands.loop(), [this] { refresh_code_windows_forced(); }),
      memory_windows_(memory_target(commands), stack_target(commands), actions(), commands.loop()),
      register_ui_(std::make_unique<RegisterUi>(*this)),
      register_block_(commands.memory(), *register_ui_),
      variable_source_(map, loader, map.lookup(), commands.loop().parameters(), &commands.debug_target()),
      formatter_(commands.memory(), commands.loop().state(), variable_source_),
      variables_(formatter_, commands.loop().state(), actions()),
      modify_variable_(variables_, formatter_, commands.memory(), actions()) {
    set_line_assembler(asm_window_);
    memory_windows_.label_of = [&map](std::uint32_t address) { return map.map_address_to_label(address); };
    // An empty text means the word could not be shown as a variable, and becomes "no hint" instead
    // of an empty one.
    host_.hint = [this](std::string_view word) -> std::optional<std::string> {
        std::string text = formatter_.format_variable_text(word, true, true);
        if (text.empty()) return std::nullopt;
        return text;
    };
    // Evaluated at each call, since loading another file can change both conditions; active debug
    // information from a file that isn't ELF does not count as structured.
    variables_.structured_debug_info = [&loader, &map] {
        return map.debug_info_active && loader.load_file_type() == debuginfo::LoadFileType::elf;
    };
    variables_.on_changed = [this] { variables_changed(); };
    modify_variable_.register_command = [this](std::uint32_t n) { return register_command(n); };
    modify_variable_.refresh_all = [this] { refresh_all_windows(); };
    // The written bytes may belong to a watched variable or to displayed code, so both kinds of
    // window are brought up to date.
    memory_windows_.after_memory_write = [this] {
        commands_.fanout().refresh_variables_if_visible();
        refresh_code_windows_forced();
    };
}

Hcs08WindowSet::~Hcs08WindowSet() = default;

// Builds the chain from its tail: INFO in front of `next`, then the base class's commands, the
// variable commands, and the memory window commands as the head that is returned. gui_ and
// variable_commands_ own their links, so calling this again destroys the earlier ones, and a chain
// head from before must not be used any more.
GuiCommandSet* Hcs08WindowSet::gui_commands(GuiCommandSet* next) {
    gui_ = std::make_unique<Commands>(map_, host_, next);
    GuiCommandSet* code_commands = DebuggerWindowSet::gui_commands(gui_.get());
    ui::VariableCommandHooks hooks;
    hooks.show_window = [this] { show_variables_window(); };
    hooks.add_dialog = [this](int type) { show_add_variable_dialog(type); };
    hooks.traced_evaluate = [this](std::string_view name) {
        debuginfo::SymbolLookup& lookup = map_.lookup();
        StatusOutput& status = commands_.loop().status();
        lookup.set_trace([&status](std::string_view line) { status.write_status_line(line); });
        // Removes the trace callback on every way out, an exception included; otherwise later
        // lookups would go on writing their steps to the status output.
        struct Off {
            debuginfo::SymbolLookup& lookup;
            ~Off() { lookup.set_trace({}); }
        } off{lookup};
        return variable_source_.evaluate(name).evaluated;
    };
    hooks.symbol_list = [this] { map_.map_fill_symbol_pick_list(); };
    hooks.register_display = [this] { return add_register_fields(); };
    hooks.refresh_all = [this] { refresh_all_windows(); };
    variable_commands_ = std::make_unique<ui::VariableCommands>(variables_, std::move(hooks), code_commands);
    return memory_windows_.gui_commands(variable_commands_.get());
}

void Hcs08WindowSet::redraw_cpu_window() {
    // refresh() returns the fields that differ, so the screen is told nothing when no register
    // changed.
    const auto changed = cpu_.refresh(commands_.loop().state().target_running);
    if (!changed.empty()) cpu_window_changed(changed);
}

void Hcs08WindowSet::redraw_memory_windows() {
    for (int n = 1; n <= 2; ++n)
        if (memory_windows_.window(n).visible()) memory_windows_.window(n).build_rows();
}

void Hcs08WindowSet::register_block_command(const std::string& pattern) {
    SessionState& state = commands_.loop().state();
    ui::RegisterBlockRequest request;
    // The pattern's folder ("*.reg" beside the program), then the shipped register blocks.
    std::string folder = pattern;
    const std::size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? state.program_directory : folder.substr(0, slash);
    request.folders.emplace_back(folder);
    if (!state.data_directory.empty()) request.folders.emplace_back(state.data_directory);
    request.address_digits = state.address_digits();
    register_block_.run(request);
    refresh_all_windows();
}

ui::SymbolSource Hcs08WindowSet::symbol_source() const {
    // Checked first, so that debug_info_active has no say while no map is loaded.
    if (!map_.map_loaded()) return ui::SymbolSource::none;
    return map_.debug_info_active ? ui::SymbolSource::debug_info : ui::SymbolSource::map_file;
}

void Hcs08WindowSet::reread_variables() {
    variables_.refresh();
    // A load or CLEARMAP changes which symbol lists the window offers.
    variables_changed();
}

std::optional<std::string> Hcs08WindowSet::register_command(std::uint32_t number) {
    // The debug register names of the HCS08 as the register commands spell them ("H" alone
    // is the half-carry flag's command, so the index register's high byte is HREG).
    const std::string name = upper_case(variable_source_.register_name(number));
    for (const char* plain : {"A", "X", "SP", "PC", "CCR"})
        if (name == plain) return name;
    if (name == "H") return std::string("HREG");
    // Registers outside this list have no command to return, so the caller gets no name.
    return std::nullopt;
}

void Hcs08WindowSet::examine_selected() {
    const int row = variables_.selected();
    // Rejects both "nothing selected" and the position after the last variable, where the select()
    // call below leaves the selection.
    if (row < 0 || row >= variables_.variable_count()) return;
    variables_.refresh();
    // Copied out of the entry, so the text stays valid whatever later happens to the variable
    // list.
    const std::string expression = variables_.entries()[static_cast<std::size_t>(row)].variable.expression;
    const ui::VariableEvaluation ev = variable_source_.evaluate(expression);
    variables_.select(variables_.variable_count());
    ui::ExamineModel model(formatter_);
    // The tree reads the target through the cache, as a window refresh does.
    ReadCacheControl& cache = commands_.memory();
    // With the cache off, it is emptied before use so that the tree can't show bytes from an
    // earlier stop, and emptied again so that none of its reads linger. A cache that was already
    // on keeps its contents, and its setting is restored either way.
    const bool was = cache.cache_enabled();
    if (!was) cache.invalidate_cache();
    cache.set_cache_enabled(true);
    const bool built = model.build(expression, ev);
    if (!was) cache.invalidate_cache();
    cache.set_cache_enabled(was);
    if (!built) {
        // The limit is an error box (the screen side's, which also writes the status line).
        if (model.message().empty()) return;
        if (ui::RegisterWindowUi* screen = register_window_ui()) screen->error_box(model.message());
        else actions().status_line(model.message());
        return;
    }
    show_examine_window(model);
}

bool Hcs08WindowSet::add_register_fields() {
    SessionState& state = commands_.loop().state();
    ui::RegisterBlockRequest request;
    request.folders.emplace_back(state.program_directory);
    if (!state.data_directory.empty()) request.folders.emplace_back(state.data_directory);
    request.address_digits = state.address_digits();
    const auto picked = register_block_.pick_fields(request);
    // A cancelled pick and a pick without fields both report false, and no variable is added.
    if (!picked || picked->fields.empty()) return false;
    // Field numbers count from 1, hence the "- 1" for the record's list: field 3 takes its name
    // from fields[2]. The variable itself keeps the number counted from 1.
    for (int field : picked->fields) {
        ui::WatchVariable v;
        v.expression = picked->record->short_name + "->" +
                       picked->record->fields[static_cast<std::size_t>(field - 1)].short_name;
        v.display_type = ui::kRegisterField;
        v.register_record = picked->record;
        v.register_field = field;
        variables_.add_variable(std::move(v));
    }
    return true;
}

void Hcs08WindowSet::show_stack_window_modal() {
    // The view is built once, from the stack pointer of this moment, before it is shown.
    StackView view = build_stack_view(commands_.registers().sp, commands_.memory());
    show_stack_view(view);
}

void Hcs08WindowSet::show_cpu_pc() {
    // Only the PC field is announced, so the other registers are not marked as changed.
    if (cpu_.show_pc()) cpu_window_changed({CpuField::pc});
}

void Hcs08WindowSet::snapshot_cpu_window(StatusOutput& status) {
    for (const auto& line : cpu_.snapshot_lines()) status.write_log_banner(line);
}

std::string Hcs08WindowSet::listing_line(std::uint32_t pc) {
    std::uint32_t address = pc;
    return commands_.disassembler().disassemble_line(address);
}

std::vector<std::string> Hcs08WindowSet::trace_lines(int pad_to) {
    host_.begin_listing_reads(0);
    // Closes the listing reads after the return value has been built, and also when a disassembly
    // read throws. The argument must match the one given to begin_listing_reads().
    struct End {
        ui::SessionCodeWindowHost& host;
        ~End() { host.end_listing_reads(0); }
    } end{host_};
    return commands_.trace_ring().window_lines([this](std::uint32_t pc) { return listing_line(pc); }, pad_to);
}

void Hcs08WindowSet::show_bsa_setup() {
    DebugModule& dbg = commands_.debug_module();
    BsaSetupModel model(dbg.setup());
    // Nothing reaches the debug module unless the dialog is accepted. The setup is then read
    // afresh as the base for execute(), so the model's edits are applied to the module's current
    // state.
    if (run_bsa_setup(model)) dbg.store_setup(model.execute(dbg.setup()));
}

}  // namespace varnok::hcs08
