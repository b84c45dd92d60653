/*
 * Runs the editor's main window, with its child editor windows, menus, tool bar, status line and
 * the messages exchanged with other programs. Actions are kept by name in actions_, which
 * create_actions fills before the menus and the tool bar look names up. Files enter through
 * open_editor_window, are written by write_view and leave through query_close. update_actions and
 * refresh_status_bar compute their result afresh from the active view, the settings and marks_, so
 * they can be called at any time after construction. closing_ marks the point after which closing
 * windows ask nothing more.
 */
#include "editor/ui/main_window.h"

#include "platform/tool_set.h"

#include <Qsci/qsciprinter.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QMdiArea>
#include <QTimer>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <system_error>

#include "base/kstring.h"
#include "editor/document.h"
#include "editor/file_commands.h"
#include "editor/project_paths.h"
#include "editor/project_template.h"
#include "editor/search.h"
#include "editor/settings_dialogs.h"
#include "editor/syntax.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/editor_view.h"
#include "editor/ui/find_dialog.h"
#include "editor/ui/register_window.h"
#include "editor/ui/settings_windows.h"

namespace varnok::editor::ui {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kShortString = 255;

QColor status_colour(StatusColour c) {
    switch (c) {
    case StatusColour::navy: return QColor(0, 0, 128);
    case StatusColour::maroon: return QColor(128, 0, 0);
    default: return QColor(Qt::black);
    }
}

// Blanks at the ends and letter case do not count, so this is looser than a comparison of paths
// and says nothing about the files on disk.
bool same_name(std::string_view a, std::string_view b) { return upper_case(trim_blanks(a)) == upper_case(trim_blanks(b)); }

// The same file under two spellings (a link, "./", another letter case on disk).
bool same_file(const std::string& a, const std::string& b) {
    // Errors go into ec instead of being thrown, and a file that does not exist equals nothing,
    // not even itself.
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

}  // namespace

// read_messages compares incoming names with this one byte for byte, so a sender has to build it
// the same way: path, program name and version joined by blanks, in upper case, cut to 255 bytes.
std::string instance_message_name(std::string_view program_path) {
    std::string name = upper_case(std::string(program_path) + " " + std::string(kProgramName) + " " +
                                  std::string(kProgramVersion));
    if (name.size() > kShortString) name.resize(kShortString);
    return name;
}

// AllEvents includes keys and mouse, so commands of this window can run while a caller is still
// waiting inside this function. busy_ keeps the tool keys disabled for such times.
void QtEventPump::process_events() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// ---- Construction ------------------------------------------------------------------------------

MainWindow::MainWindow(EditorEnvironment environment, EditorDialogs& dialogs)
    : env_(std::move(environment)),
      dialogs_(dialogs),
      runner_(clock_, pump_, this),
      trust_(env_.config_dir / "Scrivel.trust", {env_.program_dir, programs_folder()}),
      messages_(env_.messages_folder.empty() ? AppMessages::default_folder() : env_.messages_folder) {
    std::error_code ec;
    // The state file and the trust file lie in this folder, so it is made before the state file is
    // opened. A failure does not throw.
    fs::create_directories(env_.config_dir, ec);
    setWindowTitle("Scrivel - [No Project]");
    setAcceptDrops(true);
    resize(730, 528);
    state_ = std::make_unique<EditorStateFile>(env_.config_dir / std::string(kStateFileName));
    // The session and the build command get this window to call back into. The actions, the tree
    // and the status bar do not exist yet at this point, so they must not be used from these
    // constructors.
    project_ = std::make_unique<ProjectSession>(settings_, *this,
                                                EditorPaths{env_.config_dir, env_.data_dir, env_.program_dir}, env_.screen);
    build_ = std::make_unique<BuildCommand>(settings_, runner_, *this, &trust_, this);
    recent_ = state_->recent_files();
    // Programs the tool keys start without waiting are collected as they end (no zombies).
    auto* reaper = new QTimer(this);
    connect(reaper, &QTimer::timeout, this, [this] { runner_.reap_ended(); });
    reaper->start(1000);

    mdi_ = new QMdiArea(this);
    mdi_->setBackground(QColor(0, 128, 128));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->addWidget(mdi_);
    tree_panel_ = new QWidget(splitter_);
    auto* tree_layout = new QVBoxLayout(tree_panel_);
    tree_layout->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget(tree_panel_);
    tree_->setHeaderHidden(true);
    tree_->setIndentation(18);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_layout->addWidget(tree_);
    tree_panel_->setMinimumWidth(kMinTreeWidth);
    splitter_->addWidget(tree_panel_);
    // Extra width goes to the editor area when the window grows; the tree keeps its own.
    splitter_->setStretchFactor(0, 1);
    // Keeps the user from dragging the tree down to nothing, which would go against kMinTreeWidth.
    splitter_->setChildrenCollapsible(false);
    splitter_->setSizes({573, 157});
    setCentralWidget(splitter_);
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { project_tree_clicked(item); });

    // The order matters: the menus and the tool bar fetch actions by name, and rebuild_reopen_menu
    // fills a submenu that create_menus makes.
    create_actions();
    create_menus();
    create_tool_bar();
    create_status_bar();
    rebuild_project_tree();
    rebuild_reopen_menu();

    // Both dialogs work on the same state object, so a search made in one is also the last search
    // for the other and for find_next.
    find_dialog_ = new FindDialog(this, false, dialogs_, *state_);
    replace_dialog_ = new FindDialog(this, true, dialogs_, *state_);

    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
        update_actions();
        refresh_status_bar();
    });
    // Asking the clipboard for its text can mean a round trip to another program: it is asked
    // when its content changes, not at every caret move.
    clipboard_has_text_ = !QApplication::clipboard()->text().isEmpty();
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        clipboard_has_text_ = !QApplication::clipboard()->text().isEmpty();
        update_actions();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        // Coming back from another program is the moment when an open file may have changed on
        // disk. Before start has succeeded nothing is checked.
        if (s == Qt::ApplicationActive && started_) check_all_files_changed();
    });

    if (env_.inter_program_messages && messages_.open()) {
        // Kept in a member because read_messages needs it for every message that arrives.
        instance_name_ = instance_message_name(env_.program_path);
        for (std::string_view name : {std::string_view(instance_name_), kMaximizeIde, kCloseDownApplications, kALaMaximize})
            messages_.register_message(name);
        // The event loop watches the message handle and calls read_messages when there is
        // something to read, so no timer or thread is needed.
        notifier_ = std::make_unique<QSocketNotifier>(messages_.native_handle(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { read_messages(); });
    }
    update_actions();
    refresh_status_bar();
}

MainWindow::~MainWindow() {
    // The child windows go after this object's members: nothing may call back into it.
    closing_ = true;
    disconnect(mdi_, nullptr, this, nullptr);
    disconnect(QApplication::clipboard(), nullptr, this, nullptr);
    disconnect(qApp, nullptr, this, nullptr);
    for (QMdiSubWindow* s : mdi_->subWindowList()) {
        s->removeEventFilter(this);
        if (auto* v = qobject_cast<EditorView*>(s->widget())) disconnect(v, nullptr, this, nullptr);
    }
    // Done before the members are destroyed, in the same way as at the end of closeEvent.
    pump_.set_terminating();
    // The notifier watches the handle of messages_ and so has to go while that is still open.
    notifier_.reset();
    // The programmers close when the editor ends.
    if (messages_.is_open()) messages_.broadcast(kCloseDownApplications);
}

// Creates an action owned by the window and files it under name. Names must be unique, since a
// second use would replace the first entry in the map.
QAction* MainWindow::add_action(const std::string& name, const QString& text, const QKeySequence& key) {
    auto* a = new QAction(text, this);
    if (!key.isEmpty()) a->setShortcut(key);
    actions_[name] = a;
    return a;
}

// Gives null for an unknown name. The callers here mostly use the result without a test, so a name
// used in a menu, the tool bar or update_actions has to be created in create_actions.
QAction* MainWindow::action(const std::string& name) const {
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::create_actions() {
    auto on = [this](QAction* a, auto f) { connect(a, &QAction::triggered, this, f); };
    on(add_action("new", "&New File", QKeySequence(Qt::CTRL | Qt::Key_N)), [this] { new_file(); });
    on(add_action("open", "&Open File...", QKeySequence(Qt::CTRL | Qt::Key_O)), [this] { open_file_dialog(); });
    on(add_action("save", "&Save File", QKeySequence(Qt::CTRL | Qt::Key_S)), [this] { save_active(); });
    // A second key for a command is an action of its own that appears in no menu. update_actions
    // has to switch both twins together, or the second key would work while the menu entry is
    // grey.
    on(add_action("save2", "Save File 2", QKeySequence(Qt::Key_F2)), [this] { save_active(); });
    on(add_action("saveas", "Save File &As..."), [this] { save_active_as(); });
    on(add_action("close", "&Close File       Ctrl+D   or", QKeySequence(Qt::CTRL | Qt::Key_F4)), [this] { close_active(); });
    on(add_action("closed", "Close File (Ctrl+D)", QKeySequence(Qt::CTRL | Qt::Key_D)), [this] { close_active(); });
    on(add_action("print", "&Print...", QKeySequence(Qt::CTRL | Qt::Key_P)), [this] {
        EditorView* v = active_view();
        if (!v) return;
        QsciPrinter printer;
        QPrintDialog dialog(&printer, this);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
        // Off until the dialog and the printing are done, so that the command cannot be started
        // again in between.
        action("print")->setEnabled(false);
        if (dialog.exec() == QDialog::Accepted) {
            if (dialog.printRange() == QAbstractPrintDialog::Selection && v->hasSelectedText()) {
                int l1, c1, l2, c2;
                v->getSelection(&l1, &c1, &l2, &c2);
                // Prints whole lines; the columns are not used. A selection from the middle of one
                // line to the middle of the second line below prints all three lines.
                printer.printRange(v, l1, l2);
            } else if (dialog.printRange() == QAbstractPrintDialog::AllPages) {
                printer.printRange(v);
            }
        }
        action("print")->setEnabled(true);
    });
    on(add_action("printsetup", "P&rint setup..."), [this] {
        QsciPrinter printer;
        QPageSetupDialog dialog(&printer, this);
        dialog.exec();
    });
    on(add_action("exit", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4)), [this] { close(); });

    on(add_action("undo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)), [this] { undo(); });
    on(add_action("undo2", "Undo 2", QKeySequence(Qt::ALT | Qt::Key_Backspace)), [this] { undo(); });
    on(add_action("redo", "&Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)), [this] { redo(); });
    on(add_action("cut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)), [this] { cut(); });
    on(add_action("cut2", "Cut 2", QKeySequence(Qt::SHIFT | Qt::Key_Delete)), [this] { cut(); });
    on(add_action("copy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)), [this] { copy(); });
    on(add_action("copy2", "Copy 2", QKeySequence(Qt::CTRL | Qt::Key_Insert)), [this] { copy(); });
    on(add_action("paste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)), [this] { paste(); });
    on(add_action("paste2", "Paste 2", QKeySequence(Qt::SHIFT | Qt::Key_Insert)), [this] { paste(); });
    on(add_action("delete", "&Delete"), [this] { delete_selection(); });
    on(add_action("selectall", "&Select All", QKeySequence(Qt::CTRL | Qt::Key_A)), [this] { select_all(); });
    on(add_action("indent", "Indent selected lines"), [this] { indent(true); });
    on(add_action("unindent", "Un-indent selected lines"), [this] { indent(false); });

    on(add_action("openproject", "&Open Project"), [this] { open_project(); });
    on(add_action("addfiles", "Add &Files to Project"), [this] { add_files_to_project(); });
    on(add_action("removefile", "&Remove File from Project"), [this] { remove_file_from_project(); });
    on(add_action("saveproject", "&Save Project"), [this] { save_project(); });
    on(add_action("saveprojectas", "S&ave Project As..."), [this] { save_project_as(); });
    on(add_action("closeproject", "&Close/New Project"), [this] { close_project(); });
    // The tool bar button works with and without an open project: without one it asks for a name.
    // The menu entry "saveproject" is disabled in that case.
    on(add_action("saveprjbtn", "Save Project"), [this] {
        if (project_->state().is_open()) save_project();
        else save_project_as();
    });
    on(add_action("environment", "&Environment Settings..."), [this] { environment_settings(); });
    on(add_action("editoroptions", "E&ditor Options..."), [this] {
        EditorView* v = active_view();
        if (!v) return;
        bool ok = false;
        QFont f(qs(settings_.font.name), settings_.font.size);
        f.setBold(settings_.font.bold);
        f.setItalic(settings_.font.italic);
        const QFont chosen = QFontDialog::getFont(&ok, f, this, "Editor Options");
        if (!ok) return;
        settings_.font.name = ss(chosen.family());
        // Qt returns -1 as the point size of a font whose size was given in pixels; the old size
        // is kept then.
        settings_.font.size = chosen.pointSize() > 0 ? chosen.pointSize() : settings_.font.size;
        settings_.font.bold = chosen.bold();
        settings_.font.italic = chosen.italic();
        settings_.font.underline = chosen.underline();
        settings_.font.strikeout = chosen.strikeOut();
        // The font belongs to the settings, not to one window, so the choice reaches every open
        // editor.
        apply_settings_to_windows();
    });
    on(add_action("syntax", "Syntax &Preferences"), [this] {
        SyntaxPreferences p = SyntaxPreferences::load(*state_, settings_.editor.default_syntax);
        SyntaxPreferencesDialog d(this, p);
        if (d.exec() != QDialog::Accepted) return;
        if (!p.apply(*state_, d.combo_item(), settings_.editor.default_syntax))
            dialogs_.message(MessageKind::error, "Cannot write " + state_->file().string() + ": " + state_->error(),
                             Buttons::ok);
    });
    QAction* grouped = add_action("groupedundo", "&Grouped Undo");
    grouped->setCheckable(true);
    // triggered carries the new check state. It comes from the user only, not from setChecked, so
    // apply_settings_to_windows can set the mark without running this.
    on(grouped, [this](bool on) {
        settings_.editor.grouped_undo = on;
        for (EditorView* v : views()) v->set_grouped_undo(on);
    });
    QAction* after_save = add_action("undoaftersave", "&Undo after save");
    after_save->setCheckable(true);
    // Nothing changes in the open windows here: write_view reads the setting at the next save.
    on(after_save, [this](bool on) { settings_.editor.undo_after_save = on; });

    on(add_action("find", "&Find...", QKeySequence(Qt::CTRL | Qt::Key_F)), [this] { find(); });
    on(add_action("replace", "&Replace...", QKeySequence(Qt::CTRL | Qt::Key_R)), [this] { replace(); });
    on(add_action("findnext", "Find &next", QKeySequence(Qt::Key_F3)), [this] { find_next(); });
    on(add_action("gotoline", "&Go to line..."), [this] { go_to_line(); });

    on(add_action("cascade", "&Cascade"), [this] { mdi_->cascadeSubWindows(); });
    on(add_action("tile", "&Tile"), [this] { mdi_->tileSubWindows(); });
    on(add_action("arrange", "&Arrange Icons"), [this] { mdi_->tileSubWindows(); });
    on(add_action("minimizeall", "&Minimize All"), [this] {
        auto list = mdi_->subWindowList();
        for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)->showMinimized();
    });

    on(add_action("help", "&Contents", QKeySequence(Qt::Key_F1)),
       [this] { dialogs_.message(MessageKind::error, kNoHelpFile, Buttons::ok); });
    on(add_action("about", "&About..."), [this] {
        AboutBox about(this);
        about.exec();
    });

    // The tool keys: each acts only while its button is enabled.
    on(add_action("assemble", "Assemble/Compile File", QKeySequence(Qt::Key_F4)), [this] { tool_command(ToolCommand::build); });
    on(add_action("exe1", "Debugger (EXE1)", QKeySequence(Qt::Key_F6)), [this] { tool_command(ToolCommand::exe1); });
    on(add_action("exe2", "Programmer (EXE2)", QKeySequence(Qt::Key_F7)), [this] { tool_command(ToolCommand::exe2); });
    on(add_action("exe3", "EXE3 - Hotkey F8", QKeySequence(Qt::Key_F8)), [this] { tool_command(ToolCommand::exe3); });
    on(add_action("exe4", "EXE4 - Hotkey F9", QKeySequence(Qt::Key_F9)), [this] { tool_command(ToolCommand::exe4); });
    on(add_action("registers", "Register Files", QKeySequence(Qt::SHIFT | Qt::Key_F1)), [this] { insert_register(); });

    // The invisible twins and the function keys work from every editor window.
    for (const char* name : {"save2", "undo2", "cut2", "copy2", "paste2", "closed", "assemble", "exe1", "exe2", "exe3",
                             "exe4", "registers"})
        addAction(action(name));
}

void MainWindow::create_menus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction(action("new"));
    file->addAction(action("open"));
    reopen_menu_ = file->addMenu("&Re-open...");
    file->addAction(action("save"));
    file->addAction(action("saveas"));
    file->addAction(action("close"));
    file->addSeparator();
    file->addAction(action("print"));
    file->addAction(action("printsetup"));
    file->addSeparator();
    file->addAction(action("exit"));
    // The states are worked out again just before the menu shows, in case something changed
    // without a signal that leads to update_actions.
    connect(file, &QMenu::aboutToShow, this, [this] { update_actions(); });

    QMenu* edit = menuBar()->addMenu("&Edit");
    for (const char* name : {"undo", "redo", "cut", "copy", "paste", "delete", "selectall"}) edit->addAction(action(name));
    connect(edit, &QMenu::aboutToShow, this, [this] { update_actions(); });

    QMenu* env = menuBar()->addMenu("E&nvironment");
    env->addAction(action("openproject"));
    template_menu_ = env->addMenu("&New Project from Template");
    for (const char* name : {"addfiles", "removefile", "saveproject", "saveprojectas", "closeproject"})
        env->addAction(action(name));
    env->addSeparator();
    for (const char* name : {"environment", "editoroptions", "syntax", "groupedundo", "undoaftersave"})
        env->addAction(action(name));
    // update_actions does not handle this action, so its state is set here.
    connect(env, &QMenu::aboutToShow, this, [this] { action("editoroptions")->setEnabled(active_view() != nullptr); });
    fill_template_menu();

    QMenu* search = menuBar()->addMenu("&Search");
    for (const char* name : {"find", "replace", "findnext", "gotoline"}) search->addAction(action(name));
    connect(search, &QMenu::aboutToShow, this, [this] { update_actions(); });

    window_menu_ = menuBar()->addMenu("&Window");
    for (const char* name : {"cascade", "tile", "arrange", "minimizeall"}) window_menu_->addAction(action(name));
    window_menu_->addSeparator();
    // The slots are made once and stay hidden until fill_window_menu gives them names. They hold
    // an index and no view, so a closed window leaves no dangling pointer behind in a menu entry.
    for (std::size_t i = 0; i < window_items_.size(); ++i) {
        window_items_[i] = window_menu_->addAction(QString("&%1").arg(i + 1));
        window_items_[i]->setVisible(false);
        connect(window_items_[i], &QAction::triggered, this, [this, i] { window_item_clicked(i); });
    }
    more_windows_ = window_menu_->addAction("&More Windows...");
    more_windows_->setVisible(false);
    connect(more_windows_, &QAction::triggered, this, [this] { more_windows(); });
    connect(window_menu_, &QMenu::aboutToShow, this, [this] { fill_window_menu(); });

    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction(action("help"));
    help->addAction(action("about"));
}

void MainWindow::create_tool_bar() {
    QToolBar* bar = addToolBar("Tools");
    bar->setMovable(false);
    bar->setIconSize(QSize(20, 20));
    auto add = [&](const char* name, QStyle::StandardPixmap icon, const char* text, const char* hint) {
        QAction* a = action(name);
        // SP_CustomBase serves as the sign for "no icon": such a button shows its short text
        // instead.
        if (icon != QStyle::SP_CustomBase) a->setIcon(style()->standardIcon(icon));
        else a->setIconText(text);
        a->setToolTip(hint);
        bar->addAction(a);
    };
    add("open", QStyle::SP_DialogOpenButton, "", "Open File");
    add("save", QStyle::SP_DialogSaveButton, "", "Save File");
    add("close", QStyle::SP_DialogCloseButton, "", "Close File");
    bar->addSeparator();
    add("undo", QStyle::SP_ArrowBack, "", "Undo");
    add("redo", QStyle::SP_ArrowForward, "", "Redo");
    add("indent", QStyle::SP_CustomBase, ">>", "Indent selected lines");
    add("unindent", QStyle::SP_CustomBase, "<<", "Un-indent selected lines");
    bar->addSeparator();
    add("openproject", QStyle::SP_DirOpenIcon, "", "Open Existing Project");
    add("addfiles", QStyle::SP_FileDialogNewFolder, "", "Add File to Project");
    add("removefile", QStyle::SP_TrashIcon, "", "Remove File From Project");
    add("saveprjbtn", QStyle::SP_DriveFDIcon, "", "Save Project");
    bar->addSeparator();
    add("assemble", QStyle::SP_CustomBase, "F4", "Assemble/Compile File");
    // The hints of exe1 to exe4 given here last until update_tool_hints sets those from the
    // settings.
    add("exe1", QStyle::SP_CustomBase, "F6", "External Program 1");
    add("exe2", QStyle::SP_CustomBase, "F7", "External Program 2");
    add("exe3", QStyle::SP_CustomBase, "F8", "External Program 3");
    add("exe4", QStyle::SP_CustomBase, "F9", "External Program 4");
    add("registers", QStyle::SP_CustomBase, "Reg", "Register Files (Shift+F1)");
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Has to follow the style of the bar, because the bar passes its style on to its buttons. Left
    // at icon only, these buttons would have nothing to show, as they have no icon.
    for (const char* name : {"indent", "unindent", "assemble", "exe1", "exe2", "exe3", "exe4", "registers"})
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action(name))))
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void MainWindow::create_status_bar() {
    QStatusBar* bar = statusBar();
    message_label_ = new QLabel(bar);
    // A label otherwise guesses the format, and a message or file name that looks like markup
    // would be shown as formatted text.
    message_label_->setTextFormat(Qt::PlainText);
    message_label_->hide();
    bar->addWidget(message_label_, 1);
    // One width for each panel, so panels_ must not have more than these six entries.
    const int widths[] = {95, 65, 95, 105, 118, 65};
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(bar);
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panels_[i]->setMinimumWidth(widths[i]);
        panels_[i]->setTextFormat(Qt::PlainText);
        bar->addWidget(panels_[i]);
    }
}

// ---- Start-up and closing ----------------------------------------------------------------------

bool MainWindow::start(const std::vector<std::string>& args) {
    // On false the window is left as the constructor made it and started_ stays off. The session
    // was built on settings_, so the steps that read the settings come after its start.
    if (!project_->start(args)) return false;
    started_ = true;
    apply_placement();
    apply_settings_to_windows();
    rebuild_project_tree();
    update_project_state();
    return true;
}

// Puts the stored size, position and tree width in place. A width or height of zero or less counts
// as not stored and keeps the size from the constructor.
void MainWindow::apply_placement() {
    const MainWindowSettings& w = settings_.main_window;
    if (w.width > 0 && w.height > 0) setGeometry(w.left, w.top, w.width, w.height);
    const int total = splitter_->width();
    const int tree = clamp_tree_width(w.tree_width);
    // With a total of 730 and a clamped tree width of 157 the editor area gets 573. The lower
    // limit of 1 keeps the size positive in a window narrower than the tree.
    splitter_->setSizes({std::max(1, total - tree), tree});
    // Comes after setGeometry, so that leaving the maximized state brings back the stored
    // rectangle.
    if (w.state == kWindowMaximized) showMaximized();
    else if (w.state == kWindowMinimized) showMinimized();
}

// Only copies the placement into settings_; writing it is left to others.
void MainWindow::store_placement() {
    MainWindowSettings& w = settings_.main_window;
    // For a maximized or minimized window the normal rectangle is stored, otherwise the next start
    // would take the full screen as the normal size.
    const QRect r = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
    w.left = r.left();
    w.top = r.top();
    w.width = r.width();
    w.height = r.height();
    w.tree_width = clamp_tree_width(tree_panel_->width());
    w.state = isMaximized() ? kWindowMaximized : isMinimized() ? kWindowMinimized : kWindowNormal;
}

// Brings everything that depends on the settings up to date: file types, check marks, fonts, undo
// mode and tool hints. Whoever changes one of these in settings_ calls this afterwards.
void MainWindow::apply_settings_to_windows() {
    rebuild_file_types(settings_.editor.file_filters);
    action("groupedundo")->setChecked(settings_.editor.grouped_undo);
    action("undoaftersave")->setChecked(settings_.editor.undo_after_save);
    QFont f(qs(settings_.font.name));
    f.setStyleHint(QFont::TypeWriter);
    // A size of zero or less leaves Qt's default size in place.
    if (settings_.font.size > 0) f.setPointSize(settings_.font.size);
    f.setBold(settings_.font.bold);
    f.setItalic(settings_.font.italic);
    f.setUnderline(settings_.font.underline);
    f.setStrikeOut(settings_.font.strikeout);
    for (EditorView* v : views()) {
        v->set_editor_font(f);
        v->set_parser(v->parser());
        v->set_grouped_undo(settings_.editor.grouped_undo);
    }
    update_tool_hints();
    update_actions();
}

// Asks all questions first and changes the state of the window last. Each question can still call
// off the exit, and until then no editor window has been closed.
void MainWindow::closeEvent(QCloseEvent* event) {
    // Everything has been asked and stored already, so a second close event just passes.
    if (closing_) {
        event->accept();
        return;
    }
    if (settings_.general.ask_exit_application &&
        dialogs_.message(MessageKind::confirmation, "Exit Application?", Buttons::yes_no) != Reply::yes) {
        event->ignore();
        return;
    }
    if (project_->state().is_open()) {
        if (settings_.general.exit_auto_save_project) {
            save_project();
        } else {
            const Reply r = dialogs_.message(MessageKind::confirmation,
                                             "Do you wish to save project " + project_->state().file_name + "?",
                                             Buttons::yes_no_cancel);
            if (r == Reply::cancel) {
                event->ignore();
                return;
            }
            if (r == Reply::yes) save_project();
        }
    }
    // Files are saved without a question if that is set directly, or if the project is saved on
    // exit and saving a project includes its files. Files saved here are no longer modified, so
    // the loop below does not ask about them.
    if (settings_.general.exit_auto_save_all_files ||
        (settings_.general.exit_auto_save_project && settings_.general.save_project_saves_files))
        save_all();
    // Every editor window may still refuse (its save question cancelled).
    for (EditorView* v : views()) {
        if (!query_close(v)) {
            event->ignore();
            return;
        }
    }
    // Has to come before save_on_close, because it puts the last placement into settings_.
    store_placement();
    project_->save_on_close();
    // From here on eventFilter lets windows close without asking. It also skips window_closed,
    // which is why that is called for each view below.
    closing_ = true;
    pump_.set_terminating();
    for (EditorView* v : views()) window_closed(v);
    event->accept();
}

// ---- Editor windows ------------------------------------------------------------------------------

EditorView* MainWindow::active_view() const {
    QMdiSubWindow* sub = mdi_->activeSubWindow();
    // Qt reports no active sub-window while another top-level window, such as the find dialog, is
    // active. The last entry of the activation history is then the window used most recently.
    if (!sub) {
        const auto list = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
        if (list.isEmpty()) return nullptr;
        sub = list.back();
    }
    return qobject_cast<EditorView*>(sub->widget());
}

// Lists the editors with the most recently used one first. The result is a copy of the list, so a
// caller may bring windows to the front inside its loop although that changes the history. The
// sub-windows still own the views.
std::vector<EditorView*> MainWindow::views() const {
    std::vector<EditorView*> out;
    const auto list = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (auto* v = qobject_cast<EditorView*>((*it)->widget())) out.push_back(v);
    return out;
}

// Compares the spelling only, ignoring letter case, and does not look at the disk; open_file adds
// same_file for links and other paths.
EditorView* MainWindow::view_for(const std::string& file_name) const {
    for (EditorView* v : views())
        if (upper_case(v->file_name()) == upper_case(file_name)) return v;
    return nullptr;
}

QMdiSubWindow* MainWindow::sub_window(EditorView* view) const {
    for (QMdiSubWindow* s : mdi_->subWindowList())
        if (s->widget() == view) return s;
    return nullptr;
}

void MainWindow::bring_to_front(EditorView* view) {
    if (QMdiSubWindow* s = sub_window(view)) {
        if (s->isMinimized()) s->showNormal();
        mdi_->setActiveSubWindow(s);
    }
    view->setFocus();
}

// Makes the one kind of editor window, for new and for loaded files. Without load, with a wildcard
// in the name or without a file on disk, the window is empty but bears the name. Null comes back
// only when reading an existing file fails.
EditorView* MainWindow::open_editor_window(const std::string& name, bool load) {
    std::string bytes;
    bool loaded = false;
    std::error_code ec;
    if (load && name.find_first_of("*?") == std::string::npos && fs::exists(name, ec)) {
        // The file is read before any window is made, so a failed load leaves nothing to take
        // down.
        LoadedFile file = load_file_bytes(name);
        if (file.status != LoadedFile::Status::ok) {
            dialogs_.message(MessageKind::error, file.message, Buttons::ok);
            return nullptr;
        }
        bytes = std::move(file.bytes);
        loaded = true;
    }
    auto* view = new EditorView;
    view->set_file_name(name);
    view->set_edit_actions(action("cut"), action("copy"), action("paste"));
    QMdiSubWindow* sub = mdi_->addSubWindow(view);
    // Closing deletes the sub-window together with the view in it, so a view pointer must not be
    // used after its window has closed.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(qs(name));
    // The filter is what brings in the save question: a Close event of the sub-window runs
    // query_close.
    sub->installEventFilter(this);
    QFont f(qs(settings_.font.name));
    f.setStyleHint(QFont::TypeWriter);
    if (settings_.font.size > 0) f.setPointSize(settings_.font.size);
    f.setBold(settings_.font.bold);
    f.setItalic(settings_.font.italic);
    view->set_editor_font(f);
    view->set_parser(choose_parser(name, [this](std::string_view p) { return parser_filter(*state_, p); }));
    view->set_grouped_undo(settings_.editor.grouped_undo);
    if (loaded) {
        view->set_bytes(bytes);
        // Notes the file as it was loaded, the basis for check_file_changed. The signals are
        // connected only afterwards, so loading does not run the handlers below.
        view->disk().record(name);
    }
    connect(view, &EditorView::key_pressed, this, [this](EditorView* v) { view_key_pressed(v); });
    connect(view, &EditorView::text_changed_by_user, this, [this] {
        refresh_status_bar();
        update_actions();
    });
    connect(view, &QsciScintilla::cursorPositionChanged, this, [this] { refresh_status_bar(); });
    connect(view, &QsciScintilla::selectionChanged, this, [this] { update_actions(); });
    connect(view, &QsciScintilla::modificationChanged, this, [this] { refresh_status_bar(); });
    // An empty picture of one pixel takes the place of the icon the sub-window would otherwise
    // get.
    QPixmap no_icon(1, 1);
    no_icon.fill(Qt::transparent);
    sub->setWindowIcon(QIcon(no_icon));
    // Two thirds of the area, but at least 560 by 360. An area 900 wide gives 600, while one of
    // 573 gives 382 and so 560.
    sub->resize(std::max(560, mdi_->width() * 2 / 3), std::max(360, mdi_->height() * 2 / 3));
    sub->show();
    // Read after show, when the MDI area has placed the window. From then on eventFilter keeps it
    // up to date.
    view->restored_bounds = sub->geometry();
    bring_to_front(view);
    update_actions();
    refresh_status_bar();
    return view;
}

// The number is taken from untitled_ and given back by name, either in window_closed or after a
// save under a real name.
EditorView* MainWindow::new_file() {
    const int n = untitled_.take();
    return open_editor_window(std::string(kUntitledPrefix) + std::to_string(n), false);
}

// Handles each picked name by itself: a window that has it comes forward, an existing file is
// loaded, and for a missing one the user is asked whether to create it. A No skips only that name.
void MainWindow::open_file_dialog() {
    OpenFileRequest r;
    r.title = std::string(kOpenFileTitle);
    r.filter = file_filter();
    r.start_dir = project_->state().source_path.string();
    r.multiple = true;
    const auto chosen = dialogs_.open_files(r);
    if (!chosen) return;
    for (const auto& picked : *chosen) {
        // The folder is remembered in the project state, so the next open or save dialog starts
        // there.
        if (!picked.empty()) project_->state().source_path = fs::path(picked).parent_path();
        if (EditorView* v = view_for(picked)) {
            bring_to_front(v);
            continue;
        }
        const std::string name = complete_file_name(picked, file_filter());
        std::error_code ec;
        if (fs::exists(name, ec)) {
            open_editor_window(name, true);
        } else if (dialogs_.message(MessageKind::information, create_file_question(name), Buttons::yes_no) ==
                   Reply::yes) {
            open_editor_window(name, false);
        }
    }
}

EditorView* MainWindow::open_file(const std::string& name_in) {
    // Relative names count from the project folder, not from the current directory of the process.
    const std::string name = native_path(resolve_project_path(name_in, project_->state().project_path));
    if (EditorView* v = view_for(name)) {
        bring_to_front(v);
        return v;
    }
    // A second pass by file identity, for names that reach an open file through a link or another
    // path. Two windows on one file could overwrite each other's changes.
    for (EditorView* v : views()) {
        if (same_file(v->file_name(), name)) {
            bring_to_front(v);
            return v;
        }
    }
    std::error_code ec;
    // A file that does not exist opens as an empty window with that name and without a question,
    // unlike in open_file_dialog.
    return open_editor_window(name, fs::exists(name, ec));
}

// Writes the view's bytes under name, and gives the view that name only once the write has
// succeeded. After a failed Save As the window therefore still belongs to its old file.
bool MainWindow::write_view(EditorView* view, const std::string& name) {
    // The copy is made while the old contents are still on disk. A problem with it is shown but
    // does not stop the save.
    if (settings_.editor.create_backup_file) {
        const BackupResult b = make_backup(name);
        if (b.box) show_message(*b.box);
    }
    const SaveResult r = save_file_bytes(name, view->bytes());
    if (!r.ok) {
        // Nothing is lost: the text stays in the window, still marked as modified.
        dialogs_.message(MessageKind::error, r.message, Buttons::ok);
        // Records the window's present file, which in a Save As is not the one that could not be
        // written.
        view->disk().record(view->file_name());
        refresh_status_bar();
        return false;
    }
    view->set_file_name(name);
    if (QMdiSubWindow* s = sub_window(view)) s->setWindowTitle(qs(name));
    view->mark_saved(settings_.editor.undo_after_save);
    // Without a new record the next check would take our own save for a change made by another
    // program.
    view->disk().record(name);
    refresh_status_bar();
    update_actions();
    return true;
}

// Returns true only when the text has been written. A cancelled dialog and a failed write both
// give false, and query_close relies on that to keep the window open.
bool MainWindow::save_view(EditorView* view) {
    if (!view) return false;
    if (is_untitled(view->file_name())) return save_view_as(view);
    if (is_read_only_file(view->file_name())) {
        dialogs_.message(MessageKind::information, read_only_save_message(view->file_name()), Buttons::ok);
        return save_view_as(view);
    }
    return write_view(view, view->file_name());
}

bool MainWindow::save_view_as(EditorView* view) {
    if (!view) return false;
    // A copy, since write_view changes the view's name and the old one is needed afterwards.
    const std::string old = view->file_name();
    OpenFileRequest r;
    r.title = save_as_title(is_untitled(old) ? std::string() : old);
    r.filter = file_filter();
    r.start_dir = project_->state().source_path.string();
    r.proposed_name = is_untitled(old) ? std::string() : old;
    // Repeats only for a read-only target, where the user may pick another name. Cancel or a
    // failed write ends it with false.
    while (true) {
        const auto chosen = dialogs_.save_file(r);
        if (!chosen) return false;
        const std::string name = complete_file_name(*chosen, file_filter());
        project_->state().source_path = fs::path(name).parent_path();
        if (is_read_only_file(name)) {
            dialogs_.message(MessageKind::information, read_only_save_message(name), Buttons::ok);
            continue;
        }
        if (!write_view(view, name)) return false;
        // The number of an untitled window is free again once the text has a real name. If the new
        // name still counts as untitled, the number stays taken.
        if (!is_untitled(name)) untitled_.release(old);
        return true;
    }
}

void MainWindow::save_active() { save_view(active_view()); }
void MainWindow::save_active_as() { save_view_as(active_view()); }

void MainWindow::save_all() {
    if (!active_view()) return;
    // Writes all windows, modified or not. An untitled one brings up its Save As dialog, and a
    // failure does not stop the others.
    for (EditorView* v : views()) save_view(v);
}

// Offers to save each modified window. There is no Cancel here, and neither a No nor a failed save
// ends the loop.
void MainWindow::ask_save_all() {
    for (EditorView* v : views()) {
        if (!v->is_modified()) continue;
        if (dialogs_.message(MessageKind::information, save_changes_question(v->file_name()), Buttons::yes_no) ==
            Reply::yes) {
            if (is_untitled(v->file_name())) save_view_as(v);
            else write_view(v, v->file_name());
        }
    }
}

void MainWindow::close_active() {
    EditorView* v = active_view();
    if (!v) return;
    bring_to_front(v);
    // close() runs through eventFilter, which may refuse it. If it goes through, the window
    // deletes itself, so v is not used below this line.
    if (QMdiSubWindow* s = sub_window(v)) s->close();
    QCoreApplication::processEvents();
    update_actions();
}

// Asks whether a window may close and enters its file in the recent list, but does not close
// anything. closeEvent calls it for each view in turn, and eventFilter for a single window.
bool MainWindow::query_close(EditorView* view) {
    if (view->is_modified()) {
        bring_to_front(view);
        const Reply r = dialogs_.message(MessageKind::information, save_changes_question(view->file_name()),
                                         Buttons::yes_no_cancel);
        if (r == Reply::cancel) return false;
        // A save that fails keeps the window (and its text) open.
        if (r == Reply::yes && !save_view(view)) return false;
    }
    // Read after the save, so a name given in the Save As dialog is the one that gets listed.
    const std::string caption = trim_blanks(view->file_name());
    if (caption.find(kUntitledPrefix) == std::string::npos) {
        // A file already listed keeps its place; a new one goes to the front. When the list is
        // full, the oldest entry at the end drops out.
        const bool listed = std::any_of(recent_.begin(), recent_.end(),
                                        [&](const std::string& r) { return upper_case(r) == upper_case(caption); });
        if (!listed) recent_.insert(recent_.begin(), caption);
        if (recent_.size() > kStateSectionLimit) recent_.resize(kStateSectionLimit);
    }
    state_->save_recent_files(recent_);
    rebuild_reopen_menu();
    return true;
}

void MainWindow::window_closed(EditorView* view) {
    untitled_.release(view->file_name());
    // The dialogs keep a pointer to the view they were opened for, so they are hidden when an
    // editor window goes.
    if (find_dialog_ && find_dialog_->isVisible()) find_dialog_->hide();
    if (replace_dialog_ && replace_dialog_->isVisible()) replace_dialog_->hide();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* sub = qobject_cast<QMdiSubWindow*>(watched);
    if (sub) {
        auto* view = qobject_cast<EditorView*>(sub->widget());
        if (view && event->type() == QEvent::Close && !closing_) {
            if (!query_close(view)) {
                // Both are needed: ignore() tells the caller of close() that it was refused, and
                // returning true keeps the event from the sub-window, which would otherwise close.
                event->ignore();
                return true;
            }
            window_closed(view);
            // During the Close event the window is still in the MDI list. The queued call runs
            // after this event has been handled, so the update does not work with the closing
            // window.
            QMetaObject::invokeMethod(this, [this] {
                update_actions();
                refresh_status_bar();
            }, Qt::QueuedConnection);
        }
        // Remembers the last normal rectangle; the sizes of the maximized and minimized states
        // would spoil it.
        if (view && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && !sub->isMaximized() &&
            !sub->isMinimized())
            view->restored_bounds = sub->geometry();
    }
    return QMainWindow::eventFilter(watched, event);
}

std::string MainWindow::file_filter() const {
    std::vector<std::string> entries = settings_.editor.file_filters;
    return rebuild_file_types(entries);
}

void MainWindow::rebuild_reopen_menu() {
    reopen_menu_->clear();
    if (recent_.empty()) {
        // A grey entry, so that the submenu does not come up empty.
        reopen_menu_->addAction(qs(kNoEntries))->setEnabled(false);
        return;
    }
    for (const auto& entry : recent_) {
        QAction* a = reopen_menu_->addAction(qs(entry));
        // entry is captured by value because recent_ is changed later, while this action may still
        // exist.
        connect(a, &QAction::triggered, this, [this, entry] { open_file(entry); });
    }
}

// ---- Changes on disk -----------------------------------------------------------------------------

void MainWindow::check_file_changed(EditorView* view) {
    if (is_untitled(view->file_name())) return;
    const auto changed = view->disk().check(view->file_name());
    if (!changed) return;
    if (dialogs_.message(MessageKind::confirmation, reload_question(view->file_name()), Buttons::yes_no) != Reply::yes) {
        // Hands back the change that was seen, so the answer applies to that change and not to a
        // later one.
        view->disk().declined(*changed);
        return;
    }
    const LoadedFile file = load_file_bytes(view->file_name());
    // If the file cannot be read, the window keeps its text and the change is treated like a No.
    if (file.status != LoadedFile::Status::ok) {
        dialogs_.message(MessageKind::error, file.message, Buttons::ok);
        view->disk().declined(*changed);
        return;
    }
    // A Yes replaces the whole text of the window, including edits not yet saved.
    view->set_bytes(file.bytes);
    view->disk().reloaded(view->file_name());
    refresh_status_bar();
}

void MainWindow::check_all_files_changed() {
    // The reload question itself changes the activation; one check at a time.
    if (checking_files_ || closing_) return;
    checking_files_ = true;
    for (EditorView* v : views()) check_file_changed(v);
    checking_files_ = false;
}

void MainWindow::mark_file_stale(const fs::path& file) {
    for (EditorView* v : views())
        if (v->file_name() == file.string()) v->disk().mark_stale();
}

// Shows a log file in its final state. An open window gets the new contents without the reload
// question and comes forward; otherwise the file is opened, and if it does not exist nothing
// happens.
void MainWindow::show_error_log(const fs::path& file) {
    for (EditorView* v : views()) {
        if (v->file_name() == file.string() || same_file(v->file_name(), file.string())) {
            const LoadedFile f = load_file_bytes(file);
            // When reading fails, the old text stays and the window still comes forward.
            if (f.status == LoadedFile::Status::ok) v->set_bytes(f.bytes);
            v->disk().reloaded(v->file_name());
            refresh_status_bar();
            bring_to_front(v);
            return;
        }
    }
    std::error_code ec;
    if (fs::exists(file, ec)) open_file(file.string());
}

// ---- Edit and search ---------------------------------------------------------------------------

bool MainWindow::apply_mark_rule() {
    // The result says whether there is an active view, not whether a mark was removed. Callers
    // that go on after true can use active_view() without testing it for null.
    EditorView* v = active_view();
    if (!v) return false;
    if (marks_.apply_mark_rule(v->file_name())) {
        v->clear_error_line();
        refresh_status_bar();
    }
    return true;
}

void MainWindow::view_key_pressed(EditorView* view) {
    // Read before key_pressed, which may remove the message; afterwards it could not be told
    // whether the status bar has to change.
    const bool had_message = marks_.message_shown();
    if (marks_.key_pressed(view->file_name())) view->clear_error_line();
    if (had_message) refresh_status_bar();
}

void MainWindow::cut() {
    if (!apply_mark_rule()) return;
    active_view()->cut();
}

void MainWindow::copy() {
    // Copying leaves the text as it is, so the error mark stays and apply_mark_rule is not called.
    if (EditorView* v = active_view()) v->copy();
}

void MainWindow::paste() {
    if (!apply_mark_rule()) return;
    active_view()->paste();
}

void MainWindow::delete_selection() {
    if (!apply_mark_rule()) return;
    if (active_view()->hasSelectedText()) active_view()->removeSelectedText();
}

void MainWindow::select_all() {
    if (EditorView* v = active_view()) v->selectAll();
}

void MainWindow::undo() {
    if (!apply_mark_rule()) return;
    active_view()->undo();
}

void MainWindow::redo() {
    if (!apply_mark_rule()) return;
    active_view()->redo();
}

void MainWindow::indent(bool in) {
    EditorView* v = active_view();
    if (!v || !v->hasSelectedText()) return;
    int l1, c1, l2, c2;
    v->getSelection(&l1, &c1, &l2, &c2);
    if (c2 == 0 && l2 > l1) --l2;
    // Groups the lines, so that one undo takes back the whole indent.
    v->beginUndoAction();
    for (int line = l1; line <= l2; ++line) in ? v->indent(line) : v->unindent(line);
    v->endUndoAction();
}

void MainWindow::go_to_line() {
    if (!apply_mark_rule()) return;
    EditorView* v = active_view();
    const auto answer = dialogs_.input("Go to Line Number",
                                       "Enter Line Number (1 to " + std::to_string(v->text_line_count()) + ")", "1");
    if (!answer) return;
    std::int32_t line = 0;
    // A text that is no number leaves the caret where it is.
    if (!text_to_long(trim_blanks(*answer), line)) return;
    // Line and column are given counted from 1, as in the question, so column 1 is the start of
    // the line.
    v->go_to_position(line, 1);
}

void MainWindow::find() {
    if (!apply_mark_rule()) return;
    EditorView* v = active_view();
    const std::string initial = initial_find_text(v->selected_bytes(), state_->last_search_text(), false);
    // The dialog keeps the view until the next open_for, so later searches go to this view even
    // when another window has become active.
    find_dialog_->open_for(v, initial, state_->last_search_options());
}

void MainWindow::replace() {
    if (!apply_mark_rule()) return;
    EditorView* v = active_view();
    const std::string initial = initial_find_text(v->selected_bytes(), state_->last_search_text(), true);
    replace_dialog_->open_for(v, initial, state_->last_search_options());
}

// Repeats the last search without a dialog, with the text and options that the dialogs put into
// state_. It moves the selection to the match, from which the next call goes on.
void MainWindow::find_next() {
    if (!apply_mark_rule()) return;
    EditorView* v = active_view();
    const std::string& text = state_->last_search_text();
    if (text.empty()) return;
    const SearchOptions o = SearchOptions::from_word(state_->last_search_options());
    const auto [start, end] = v->selection_range();
    // The start depends on whether the selection already is the search text; case is ignored in
    // that comparison when the case option is off, the same as in the find dialog.
    const std::size_t from = search_start(start, v->selected_bytes(), text, o, !o.case_sensitive);
    const TextSearch search(text, o);
    const auto match = search.find(v->bytes(), from);
    if (!match) {
        dialogs_.message(MessageKind::information, search.valid() ? not_found_message(text) : search.error(), Buttons::ok);
        return;
    }
    v->select_range(match->start, match->end);
}

// ---- Status and error marks -----------------------------------------------------------------------

void MainWindow::show_status_message(std::string_view text, StatusColour colour) {
    // Lets the message be painted at once, since a command that is running may not return to the
    // event loop for some time.
    if (marks_.show_message(text, colour)) QCoreApplication::processEvents();
    refresh_status_bar();
}

// The bar has two faces: while marks_ holds a message, the message label takes the whole bar, and
// otherwise the panels describe the active view. The early return keeps the pending repaint for
// the first call without a message.
void MainWindow::refresh_status_bar() {
    if (marks_.message_shown()) {
        message_label_->setText(qs(marks_.message()));
        QPalette p = message_label_->palette();
        p.setColor(QPalette::WindowText, status_colour(marks_.colour()));
        message_label_->setPalette(p);
        message_label_->show();
        for (QLabel* l : panels_) l->hide();
        return;
    }
    message_label_->hide();
    for (QLabel* l : panels_) l->show();
    EditorView* v = active_view();
    if (v && marks_.pending()) {
        // Repaints the windows of the file with the error once, then drops the flag so that caret
        // moves do not repeat it.
        for (EditorView* w : views())
            if (w->file_name() == marks_.error_file()) w->update();
        marks_.set_pending(false);
    }
    // Without a view the panels get the texts for no document, so nothing from a closed window
    // stays visible.
    const auto texts = editor::status_panels(v ? std::optional<DocumentStatus>(v->status()) : std::nullopt);
    for (std::size_t i = 0; i < panels_.size(); ++i) panels_[i]->setText(qs(texts[i]));
}

void MainWindow::clear_error_marks() {
    for (EditorView* v : views()) v->clear_error_line();
    // Worked out before clear_all, which would wipe out what is asked for here.
    const bool shown = marks_.message_shown() || marks_.mark_clear();
    marks_.clear_all();
    if (shown) refresh_status_bar();
}

// Opens the file, moves the caret to the line and marks it. A line below 1 only records the file
// name, and a line beyond the end of the text opens the file without a mark.
void MainWindow::show_error_line(const std::string& file, int line) {
    clear_error_marks();
    marks_.set_error_file(file);
    if (line >= 1) {
        EditorView* v = open_file(file);
        // Lets a window that was just opened take its place and size before the caret is moved in
        // it.
        QCoreApplication::processEvents();
        if (v && line <= v->text_line_count() && (same_name(v->file_name(), file) || same_file(v->file_name(), file))) {
            // The mark rules compare with the window's own spelling of the name.
            marks_.set_error_file(v->file_name());
            v->go_to_position(line, 1);
            v->highlight_error_line(line);
            v->update();
        }
    }
    // Set last, because opening the file refreshes the status bar, which would use up the flag too
    // early.
    marks_.set_pending(true);
}

// Shows the parts of a report that are present, in a fixed order. The line comes first, so that
// the text is visible behind the box. The status message comes last, because show_error_line
// clears the marks and with them any message.
void MainWindow::show_error_report(const ErrorReport& report) {
    if (report.open_file) {
        marks_.last_error_line = report.error_line;
        show_error_line(report.open_file->string(), report.error_line);
    }
    if (report.box) show_message(*report.box);
    if (report.status_changed) show_status_message(report.status, report.colour);
    for (EditorView* v : views()) v->update();
}

// ---- Enabling --------------------------------------------------------------------------------------

void MainWindow::update_actions() {
    // Sets all these actions from the present state and keeps nothing from the call before. It
    // runs at every change of the selection, so it must stay quick; that is why it reads
    // clipboard_has_text_ and not the clipboard.
    EditorView* v = active_view();
    const bool any = v != nullptr;
    // any is tested first, so v is not touched when no window is open.
    const bool selected = any && v->hasSelectedText();
    const bool lines = any && v->text_line_count() > 0;
    for (const char* name : {"save", "save2", "saveas", "close", "closed", "print"}) action(name)->setEnabled(any);
    action("undo")->setEnabled(any && v->isUndoAvailable());
    action("undo2")->setEnabled(any && v->isUndoAvailable());
    action("redo")->setEnabled(any && v->isRedoAvailable());
    for (const char* name : {"cut", "cut2", "copy", "copy2", "delete", "indent", "unindent"})
        action(name)->setEnabled(selected);
    const bool can_paste = any && clipboard_has_text_;
    action("paste")->setEnabled(can_paste);
    action("paste2")->setEnabled(can_paste);
    action("selectall")->setEnabled(lines);
    for (const char* name : {"find", "replace", "gotoline"}) action(name)->setEnabled(lines);
    action("findnext")->setEnabled(lines && !state_->last_search_text().empty());
    for (const char* name : {"cascade", "tile", "arrange", "minimizeall"}) action(name)->setEnabled(any);
    const bool project_open = project_->state().is_open();
    action("saveproject")->setEnabled(project_open);
    action("closeproject")->setEnabled(project_open);
    action("addfiles")->setEnabled(project_open);
    action("removefile")->setEnabled(project_open && !project_->state().members.empty());
    const PanelChoice panel = panel_for_type(settings_.compiler.type);
    // Disabling also silences the shortcut, so F4 does nothing while a tool is running. The same
    // holds for F6 to F9 below, which apart from that need no open file.
    action("assemble")->setEnabled(!busy_ && assemble_enabled(any, settings_.general.file_choice == FileChoice::edited_file,
                                                              settings_.compiler.options, panel.classic_flag));
    for (const char* name : {"exe1", "exe2", "exe3", "exe4"}) action(name)->setEnabled(!busy_);
}

void MainWindow::update_tool_hints() {
    const char* names[] = {"exe1", "exe2", "exe3", "exe4"};
    // The index ties the names to the settings: n = 0 is "exe1" and takes executables[0].
    for (std::size_t n = 0; n < 4; ++n) {
        const auto [short_hint, long_hint] = executable_hint(n, settings_.executables[n]);
        action(names[n])->setToolTip(qs(short_hint));
        action(names[n])->setStatusTip(qs(long_hint));
    }
}

// ---- Window menu ---------------------------------------------------------------------------------

void MainWindow::fill_window_menu() {
    update_actions();
    std::vector<std::string> names;
    for (EditorView* v : views()) names.push_back(v->file_name());
    EditorView* active = active_view();
    const WindowMenu m = editor::window_menu(names, active ? active->file_name() : std::string());
    // The clicks come back as an index into this list, so it has to be the one from which the
    // captions were made.
    window_list_ = m.names;
    for (std::size_t i = 0; i < window_items_.size(); ++i) {
        window_items_[i]->setText(qs(m.items[i].caption));
        window_items_[i]->setVisible(m.items[i].visible);
        window_items_[i]->setEnabled(m.items[i].visible);
        window_items_[i]->setCheckable(true);
        // Clicking a checkable entry flips its mark by itself, so the marks are set anew each time
        // the menu opens.
        window_items_[i]->setChecked(m.items[i].checked);
    }
    more_windows_->setVisible(m.more_windows);
    more_windows_->setEnabled(m.more_windows);
}

void MainWindow::window_item_clicked(std::size_t index) {
    // The list dates from the last time the menu was filled, and a slot may lie beyond its end. A
    // window that has closed since then matches nothing in the loop.
    if (index >= window_list_.size()) return;
    for (EditorView* v : views())
        if (same_name(v->file_name(), window_list_[index])) bring_to_front(v);
}

void MainWindow::more_windows() {
    // Brings window_list_ up to date before the dialog offers it.
    fill_window_menu();
    EditorView* active = active_view();
    std::size_t start = 0;
    // Finds the active window's place in the list for the dialog to start on; without a match it
    // starts on the first entry.
    for (std::size_t i = 0; i < window_list_.size(); ++i)
        if (active && same_name(window_list_[i], active->file_name())) start = i;
    const auto chosen = dialogs_.pick(" Editor File List ", window_list_, start);
    if (!chosen || *chosen >= window_list_.size()) return;
    for (EditorView* v : views()) {
        if (same_name(v->file_name(), window_list_[*chosen])) {
            bring_to_front(v);
            return;
        }
    }
}

// ---- Drag and drop, messages -----------------------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted; for the others Qt delivers no drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        std::string name = ss(url.toLocalFile());
        // Counts bytes, not characters. A longer name is skipped and the rest of the drop goes on.
        if (name.size() > 260) continue;
        if (EditorView* v = view_for(name)) {
            bring_to_front(v);
            continue;
        }
        std::error_code ec;
        // A dropped name without a file opens as an empty window, as in open_file, but the name is
        // not resolved against the project folder.
        open_editor_window(name, fs::exists(name, ec));
    }
    event->acceptProposedAction();
    bring_forward();
}

void MainWindow::bring_forward() {
    // raise() alone does not bring back a minimized window.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void MainWindow::read_messages() {
    messages_.poll([this](const std::string& name) {
        // The instance name must match exactly, as both sides build it in upper case, while the
        // general request matches in any letter case. Other names have no effect.
        if (name == instance_name_ || upper_case(name) == upper_case(kMaximizeIde)) bring_forward();
    });
}

}  // namespace varnok::editor::ui
