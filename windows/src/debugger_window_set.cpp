/*
 * Builds the debugger's windows around one target session and wires them together, so that code,
 * memory, stack, variable and register windows work on the same memory and state. The constructor
 * joins the models by callbacks, and gui_commands links their command sets into one chain.
 * set_line_assembler has to come before gui_commands, because the chain takes the assembler
 * command as it stands at that moment. Changes to the target end in the session's fan-out, which
 * refreshes the windows, and dialogs go through register_window_ui, which may give null.
 */
#include "windows/debugger_window_set.h"

#include <algorithm>

#include "base/kstring.h"
#include "debuginfo/loader.h"
#include "debuginfo/map_facade.h"
#include "debuginfo/symbol_lookup.h"
#include "session/command/command_loop.h"
#include "session/command/command_numbers.h"
#include "windows/info_command.h"

namespace varnok::ui {

// ASM and INFO; the other numbers go on down the chain.
class DebuggerWindowSet::Commands final : public ChainedGuiCommands<Commands> {
public:
    // next goes to the base class for the numbers not in the table and is kept here as well,
    // because cmd_asm passes on a number that is in the table.
    Commands(AsmCommand* asm_command, debuginfo::MapFacade& map, CodeWindowHost& host, GuiCommandSet* next)
        : ChainedGuiCommands(next), asm_(asm_command), map_(map), host_(host), next_(next) {}
    static const std::span<const GuiRoutineRow<Commands>> routines;
    void cmd_asm(CommandContext& context) {
        // A family without a line assembler leaves ASM to the rest of the chain.
        if (asm_) asm_->run(context);
        else if (next_) next_->execute_gui_command(context);
    }
    void cmd_info(CommandContext& context) { info_command(context, map_, host_); }

private:
    AsmCommand* asm_;
    debuginfo::MapFacade& map_;
    CodeWindowHost& host_;
    GuiCommandSet* next_;
};

namespace {
const GuiRoutineRow<DebuggerWindowSet::Commands> window_routines[] = {
    {gui_cmd::kAssemble, &DebuggerWindowSet::Commands::cmd_asm},
    {gui_cmd::kInfo, &DebuggerWindowSet::Commands::cmd_info},
};
}  // namespace

const std::span<const GuiRoutineRow<DebuggerWindowSet::Commands>> DebuggerWindowSet::Commands::routines{window_routines};

// Asks the set for the screen's interface on each call instead of storing it, so the register
// block can be built before a screen is attached. Without a screen, picks return no choice and
// window calls do nothing.
class DebuggerWindowSet::RegisterUi final : public RegisterWindowUi {
public:
    explicit RegisterUi(DebuggerWindowSet& set) : set_(set) {}
    cpu::PickAnswer pick_file(const std::vector<cpu::RegisterFileEntry>& entries) override {
        if (auto* ui = set_.register_window_ui()) return ui->pick_file(entries);
        return {true, std::nullopt};
    }
    std::optional<std::size_t> pick_register(const std::string& caption, const std::vector<std::string>& rows) override {
        if (auto* ui = set_.register_window_ui()) return ui->pick_register(caption, rows);
        return std::nullopt;
    }
    void run_window(RegisterWindowModel& model) override {
        if (auto* ui = set_.register_window_ui()) ui->run_window(model);
    }
    bool ask_write_back() override {
        // No screen counts as a no, so nothing is taken as confirmed that the user was not asked.
        auto* ui = set_.register_window_ui();
        return ui && ui->ask_write_back();
    }
    void error_box(const std::string& text) override {
        // Without a screen the text still reaches the user, as a status line.
        if (auto* ui = set_.register_window_ui()) ui->error_box(text);
        else set_.session_.loop().status().write_status_line(text);
    }
    void raise_window() override {
        if (auto* ui = set_.register_window_ui()) ui->raise_window();
    }

private:
    DebuggerWindowSet& set_;
};

namespace {

// The session's memory and state under the family's address range.
MemoryWindowTarget memory_target(TargetSession& session, MemoryWindowTarget target) {
    // target is a by-value copy: the other fields pass through unchanged and just these two
    // pointers are filled in from the session.
    target.memory = &session.memory();
    target.state = &session.loop().state();
    return target;
}

StackWindowTarget stack_target(TargetSession& session, StackWindowTarget target) {
    target.memory = &session.memory();
    target.state = &session.loop().state();
    return target;
}

}  // namespace

// Members are initialised in the order of their declaration in the class, whatever the order
// written here. That declaration must keep each member after the ones it takes: code_windows_
// after host_, formatter_ after variable_source_, modify_variable_ after variables_ and
// formatter_.
DebuggerWindowSet::DebuggerWindowSet(TargetSession& session, std::unique_ptr<SessionCodeWindowHost> host,
                                     DataWindowParts data)
    : session_(session),
      map_(data.map),
      actions_(session.loop()),
      host_(std::move(host)),
      code_windows_(*host_, actions_),
      map_host_(code_windows_),
      memory_windows_(memory_target(session, data.memory), stack_target(session, data.stack), actions_, session.loop()),
      register_ui_(std::make_unique<RegisterUi>(*this)),
      register_block_(session.memory(), *register_ui_),
      variable_source_(data.map, data.loader, data.map.lookup(), session.loop().parameters(), data.debug_target),
      formatter_(session.memory(), session.loop().state(), variable_source_),
      variables_(formatter_, session.loop().state(), actions_),
      modify_variable_(variables_, formatter_, session.memory(), actions_),
      register_command_(std::move(data.register_command)) {
    // The host and the map host need each other: map_host_ is built on code_windows_, which is
    // built on the host. So the host can learn of map_host_ only here, once all three exist.
    host_->set_map_host(&map_host_);
    map_host_.ask_pick = [this](std::string_view caption, const std::vector<std::string>& rows) {
        return actions_.pick(caption, rows);
    };
    code_windows_.on_source_invalidated = [this] { host_->forget_module_files(); };
    code_windows_.show_hidden_windows = [this] { return show_hidden_code_windows(); };

    // Binds the map object itself and not data, since the parameter ends with the constructor
    // while this callback lives on.
    memory_windows_.label_of = [&map = data.map](std::uint32_t address) { return map.map_address_to_label(address); };
    // A memory write can change a displayed variable as well as displayed code, so both kinds of
    // window are refreshed, the code windows by force.
    memory_windows_.after_memory_write = [this] {
        session_.fanout().refresh_variables();
        refresh_code_windows_forced();
    };
    // A word under the mouse in a code window: the value of the variable or symbol it names.
    host_->hint = [this](std::string_view word) -> std::optional<std::string> {
        std::string text = formatter_.format_variable_text(word, true, true);
        if (text.empty()) return std::nullopt;
        return text;
    };
    // Asked at each use, not stored, because a later load can change both the active flag and the
    // file type. Both conditions must hold.
    variables_.structured_debug_info = [&loader = data.loader, &map = data.map] {
        return map.debug_info_active && loader.load_file_type() == debuginfo::LoadFileType::elf;
    };
    variables_.on_changed = [this] { variables_changed(); };
    modify_variable_.register_command = [this](std::uint32_t n) -> std::optional<std::string> {
        // The number is first turned into a register name, which goes to the command in upper
        // case. Without a register command the answer is empty.
        if (!register_command_) return std::nullopt;
        return register_command_(upper_case(variable_source_.register_name(n)));
    };
    modify_variable_.refresh_all = [this] { refresh_all_windows(); };
}

DebuggerWindowSet::~DebuggerWindowSet() = default;

// Each call replaces the AsmCommand, whose raw pointer a chain built earlier still holds, so
// gui_commands must be called again afterwards.
void DebuggerWindowSet::set_line_assembler(LineAssemblerWindowModel& window) {
    asm_command_ = std::make_unique<AsmCommand>(window, [this] { show_asm_window(); }, [this] { refresh_all_windows(); });
}

// Builds the chain from its end, because each set takes a pointer to the one after it. A command
// enters at the memory windows and passes to the variable commands, the code window commands, ASM
// and INFO, and last to next. The members own the links, so next is the one link the caller must
// keep alive.
GuiCommandSet* DebuggerWindowSet::gui_commands(GuiCommandSet* next) {
    gui_ = std::make_unique<Commands>(asm_command_.get(), map_, *host_, next);
    code_commands_ = std::make_unique<CodeWindowCommands>(code_windows_, gui_.get());
    VariableCommandHooks hooks;
    hooks.show_window = [this] { show_variables_window(); };
    hooks.add_dialog = [this](int type) { show_add_variable_dialog(type); };
    hooks.traced_evaluate = [this](std::string_view name) {
        debuginfo::SymbolLookup& lookup = map_.lookup();
        StatusOutput& status = session_.loop().status();
        lookup.set_trace([&status](std::string_view line) { status.write_status_line(line); });
        // The trace holds a reference to the status output and would go on printing for later
        // lookups. The guard clears it after the return value is computed, and also when evaluate
        // throws.
        struct Off {
            debuginfo::SymbolLookup& lookup;
            ~Off() { lookup.set_trace({}); }
        } off{lookup};
        return variable_source_.evaluate(name).evaluated;
    };
    hooks.symbol_list = [this] { map_.map_fill_symbol_pick_list(); };
    hooks.register_display = [this] { return add_register_fields(); };
    hooks.refresh_all = [this] { refresh_all_windows(); };
    variable_commands_ = std::make_unique<VariableCommands>(variables_, std::move(hooks), code_commands_.get());
    return memory_windows_.gui_commands(variable_commands_.get());
}

void DebuggerWindowSet::refresh_code_windows_forced() {
    // The flag is set before the fan-out runs, so that it already stands when the code windows are
    // refreshed.
    code_windows_.shared().force_refresh = true;
    session_.fanout().refresh_code_windows();
}

void DebuggerWindowSet::refresh_all_windows() {
    // The cache is dropped first; otherwise the windows would be redrawn from values read before
    // the change.
    session_.memory().invalidate_cache();
    session_.fanout().refresh_all_windows();
}

// Rebuilds the rows of windows 1 and 2 where they are visible. It leaves the read cache alone,
// unlike refresh_all_windows.
void DebuggerWindowSet::redraw_memory_windows() {
    for (int n = 1; n <= 2; ++n)
        if (memory_windows_.window(n).visible()) memory_windows_.window(n).build_rows();
}

void DebuggerWindowSet::register_block_command(const std::string& pattern, std::uint32_t base, std::uint32_t mask) {
    SessionState& state = session_.loop().state();
    RegisterBlockRequest request;
    // The pattern's folder ("*.reg" beside the program), then the shipped register blocks.
    std::string folder = pattern;
    const std::size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? state.program_directory : folder.substr(0, slash);
    request.folders.emplace_back(folder);
    if (!state.data_directory.empty()) request.folders.emplace_back(state.data_directory);
    request.accept = register_file_filter();
    request.address_digits = state.address_digits();
    request.offset = base;
    request.mask = mask;
    register_block_.run(request);
    // The refresh follows whatever happened in the register window, since a written register can
    // show up in any other window.
    refresh_all_windows();
}

cpu::RegisterFileFilter DebuggerWindowSet::register_file_filter() const {
    if (register_file_prefixes_.empty()) return {};
    const std::string data = session_.loop().state().data_directory;
    // The filter holds copies of the directory and the prefixes, so it does not depend on this
    // object and does not see prefixes set later.
    return [data, prefixes = register_file_prefixes_](const std::filesystem::path& file) {
        // The user's own files are all offered; of the shipped ones, the family's.
        std::error_code ec;
        // The error_code form of equivalent returns false on failure instead of throwing, so a
        // folder that cannot be compared counts as the user's own and its file is offered.
        if (data.empty() || !std::filesystem::equivalent(file.parent_path(), data, ec)) return true;
        const std::string name = upper_case(file.filename().string());
        // rfind with position 0 matches at the start of the name only. Both sides are in upper
        // case, so the prefix "abc" accepts "Abc12.reg" but not "xabc.reg".
        return std::any_of(prefixes.begin(), prefixes.end(),
                           [&](const std::string& p) { return name.rfind(upper_case(p), 0) == 0; });
    };
}

SymbolSource DebuggerWindowSet::symbol_source() const {
    // The loaded test comes first: debug_info_active counts only while a map is loaded.
    if (!map_.map_loaded()) return SymbolSource::none;
    return map_.debug_info_active ? SymbolSource::debug_info : SymbolSource::map_file;
}

void DebuggerWindowSet::reread_variables() {
    variables_.refresh();
    // A load or CLEARMAP changes which symbol lists the window offers.
    variables_changed();
}

// Runs work with the read cache on and then restores the setting. If the cache was off, its
// contents are dropped before and after, so work sees no old values and leaves none behind. If it
// was already on, as in a nested call, the contents are kept and the outer caller still gains from
// them.
void DebuggerWindowSet::with_read_cache(const std::function<void()>& work) {
    ReadCacheControl& cache = session_.memory();
    const bool was = cache.cache_enabled();
    if (!was) cache.invalidate_cache();
    cache.set_cache_enabled(true);
    // The cache goes back to its state even when a read throws (a link given up).
    struct Restore {
        ReadCacheControl& cache;
        bool was;
        ~Restore() {
            if (!was) cache.invalidate_cache();
            cache.set_cache_enabled(was);
        }
    } restore{cache, was};
    work();
}

void DebuggerWindowSet::examine_selected() {
    const int row = variables_.selected();
    // The selection can stand outside the list, so only rows 0 to variable_count() - 1 are
    // examined.
    if (row < 0 || row >= variables_.variable_count()) return;
    variables_.refresh();
    // The expression is copied, so it stays valid for build and evaluate whatever the later calls
    // do to the list.
    const std::string expression = variables_.entries()[static_cast<std::size_t>(row)].variable.expression;
    const VariableEvaluation ev = variable_source_.evaluate(expression);
    // Moves the selection one past the last variable: with 3 variables it becomes 3, which the
    // range check above treats as no variable.
    variables_.select(variables_.variable_count());
    ExamineModel model(formatter_);
    // The tree reads the target through the cache, as a window refresh does.
    bool built = false;
    with_read_cache([&] { built = model.build(expression, ev); });
    if (!built) {
        // The limit is an error box (the screen side's, which also writes the status line).
        if (model.message().empty()) return;
        if (RegisterWindowUi* screen = register_window_ui()) screen->error_box(model.message());
        else actions_.status_line(model.message());
        return;
    }
    show_examine_window(model);
}

// Lets the user pick fields of a register block and adds each one as a variable. The search begins
// in the program directory, as there is no pattern to take a folder from. Returns false when
// nothing was picked and true once at least one variable has been added.
bool DebuggerWindowSet::add_register_fields() {
    SessionState& state = session_.loop().state();
    RegisterBlockRequest request;
    request.folders.emplace_back(state.program_directory);
    if (!state.data_directory.empty()) request.folders.emplace_back(state.data_directory);
    request.accept = register_file_filter();
    request.address_digits = state.address_digits();
    const auto picked = register_block_.pick_fields(request);
    if (!picked || picked->fields.empty()) return false;
    for (int field : picked->fields) {
        WatchVariable v;
        // Field numbers count from 1 and the vector from 0, so field 3 reads fields[2]. The
        // expression joins the two short names, as in "BLOCK->FIELD".
        v.expression = picked->record->short_name + "->" +
                       picked->record->fields[static_cast<std::size_t>(field - 1)].short_name;
        v.display_type = kRegisterField;
        v.register_record = picked->record;
        v.register_field = field;
        variables_.add_variable(std::move(v));
    }
    return true;
}

}  // namespace varnok::ui
