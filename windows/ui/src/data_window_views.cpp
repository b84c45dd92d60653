/*
 * Builds the memory, stack and variables windows with their dialogs and hover hints, and connects
 * them to the debugger's window set. The constructor wires callbacks both ways: models call in to
 * show windows or run dialogs, and views call out to run commands or pass typed characters to the
 * command box. create_windows() then restores settings and layouts from the desktop file, and
 * close_windows() writes base addresses and watched variables back. Dialogs run without a screen
 * user only when a callback is there to answer them.
 */
#include "windows/ui/data_window_views.h"

#include <QMouseEvent>

#include "session/command/command_loop.h"
#include "shell/ini_access.h"
#include "windows/ui/code_window.h"
#include "windows/ui/desktop_commands.h"
#include "windows/ui/window_widgets.h"
#include "windows/ui/windows.h"

namespace varnok::ui {

DataWindowViews::DataWindowViews(DebuggerWindowSet& set, CodeWindowViews& code_views, WindowColors& colors,
                                 bool headless, const std::function<void(QDialog&)>& on_dialog_shown)
    : set_(set),
      code_views_(code_views),
      headless_(headless),
      on_dialog_shown_(on_dialog_shown),
      stack_colors_(stack_window_color_roles()),
      memory_model_(set.memory_windows()),
      variables_colors_(variables_window_color_roles()),
      pick_colors_(pick_list_color_roles()) {
    CommandLoop& loop = set.session().loop();
    MemoryWindows& mw = set.memory_windows();
    // Read at each call, so the views see the command state of that moment.
    auto busy = [&loop] { return loop.state().command_running; };
    for (int n = 1; n <= 2; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        memory_colors_[i] = std::make_unique<ColorRoleSet>(memory_window_color_roles(n));
        memory_views_[i] = std::make_unique<MemoryWindow>(mw, n, *memory_colors_[i]);
        MemoryWindow* view = memory_views_[i].get();
        view->busy = busy;
        view->label_of = mw.label_of;
        view->evaluate = [&loop](std::string_view text) -> std::optional<std::int64_t> {
            ParameterEvaluator& p = loop.parameters();
            // A true result from the evaluator is a failure, and so is text it left unevaluated;
            // both give no value.
            if (p.eval_parameter_text_keep(text) || p.text_result.not_evaluated) return std::nullopt;
            // Going through 32 unsigned bits keeps high addresses positive: -65536 becomes
            // 4294901760, which is 0xFFFF0000.
            return std::int64_t{static_cast<std::uint32_t>(p.text_result.value)};
        };
    }
    mw.show_window = [this](int n) { memory_window(n)->show(); };
    // The dialog is kept between runs, so load() must refresh it from the model before each one.
    mw.run_modify_dialog = [this](ModifyMemoryModel&) {
        ModifyMemoryDialog& dialog = *modify_dialog();
        dialog.load();
        exec_dialog(dialog, on_dialog_shown_);
    };
    stack_view_ = std::make_unique<StackListWindow>(mw.stack(), stack_colors_);
    // A character typed in the stack window goes on to the command box, as it does from the
    // variables window and the hint popup.
    stack_view_->on_key = [this](char c) { set_.actions().focus_command_box(c); };
    mw.stack_rows_changed = [this](const std::vector<int>& rows) { stack_view_->rows_changed(rows); };
    register_qt_ = std::make_unique<QtRegisterWindowUi>(set.actions(), code_views.window(1), headless);

    variables_view_ = std::make_unique<VariablesWindow>(set.variables(), variables_colors_);
    VariablesWindow* vars = variables_view_.get();
    vars->execute_command = [this](std::string_view line) { set_.actions().execute_command(line); };
    vars->add_dialog = [this](int type) { show_add_variable_dialog(type); };
    vars->modify = [this](int row) { modify_variable_row(row); };
    vars->examine = [this] { set_.examine_selected(); };
    vars->on_key = [this](char c) { set_.actions().focus_command_box(c); };
    vars->symbol_list = [this](int item) { set_.open_symbol_list(item); };
    vars->symbol_source = [this] { return set_.symbol_source(); };
    hint_popup_ = std::make_unique<HintPopup>(loop.state());
    hint_popup_->status_panel = [&loop](const std::string& text) { loop.set_status_panel(text); };
    hint_popup_->on_key = [this](char c) { set_.actions().focus_command_box(c); };
    // Needs the memory views, the code views and the hint popup in place, because it replaces
    // handlers on their lists.
    install_hints();
    // The questions of the windows (text, pick lists) as boxes on the screen.
    use_qt_boxes(set.actions(), code_views.window(1), headless, &pick_colors_);

    // Colours stored in the desktop file are applied as the roles register.
    if (colors.list_exists()) {
        for (auto& c : memory_colors_) c->register_with(colors);
        stack_colors_.register_with(colors);
        variables_colors_.register_with(colors);
        pick_colors_.register_with(colors);
    }
}

// Saves first, while the models and the session can still be reached, and then unhooks the memory
// models, which belong to the window set and not to these views.
DataWindowViews::~DataWindowViews() {
    close_windows(set_.session().loop().state());
    for (int n = 1; n <= 2; ++n) set_.memory_windows().window(n).on_changed = nullptr;
}

// Made on first use and then kept, so a session that never modifies memory has no such dialog.
ModifyMemoryDialog* DataWindowViews::modify_dialog() const {
    if (!modify_view_) modify_view_ = std::make_unique<ModifyMemoryDialog>(memory_model_.modify());
    return modify_view_.get();
}

bool DataWindowViews::running() const { return set_.session().loop().state().target_running; }

void DataWindowViews::close_windows(SessionState& state) {
    // The destructor calls this too; after an earlier call, the second one must not write the
    // settings again.
    if (closed_) return;
    closed_ = true;
    // Each memory window keeps its base address for the next start, the variables window
    // its watched variables.
    IniAccess ini(state);
    set_.variables().save_variables(ini, state.desktop_file_name);
    for (int n = 1; n <= 2; ++n) {
        const auto& m = set_.memory_windows().window(n);
        // The signed cast is undone in create_windows(): a base of 0xFFFF0000 is stored as -65536
        // and cast back to the same address.
        ini.ini_write_integer(state.desktop_file_name, "SETTINGS", m.base_key(), static_cast<std::int32_t>(m.base()));
    }
}

void DataWindowViews::add_desktop_windows(DesktopCommands& desktop) {
    // In these registrations the first callback runs on saving a desktop and the second on loading
    // one. Here the hint settings are saved along with the variables.
    desktop.add_window({10, "VARIABLES", variables_view_.get(),
                        [this](IniAccess& ini, const std::string& desk, WindowLayout&) {
                            set_.variables().save_variables(ini, desk);
                            hint_popup_->hint().settings.save(ini, desk);
                        },
                        [this](IniAccess& ini, const std::string& desk, const WindowLayout&) {
                            set_.variables().load_variables(ini, desk);
                            // The new variable list does not reach the view by itself on this
                            // path, so the view is told.
                            variables_view_->model_changed();
                        }});
    for (int n = 1; n <= 2; ++n) {
        MemoryWindow* view = memory_window(n);
        desktop.add_window({20, "MEMORY" + std::to_string(n), view,
                            [view](IniAccess& ini, const std::string& desk, WindowLayout&) {
                                ini.ini_write_bool(desk, "SETTINGS", view->model().ascii_key(),
                                                   view->model().show_ascii());
                            },
                            [view](IniAccess& ini, const std::string& desk, const WindowLayout&) {
                                auto& m = view->model();
                                const bool ascii = ini.ini_read_bool(desk, "SETTINGS", m.ascii_key(), true);
                                // Settings are loaded again only when the ASCII column changes,
                                // and the base address the window now shows is passed back in
                                // unchanged.
                                if (ascii != m.show_ascii()) m.load_settings(m.base(), ascii);
                                view->sync_client_size();
                            }});
    }
    // Empty callbacks: the stack window has nothing to store besides its layout.
    desktop.add_window({70, "STACKBREVIKWIN", stack_view_.get(), {}, {}});
}

// Run after construction. Each memory window gets its base and ASCII setting before its layout,
// and its client size afterwards, when the final geometry is known. All of these windows start
// hidden unless the desktop file says otherwise.
void DataWindowViews::create_windows(SessionState& state) {
    IniAccess ini(state);
    for (int n = 1; n <= 2; ++n) {
        MemoryWindow& view = *memory_window(n);
        auto& m = set_.memory_windows().window(n);
        const auto base =
            static_cast<std::uint32_t>(ini.ini_read_integer(state.desktop_file_name, "SETTINGS", m.base_key(), 0));
        m.load_settings(base, ini.ini_read_bool(state.desktop_file_name, "SETTINGS", m.ascii_key(), true));
        read_layout(state, view, "MEMORY" + std::to_string(n), false);
        view.sync_client_size();
    }
    read_layout(state, *variables_view_, "VARIABLES", false);
    // Taken from the window after its layout was applied, so the model's flag agrees with what the
    // desktop file asked for.
    set_.variables().visible = variables_view_->isVisible();
    set_.variables().load_variables(ini, state.desktop_file_name);
    hint_popup_->hint().settings.load(ini, state.desktop_file_name);
    read_layout(state, *stack_view_, "STACKBREVIKWIN", false);
}

// Gives null for an id that is not a data window. The callers depend on this to tell foreign ids
// apart.
QWidget* DataWindowViews::window_of(WindowId id) const {
    switch (id) {
    case WindowId::memory1: return memory_window(1);
    case WindowId::memory2: return memory_window(2);
    case WindowId::stack: return stack_view_.get();
    case WindowId::variables: return variables_view_.get();
    default: return nullptr;
    }
}

namespace {
// The window of the Windows menu among the code windows, `cpu` and the data windows.
const QWidget* menu_window(WindowId id, const CodeWindowViews& code, const QWidget* cpu, const DataWindowViews& data) {
    switch (id) {
    case WindowId::code1: return code.window(1);
    case WindowId::code2: return code.window(2);
    case WindowId::cpu: return cpu;
    default: return data.window_of(id);
    }
}
}  // namespace

// No value means that there is no window for the id, which includes a null `cpu`; false means that
// the window exists but is hidden.
std::optional<bool> DataWindowViews::window_shown(WindowId id, const QWidget* cpu) const {
    if (const QWidget* w = menu_window(id, code_views_, cpu, *this)) return w->isVisible();
    return std::nullopt;
}

// Differs from window_shown() for a minimized window, which counts as shown but not as seen.
std::optional<bool> DataWindowViews::window_seen(WindowId id, const QWidget* cpu) const {
    if (const QWidget* w = menu_window(id, code_views_, cpu, *this)) return w->isVisible() && !w->isMinimized();
    return std::nullopt;
}

// Returns false for an id it does not own, such as a code window, so that the caller can handle it
// elsewhere.
bool DataWindowViews::toggle(WindowId id) {
    QWidget* w = window_of(id);
    if (!w) return false;
    w->setVisible(!w->isVisible());
    return true;
}

void DataWindowViews::variables_changed() { variables_view_->model_changed(); }

void DataWindowViews::show_variables_window() {
    variables_view_->show();
    set_.variables().visible = true;
}

void DataWindowViews::show_add_variable_dialog(int type) {
    if (running()) {
        set_.actions().status_line("Variables window : Can't add variable while RUNNING.");
        return;
    }
    if (headless_ && !on_dialog_shown_) return;  // nobody could answer the dialog
    AddVariableDialog dialog(variables_view_.get());
    dialog.preset(type);
    // Closing the dialog in any way other than accepting it adds nothing.
    if (exec_dialog(dialog, on_dialog_shown_) != QDialog::Accepted) return;
    set_.variables().add_from_dialog(dialog.edit()->text().toStdString(), dialog.type(), dialog.base(),
                                     dialog.real_time());
    variables_view_->model_changed();
}

void DataWindowViews::modify_variable_row(int row) {
    if (running()) {
        set_.actions().status_line("Variables window : Can't modify variable while RUNNING.");
        return;
    }
    // Without a form for the row there is nothing to edit. The form is fetched before the headless
    // test, so begin() runs in both cases.
    const auto form = set_.modify_variable().begin(row);
    if (!form || (headless_ && !on_dialog_shown_)) return;
    ModifyVariableDialog dialog(set_.modify_variable(), *form, variables_view_.get());
    // Nobody could close an error box in a headless run.
    dialog.quiet_errors = headless_;
    dialog.on_delete = [this] { set_.variables().delete_selected(); };
    exec_dialog(dialog, on_dialog_shown_);
}

void DataWindowViews::show_examine_window(ExamineModel& model) {
    if (headless_ && !on_dialog_shown_) return;
    ExamineDialog dialog(model, variables_view_.get());
    dialog.add_variable = [this](const WatchVariable& v) {
        // The selection goes just past the last row before the variable is added: with rows 0 to 2
        // the count is 3, so 3 is selected.
        set_.variables().select(set_.variables().variable_count());
        set_.variables().add_variable(v);
    };
    exec_dialog(dialog, on_dialog_shown_);
}

// Has the shared hover hint follow the mouse over the memory and code lists. `text` works out the
// hint for a point in a list's viewport.
void DataWindowViews::install_hints() {
    HoverHint& hint = hint_popup_->hint();
    auto rest_over = [&hint](VirtualRowView* list, int source, int caller, int window, int delay,
                             std::function<std::string(QPoint)> text) {
        // This replaces the list's own handler, so code windows show their hint in the popup
        // instead of as a tool tip. `text` is captured by value because the callbacks run after
        // rest_over() has returned.
        list->mouse_moved = [list, &hint, source, caller, window, delay, text](QMouseEvent* e, std::optional<std::int64_t>) {
            const QPoint global = list->viewport()->mapToGlobal(e->position().toPoint());
            // The request carries a screen position, and the text is worked out later. Mapping
            // back to the viewport at that moment fits the place where the list then is.
            hint.request([list, text](HintPoint p, int) {
                return text(list->viewport()->mapFromGlobal(QPoint(p.x, p.y)));
            }, source, caller, window, delay, {global.x(), global.y()});
        };
        // The earlier menu handler is kept and called after the pending hint is cancelled, so the
        // hint does not come up over the menu.
        auto menu = list->context_menu;
        list->context_menu = [&hint, menu](const QPoint& global, std::optional<std::int64_t> row) {
            hint.cancel();
            if (menu) menu(global, row);
        };
    };
    for (int n = 1; n <= 2; ++n) {
        MemoryWindow* view = memory_window(n);
        const int window = hint_popup_->add_window(view);
        rest_over(view->list(), 1, n, window, 1000, [view](QPoint p) {
            return view->model().hint_text(p.x(), p.y(), view->label_of);
        });
    }
    for (int n = 1; n <= 2; ++n) {
        CodeWindow* view = code_views_.window(n);
        const int window = hint_popup_->add_window(view);
        auto& model = set_.code_windows().window(n);
        // The hint needs the row as well as the column here, so the list turns the height into a
        // row when the text is asked for.
        rest_over(view->list(), 2, n, window, 1200, [view, &model](QPoint p) {
            return model.hint_text(p.x(), view->list()->row_at(p.y()));
        });
    }
}

}  // namespace varnok::ui
