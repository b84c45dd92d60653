#pragma once
// Scrivel's main window: editor windows in a multiple-document area, the project tree at the
// right, the tool bar that builds and runs, the status bar, and the menus. It implements what
// the engine's project session and build command ask of the windows.
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/build_command.h"
#include "editor/document.h"
#include "editor/frame.h"
#include "editor/program_runner.h"
#include "editor/project.h"
#include "editor/register_viewer.h"
#include "editor/settings.h"
#include "editor/state_file.h"
#include "platform/app_messages.h"
#include "platform/clock.h"
#include "platform/event_pump.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSocketNotifier;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace varnok::editor::ui {

class EditorDialogs;
class EditorView;
class FindDialog;

inline constexpr std::string_view kProgramName = "Scrivel";
inline constexpr std::string_view kProgramVersion = "Version 2.29";
inline constexpr std::string_view kMaximizeIde = "VARNOK - MAXIMIZE IDE!";
inline constexpr std::string_view kCloseDownApplications = "VARNOK - CLOSE DOWN APPLICATIONS!";
inline constexpr std::string_view kALaMaximize = "VARNOK - A LA MAXIMIZE!";

// The editor's instance message: its program path, "Scrivel" and the version, upper-cased
// and cut to 255 characters.
std::string instance_message_name(std::string_view program_path);

struct EditorEnvironment {
    std::filesystem::path config_dir;   // Scrivel.ini, scrivel.dat, register-block files of the user
    std::filesystem::path data_dir;     // shipped SCRIVEL.DEF, register-block files, templates
    std::filesystem::path program_dir;  // the Varnok programs (Wendle, the assemblers)
    std::string program_path;           // names the instance message
    std::filesystem::path messages_folder;  // empty: the platform's folder
    bool inter_program_messages = true;
    ScreenInfo screen;
};

// Keeps the window alive while a tool runs; ends the wait when the program is closing.
class QtEventPump final : public EventPump {
public:
    void process_events() override;
    bool terminating() const override { return terminating_; }
    void set_terminating() { terminating_ = true; }

private:
    bool terminating_ = false;
};

class MainWindow final : public QMainWindow,
                         public ProjectUi,
                         public BuildCommandUi,
                         public RunQuestion,
                         public ConfirmParameters {
    Q_OBJECT
public:
    MainWindow(EditorEnvironment environment, EditorDialogs& dialogs);
    ~MainWindow() override;

    // The start-up: settings, the project they name or the one given, the files given. False
    // when the editor cannot run (the message has been shown).
    bool start(const std::vector<std::string>& args);

    // ---- File commands ----
    EditorView* new_file();
    void open_file_dialog();
    // Open a file, or bring its window to the front (names are resolved against the project).
    EditorView* open_file(const std::string& name);
    bool save_view(EditorView* view);
    bool save_view_as(EditorView* view);
    void save_active();
    void save_active_as();
    void save_all();
    void ask_save_all();
    void close_active();

    // ---- Edit and search commands (the error-mark rule first, where it applies) ----
    void cut();
    void copy();
    void paste();
    void delete_selection();
    void select_all();
    void undo();
    void redo();
    void go_to_line();
    void find();
    void replace();
    void find_next();
    void indent(bool in);

    // ---- Build, run and the register-block viewer ----
    // F4, F6 to F9: only while the tool's button is enabled.
    void tool_command(ToolCommand command);
    // Shift+F1.
    void insert_register();
    void set_register_editor(std::function<bool(RegisterViewerModel&)> editor) { register_editor_ = std::move(editor); }

    // ---- Errors and status ----
    void show_status_message(std::string_view text, StatusColour colour);
    void show_error_line(const std::string& file, int line);
    void refresh_status_bar();
    void check_all_files_changed();
    void check_file_changed(EditorView* view);

    // ---- Project ----
    void open_project();
    void save_project();
    void save_project_as();
    void close_project();
    void add_files_to_project();
    void remove_file_from_project();
    void project_tree_clicked(QTreeWidgetItem* item);
    void new_project_from_template(const std::filesystem::path& template_dir);
    void environment_settings();

    // ---- Window list ----
    void window_item_clicked(std::size_t index);
    void more_windows();

    // ---- State for tests and the program ----
    EditorView* active_view() const;
    std::vector<EditorView*> views() const;
    EditorView* view_for(const std::string& file_name) const;
    ProjectSession& project() { return *project_; }
    EditorSettings& settings() { return settings_; }
    ProgramRunner& runner() { return runner_; }
    EditorStateFile& state() { return *state_; }
    const ErrorMarks& marks() const { return marks_; }
    QTreeWidget* project_tree() const { return tree_; }
    QLabel* status_message_label() const { return message_label_; }
    const std::array<QLabel*, 6>& status_panels() const { return panels_; }
    QAction* action(const std::string& name) const;
    QMenu* window_menu() const { return window_menu_; }
    QMenu* reopen_menu() const { return reopen_menu_; }
    FindDialog* find_dialog() const { return find_dialog_; }
    FindDialog* replace_dialog() const { return replace_dialog_; }
    QMdiArea* mdi() const { return mdi_; }
    bool busy() const { return busy_; }
    const std::vector<std::string>& recent_files() const { return recent_; }
    void update_actions();

    // ---- What the engine asks of the windows ----
    std::optional<std::string> choose_open_file(const FileDialogRequest& request) override;
    std::optional<std::string> choose_save_file(const FileDialogRequest& request) override;
    Answer ask_yes_no(std::string_view question) override;
    Answer ask_yes_no_cancel(std::string_view question) override;
    void show_message(const MessageBox& message) override;
    std::vector<EditorWindowEntry> editor_windows() override;
    void open_window(const EditorWindowEntry& window) override;
    void open_file_window(const std::string& file_name) override { open_file(file_name); }
    void close_all_windows() override;
    void save_all_files() override { save_all(); }
    ImportChoice confirm_import(const ImportPreview& preview) override;

    void ask_save_all_modified() override { ask_save_all(); }
    std::optional<std::string> edited_file() override;
    bool confirm(std::string_view text) override;
    void show_box(const MessageBox& box) override { show_message(box); }
    void show_status(std::string_view text, StatusColour colour) override { show_status_message(text, colour); }
    void clear_error_marks() override;
    void show_error_report(const ErrorReport& report) override;
    void mark_file_stale(const std::filesystem::path& file) override;
    void show_error_log(const std::filesystem::path& file) override;
    void beep() override;
    void set_busy(bool busy) override;
    bool confirm_overwrite(std::string_view question) override;

    bool allow_programs(std::string_view project, const std::vector<std::string>& programs) override;
    std::optional<std::string> confirm(std::string_view program, std::string_view parameters) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create_actions();
    void create_menus();
    void create_tool_bar();
    void create_status_bar();
    QAction* add_action(const std::string& name, const QString& text, const QKeySequence& key = {});
    EditorView* open_editor_window(const std::string& name, bool load);
    QMdiSubWindow* sub_window(EditorView* view) const;
    void bring_to_front(EditorView* view);
    bool query_close(EditorView* view);
    void window_closed(EditorView* view);
    bool write_view(EditorView* view, const std::string& name);
    bool apply_mark_rule();
    void view_key_pressed(EditorView* view);
    void rebuild_reopen_menu();
    void rebuild_project_tree();
    void update_project_state();
    void update_tool_hints();
    void apply_settings_to_windows();
    void apply_placement();
    void store_placement();
    void fill_window_menu();
    void fill_template_menu();
    std::string file_filter() const;
    ToolContext tool_context() const;
    void read_messages();
    void bring_forward();
    std::string project_key() const;

    EditorEnvironment env_;
    EditorDialogs& dialogs_;
    EditorSettings settings_;
    std::unique_ptr<EditorStateFile> state_;
    std::unique_ptr<ProjectSession> project_;
    SteadyClock clock_;
    QtEventPump pump_;
    ProgramRunner runner_;
    ProgramTrust trust_;
    std::unique_ptr<BuildCommand> build_;
    ErrorMarks marks_;
    UntitledNumbers untitled_;
    std::vector<std::string> recent_;
    std::function<bool(RegisterViewerModel&)> register_editor_;
    bool busy_ = false;
    bool clipboard_has_text_ = false;
    bool checking_files_ = false;
    bool closing_ = false;
    bool started_ = false;

    QMdiArea* mdi_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* tree_panel_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLabel* message_label_ = nullptr;
    std::array<QLabel*, 6> panels_{};
    std::map<std::string, QAction*> actions_;
    QMenu* reopen_menu_ = nullptr;
    QMenu* window_menu_ = nullptr;
    QMenu* template_menu_ = nullptr;
    std::array<QAction*, 9> window_items_{};
    QAction* more_windows_ = nullptr;
    std::vector<std::string> window_list_;
    FindDialog* find_dialog_ = nullptr;
    FindDialog* replace_dialog_ = nullptr;
    AppMessages messages_;
    std::string instance_name_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace varnok::editor::ui
