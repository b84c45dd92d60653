// The main window's project commands (open, save, close, members, templates, the settings
// dialog), the build and run keys and the register insert, and what the engine's project
// session and build command ask of the windows.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTreeWidget>

#include <system_error>

#include "base/kstring.h"
#include "editor/file_commands.h"
#include "editor/project_paths.h"
#include "editor/project_template.h"
#include "editor/settings_dialogs.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/editor_view.h"
#include "editor/ui/main_window.h"
#include "editor/ui/register_window.h"
#include "editor/ui/settings_windows.h"

namespace varnok::editor::ui {
namespace fs = std::filesystem;

namespace {

// Longest filter text, in bytes, that add_files_to_project hands to the dialog. A longer one is
// cut at this length, wherever in an entry that falls.
constexpr std::size_t kShortString = 255;

// Two kinds come out of this: an error stays an error, and every other kind of box is shown as
// information.
MessageKind kind_of(const MessageBox& box) {
    return box.kind == MessageBox::Kind::error ? MessageKind::error : MessageKind::information;
}

// The templates' question box adapter.
class TemplateQuestions final : public TemplateUi {
public:
    // Keeps a reference, so the dialogs must outlive the adapter. new_project_from_template holds
    // it on the stack for the length of one call.
    explicit TemplateQuestions(EditorDialogs& d) : d_(d) {}
    std::optional<std::string> choose_destination(std::string_view start) override { return d_.choose_destination(start); }
    void error(std::string_view text) override { d_.message(MessageKind::error, text, Buttons::ok); }
    bool confirm(std::string_view text) override {
        // Only an explicit OK counts as consent; any other reply, such as Cancel, is a no.
        return d_.message(MessageKind::confirmation, text, Buttons::ok_cancel) == Reply::ok;
    }
    std::optional<std::string> project_name() override {
        return d_.input("Enter File Name", "Enter name of new project", "");
    }
    std::optional<std::string> choose_compiler_root(std::string_view title, std::string_view start) override {
        return d_.folder(title, start);
    }

private:
    EditorDialogs& d_;
};

}  // namespace

// ---- Build, run, registers ---------------------------------------------------------------------

std::string MainWindow::project_key() const {
    // Gives an empty key when no project is open. A file name that already has a directory part is
    // the key as it stands; a bare one is joined to the project's directory, so "demo.prj" in
    // "/work" becomes "/work/demo.prj".
    const ProjectState& s = project_->state();
    if (!s.is_open()) return {};
    return has_directory_part(s.file_name) ? s.file_name : (s.directory / s.file_name).string();
}

// Built anew on each call from the session and the environment, so a caller that keeps one across
// a project change holds old values.
ToolContext MainWindow::tool_context() const {
    ToolContext c;
    const ProjectState& s = project_->state();
    c.project_path = s.project_path;
    c.members = s.members.names();
    c.search = project_->file_search();
    c.tools_dir = env_.program_dir;
    c.project_key = project_key();
    c.settings_key = (env_.config_dir / std::string(kSettingsFileName)).string();
    return c;
}

void MainWindow::tool_command(ToolCommand command) {
    // A command that arrives while busy_ is set is dropped, not queued.
    if (busy_) return;
    // Anything that is not build, exe1, exe2 or exe3 ends as "exe4", so a new ToolCommand value
    // needs its own case here.
    const char* name = command == ToolCommand::build  ? "assemble"
                       : command == ToolCommand::exe1 ? "exe1"
                       : command == ToolCommand::exe2 ? "exe2"
                       : command == ToolCommand::exe3 ? "exe3"
                                                      : "exe4";
    // The enabled state is brought up to date first, because the next line uses it to decide
    // whether the command may run at all. It is refreshed again after the run, which may have
    // changed what is possible.
    update_actions();
    if (!action(name)->isEnabled()) return;
    build_->run(command, tool_context());
    update_actions();
    refresh_status_bar();
}

void MainWindow::insert_register() {
    QtRegisterViewerUi qt_ui(this, dialogs_);
    // Forwards to the Qt windows, except that register_editor_, when it is set, answers
    // edit_register in place of the real window. Both references point to objects that outlive
    // this call.
    struct Ui final : RegisterViewerUi {
        QtRegisterViewerUi& qt;
        std::function<bool(RegisterViewerModel&)>& editor;
        Ui(QtRegisterViewerUi& q, std::function<bool(RegisterViewerModel&)>& e) : qt(q), editor(e) {}
        std::optional<std::size_t> pick(std::string_view t, const std::vector<std::string>& r, std::size_t s) override {
            return qt.pick(t, r, s);
        }
        bool edit_register(RegisterViewerModel& m) override { return editor ? editor(m) : qt.edit_register(m); }
        void error(std::string_view text) override { qt.error(text); }
    } ui(qt_ui, register_editor_);
    const std::vector<fs::path> folders = {env_.config_dir, env_.data_dir};
    const RegisterViewerResult result = run_register_viewer(folders, ui);
    // The view is looked up only after the viewer has closed. With blank text or no open editor
    // the method stops here, before the clipboard is touched.
    EditorView* v = active_view();
    if (trim_blanks(result.text).empty() || !v) return;
    // The line ending follows the target editor's own mode, so the inserted text does not bring a
    // second kind of line ending into the file.
    const std::string text = register_insert_text(result.text, v->eolMode() == QsciScintilla::EolWindows ? "\r\n"
                                                              : v->eolMode() == QsciScintilla::EolMac   ? "\r"
                                                                                                        : "\n");
    // Through the clipboard, as the original did: the inserted line is also ready to paste.
    QApplication::clipboard()->setText(qs(text));
    // Moving the cursor to column 0 puts the text in front of the whole current line instead of
    // splitting it at the caret. The move also drops a selection, which paste() would otherwise
    // replace.
    int line = 0, column = 0;
    v->getCursorPosition(&line, &column);
    v->setCursorPosition(line, 0);
    v->paste();
    bring_to_front(v);
}

// An empty optional means that no editor is active, which differs from an editor whose file has no
// real name yet.
std::optional<std::string> MainWindow::edited_file() {
    if (EditorView* v = active_view()) return v->file_name();
    return std::nullopt;
}

// This overload only asks yes or no. The one that takes a program and its parameters returns text
// instead.
bool MainWindow::confirm(std::string_view text) {
    return dialogs_.message(MessageKind::information, text, Buttons::ok_cancel) == Reply::ok;
}

void MainWindow::beep() { QApplication::beep(); }

void MainWindow::set_busy(bool busy) {
    busy_ = busy;
    // Qt keeps override cursors on a stack, so each call with true needs exactly one later call
    // with false; an unmatched one leaves the wait cursor on.
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
    update_actions();
}

bool MainWindow::confirm_overwrite(std::string_view question) {
    return dialogs_.message(MessageKind::warning, question, Buttons::ok_cancel) == Reply::ok;
}

bool MainWindow::allow_programs(std::string_view project, const std::vector<std::string>& programs) {
    return dialogs_.allow_programs(project, programs);
}

// Hands back the dialog's optional unchanged, so the caller sees both the parameters and the case
// without any.
std::optional<std::string> MainWindow::confirm(std::string_view program, std::string_view parameters) {
    return dialogs_.confirm_parameters(program, parameters);
}

// ---- Project ---------------------------------------------------------------------------------------

void MainWindow::rebuild_project_tree() {
    // Painting is off while the tree is emptied and refilled, so the half-built states are not
    // drawn. It must be switched on again at the end or the tree stays frozen.
    tree_->setUpdatesEnabled(false);
    tree_->clear();
    auto* root = new QTreeWidgetItem(tree_, {qs(kProjectTreeRoot)});
    // The children keep the order that project_tree_children gives, because a click is later
    // identified by the position of its item.
    for (const auto& child : project_tree_children(project_->state().members)) new QTreeWidgetItem(root, {qs(child)});
    tree_->expandAll();
    tree_->setUpdatesEnabled(true);
}

void MainWindow::project_tree_clicked(QTreeWidgetItem* item) {
    if (!item) return;
    const std::size_t position = item->parent() ? static_cast<std::size_t>(item->parent()->indexOfChild(item)) : 0;
    const TreeClick click = project_tree_click(position, project_->state().members, project_->state().is_open());
    if (click.action == TreeClick::Action::open_project) {
        open_project();
    } else if (click.action == TreeClick::Action::open_member) {
        // A member's name may be relative to the project, so it is resolved against the project
        // path first. A file that no longer exists is passed over without a message, and the
        // error_code form keeps a failed check from throwing.
        const std::string name = resolve_project_path(click.member, project_->state().project_path);
        std::error_code ec;
        if (fs::exists(native_path(name), ec)) open_file(name);
    }
}

// Copies the session's view into the caption and the save hint, then refreshes the tools and
// actions. Commands that can change the project's name or state call it last.
void MainWindow::update_project_state() {
    const ProjectView v = project_->view();
    setWindowTitle(qs(v.caption));
    action("saveprjbtn")->setToolTip(qs(v.save_hint));
    update_tool_hints();
    update_actions();
}

void MainWindow::open_project() {
    // The outcome is not looked at: the windows are redrawn from whatever state the session is in
    // now, so a cancelled choice needs no case of its own.
    project_->open_project();
    apply_settings_to_windows();
    rebuild_project_tree();
    update_project_state();
}

void MainWindow::save_project() {
    // The member tree is not rebuilt here or in save_project_as, since these two only refresh what
    // depends on the project's name and saved state.
    project_->save_project();
    update_project_state();
}

void MainWindow::save_project_as() {
    project_->save_project_as();
    update_project_state();
}

void MainWindow::close_project() {
    // A close that the user refuses leaves the project open, and the redraw below then shows the
    // same project again.
    project_->close_project();
    rebuild_project_tree();
    update_project_state();
}

void MainWindow::add_files_to_project() {
    OpenFileRequest r;
    r.title = "Add Files to Project";
    std::string filter = file_filter();
    if (filter.size() > kShortString) filter.resize(kShortString);
    r.filter = filter;
    // The project's source folder is only the fallback. When the active editor holds a named file,
    // the dialog starts there: "/work/src/a.asm" gives the folder "/work/src" and proposes that
    // file.
    r.start_dir = project_->state().source_path.string();
    if (EditorView* v = active_view(); v && !is_untitled(v->file_name())) {
        r.start_dir = fs::path(v->file_name()).parent_path().string();
        r.proposed_name = v->file_name();
    }
    r.multiple = true;
    r.must_exist = true;
    if (const auto chosen = dialogs_.open_files(r)) {
        std::vector<std::string> full;
        std::error_code ec;
        // Full paths do not depend on the process's current directory, which may differ later.
        for (const auto& f : *chosen) full.push_back(fs::absolute(f, ec).string());
        project_->add_files(full);
    }
    rebuild_project_tree();
    update_actions();
}

void MainWindow::remove_file_from_project() {
    // The dialog reads the member list once, when it is built. Its chosen row goes straight to
    // remove_member as an index, so the rows must stand in the same order as the members.
    RemoveFilesDialog dialog(this, project_->state().members);
    if (dialog.exec() == QDialog::Accepted)
        if (auto row = dialog.chosen()) project_->remove_member(*row);
    rebuild_project_tree();
    update_actions();
}

void MainWindow::fill_template_menu() {
    // Clearing the menu deletes the actions it owns together with their connections, so no entry
    // for an earlier template folder survives a refill.
    template_menu_->clear();
    const auto templates = list_templates({env_.config_dir, env_.data_dir});
    template_menu_->setEnabled(!templates.empty());
    for (const auto& t : templates) {
        QAction* a = template_menu_->addAction(qs(t.name));
        // The slot needs its own copy of the path, because the templates vector is gone by the
        // time the user clicks.
        const fs::path folder = t.folder;
        connect(a, &QAction::triggered, this, [this, folder] { new_project_from_template(folder); });
    }
}

void MainWindow::new_project_from_template(const fs::path& template_dir) {
    TemplateQuestions questions(dialogs_);
    // The new project is created before the current one is closed, so giving up during the
    // questions leaves the open project untouched.
    const auto created = create_template_project(template_dir, env_.program_dir, QDir::homePath().toStdString(), questions);
    if (!created) return;
    // If the user refuses to close the current project, the new one stays on disk but is not
    // opened.
    if (project_->state().is_open() && !project_->close_project()) return;
    project_->open_settings_or_project(created->project_file.string());
    // Set after opening, so that the new project's destination is the value that stays.
    project_->state().source_path = created->destination;
    apply_settings_to_windows();
    rebuild_project_tree();
    update_project_state();
}

void MainWindow::environment_settings() {
    // The dialog works on this copy by reference. It is written back below even after Cancel, so
    // the folder last browsed is remembered although the settings are restored.
    std::string source = project_->state().source_path.string();
    EnvironmentDialog dialog(this, settings_, dialogs_, source);
    // Hints follow the text while it is typed. After a Cancel, update_project_state at the end
    // sets them from the restored settings.
    connect(&dialog, &EnvironmentDialog::executables_changed, this, [this] { update_tool_hints(); });
    // Command lines the user writes here are his: they run without the question.
    auto command_lines = [this] {
        std::vector<ToolCommandLine> lines;
        const ToolContext context = tool_context();
        // The fixed order makes position i mean the same command in both lists compared below.
        for (ToolCommand c : {ToolCommand::exe1, ToolCommand::exe2, ToolCommand::exe3, ToolCommand::exe4, ToolCommand::build})
            lines.push_back(build_->command_line(c, context));
        return lines;
    };
    // Must be taken before the dialog runs, because its controls write into settings_ at once.
    const std::vector<ToolCommandLine> before = command_lines();
    if (run_with_settings_copy(settings_, dialog)) {
        std::vector<ToolCommandLine> written;
        const std::vector<ToolCommandLine> after = command_lines();
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i].program != before[i].program || after[i].options != before[i].options)
                written.push_back(after[i]);
        // Only lines whose program or options differ from before are approved, under the key of
        // the current project. The others keep whatever standing they had.
        trust_.approve_commands(tool_context().trust_key(), written);
    }
    project_->state().source_path = source;
    apply_settings_to_windows();
    update_project_state();
}

// ---- What the project session asks ---------------------------------------------------------------

std::optional<std::string> MainWindow::choose_open_file(const FileDialogRequest& request) {
    OpenFileRequest r{request.title, request.filter, request.start_dir.string(), request.proposed_name, false, false};
    auto files = dialogs_.open_files(r);
    // An empty list is treated as a cancel, since front() needs at least one element.
    if (!files || files->empty()) return std::nullopt;
    return files->front();
}

std::optional<std::string> MainWindow::choose_save_file(const FileDialogRequest& request) {
    OpenFileRequest r{request.title, request.filter, request.start_dir.string(), request.proposed_name, false, false};
    auto chosen = dialogs_.save_file(r);
    if (!chosen) return std::nullopt;
    // Unlike a name chosen for opening, a save name is completed with the help of the request's
    // filter.
    return complete_file_name(*chosen, request.filter);
}

Answer MainWindow::ask_yes_no(std::string_view question) {
    // Anything but a plain yes counts as no, because this question has no third answer.
    return dialogs_.message(MessageKind::information, question, Buttons::yes_no) == Reply::yes ? Answer::yes : Answer::no;
}

Answer MainWindow::ask_yes_no_cancel(std::string_view question) {
    switch (dialogs_.message(MessageKind::confirmation, question, Buttons::yes_no_cancel)) {
    case Reply::yes: return Answer::yes;
    case Reply::no: return Answer::no;
    // A box closed without a yes or a no counts as cancel, so it is never taken for a decision.
    default: return Answer::cancel;
    }
}

void MainWindow::show_message(const MessageBox& message) { dialogs_.message(kind_of(message), message.text, Buttons::ok); }

std::vector<EditorWindowEntry> MainWindow::editor_windows() {
    std::vector<EditorWindowEntry> out;
    for (EditorView* v : views()) {
        EditorWindowEntry e;
        e.file_name = v->file_name();
        // The view may have no sub-window. The entry then counts as normal and not visible, and
        // takes its bounds from restored_bounds.
        QMdiSubWindow* s = sub_window(v);
        e.state = s && s->isMaximized() ? kWindowMaximized : s && s->isMinimized() ? kWindowMinimized : kWindowNormal;
        const auto [line, column] = v->caret_position();
        e.editor_row = line;
        e.editor_column = column;
        e.line_count = v->text_line_count();
        // The geometry of a maximized or minimized window is not its normal one, so the bounds
        // kept by the view are recorded instead.
        const QRect r = (e.state == kWindowNormal && s) ? s->geometry() : v->restored_bounds;
        e.left = r.left();
        e.top = r.top();
        e.width = r.width();
        e.height = r.height();
        e.visible = s && s->isVisible();
        for (int n = 0; n < 10; ++n)
            if (auto p = v->marker_position(n)) e.markers[static_cast<std::size_t>(n)] = EditorMarker{p->first, p->second};
        out.push_back(std::move(e));
    }
    return out;
}

void MainWindow::open_window(const EditorWindowEntry& w) {
    EditorView* v = open_file(w.file_name);
    // A file that cannot be opened drops its whole entry; the caret, markers and geometry are then
    // left alone.
    if (!v) return;
    v->go_to_position(w.editor_row, w.editor_column);
    for (int n = 0; n < 10; ++n)
        if (const auto& m = w.markers[static_cast<std::size_t>(n)]) v->set_marker(n, m->row, m->column);
    if (QMdiSubWindow* s = sub_window(v)) {
        // The normal geometry is set and stored before the window is maximized or minimized. In
        // the other order restored_bounds would hold the enlarged or shrunken size, and
        // editor_windows would later report that as the normal one.
        s->setGeometry(w.left, w.top, w.width, w.height);
        QCoreApplication::processEvents();
        v->restored_bounds = s->geometry();
        if (w.state == kWindowMaximized) s->showMaximized();
        else if (w.state == kWindowMinimized) s->showMinimized();
    }
}

void MainWindow::close_all_windows() {
    // Each window open at the start is asked once; one that refuses stays open.
    for (EditorView* v : views()) {
        QPointer<EditorView> alive(v);
        if (!alive) continue;
        // The window comes to the front before it is asked to close, so the user sees which file a
        // question is about.
        bring_to_front(v);
        if (QMdiSubWindow* s = sub_window(v)) s->close();
        QCoreApplication::processEvents();
    }
    update_actions();
}

ImportChoice MainWindow::confirm_import(const ImportPreview& preview) { return dialogs_.confirm_import(preview); }

}  // namespace varnok::editor::ui
