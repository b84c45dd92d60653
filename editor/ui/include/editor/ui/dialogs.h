#pragma once
// Every question and message box the editor's windows show goes through EditorDialogs, so
// that tests can answer them; QtEditorDialogs shows the real ones.
#include <QDialog>
#include <QString>

#include <cstdint>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/project.h"
#include "editor/project_import.h"

class QLineEdit;
class QListWidget;
class QTableWidget;
class QTreeView;
class QFileSystemModel;

namespace varnok::editor::ui {

enum class MessageKind : std::uint8_t { error, information, confirmation, warning };
enum class Buttons : std::uint8_t { ok, ok_cancel, yes_no, yes_no_cancel, retry, abort };
enum class Reply : std::uint8_t { ok, cancel, yes, no };

struct OpenFileRequest {
    std::string title;
    std::string filter;      // "description|pattern|description|pattern..."
    std::string start_dir;
    std::string proposed_name;
    bool multiple = false;
    bool must_exist = false;
};

class EditorDialogs {
public:
    virtual ~EditorDialogs() = default;
    virtual Reply message(MessageKind kind, std::string_view text, Buttons buttons) = 0;
    // An input box; nothing for Cancel.
    virtual std::optional<std::string> input(std::string_view title, std::string_view prompt,
                                             std::string_view initial) = 0;
    // Chosen files (full names); nothing for Cancel.
    virtual std::optional<std::vector<std::string>> open_files(const OpenFileRequest& request) = 0;
    virtual std::optional<std::string> save_file(const OpenFileRequest& request) = 0;
    virtual std::optional<std::string> folder(std::string_view title, std::string_view start) = 0;
    // A pick list; the chosen row, or nothing for Escape.
    virtual std::optional<std::size_t> pick(std::string_view title, const std::vector<std::string>& rows,
                                            std::size_t start) = 0;
    // "Confirming Command Line Parameters...": the parameters to run with, or nothing.
    virtual std::optional<std::string> confirm_parameters(std::string_view program, std::string_view parameters) = 0;
    virtual ImportChoice confirm_import(const ImportPreview& preview) = 0;
    // Programs a project names outside the installation, asked about once.
    virtual bool allow_programs(std::string_view project, const std::vector<std::string>& programs) = 0;
    // The project folder chooser ("Select an empty destination directory for new project").
    virtual std::optional<std::string> choose_destination(std::string_view start) = 0;
};

// The dialogs as Qt shows them, parented to the main window.
class QtEditorDialogs final : public EditorDialogs {
public:
    void set_parent(QWidget* parent) { parent_ = parent; }

    Reply message(MessageKind kind, std::string_view text, Buttons buttons) override;
    std::optional<std::string> input(std::string_view title, std::string_view prompt, std::string_view initial) override;
    std::optional<std::vector<std::string>> open_files(const OpenFileRequest& request) override;
    std::optional<std::string> save_file(const OpenFileRequest& request) override;
    std::optional<std::string> folder(std::string_view title, std::string_view start) override;
    std::optional<std::size_t> pick(std::string_view title, const std::vector<std::string>& rows, std::size_t start) override;
    std::optional<std::string> confirm_parameters(std::string_view program, std::string_view parameters) override;
    ImportChoice confirm_import(const ImportPreview& preview) override;
    bool allow_programs(std::string_view project, const std::vector<std::string>& programs) override;
    std::optional<std::string> choose_destination(std::string_view start) override;

private:
    QWidget* parent_ = nullptr;
};

// Without a display nobody can answer: messages go to the console and every question gets
// its safe answer (No, Cancel, nothing chosen, nothing run).
class ConsoleEditorDialogs final : public EditorDialogs {
public:
    explicit ConsoleEditorDialogs(std::ostream& out) : out_(out) {}
    Reply message(MessageKind kind, std::string_view text, Buttons buttons) override;
    std::optional<std::string> input(std::string_view, std::string_view, std::string_view) override { return {}; }
    std::optional<std::vector<std::string>> open_files(const OpenFileRequest&) override { return {}; }
    std::optional<std::string> save_file(const OpenFileRequest&) override { return {}; }
    std::optional<std::string> folder(std::string_view, std::string_view) override { return {}; }
    std::optional<std::size_t> pick(std::string_view, const std::vector<std::string>&, std::size_t) override { return {}; }
    std::optional<std::string> confirm_parameters(std::string_view, std::string_view) override { return {}; }
    ImportChoice confirm_import(const ImportPreview&) override { return ImportChoice::original_paths; }
    bool allow_programs(std::string_view, const std::vector<std::string>&) override { return false; }
    std::optional<std::string> choose_destination(std::string_view) override { return {}; }

private:
    std::ostream& out_;
};

// Qt strings from and to the editor's byte strings (UTF-8; other bytes as Latin-1).
QString qs(std::string_view text);
std::string ss(const QString& text);
// The filter text of the editor ("desc|pattern|...") as a Qt file dialog filter.
QString qt_filter(std::string_view filter);

// The pick list of the editor and the register-block viewer.
class PickListDialog final : public QDialog {
    Q_OBJECT
public:
    PickListDialog(QWidget* parent, std::string_view title, const std::vector<std::string>& rows, std::size_t start);
    std::optional<std::size_t> chosen() const;
    QListWidget* list() const { return list_; }

private:
    QListWidget* list_;
};

// "Confirming Command Line Parameters...".
class ConfirmParametersDialog final : public QDialog {
    Q_OBJECT
public:
    ConfirmParametersDialog(QWidget* parent, std::string_view program, std::string_view parameters);
    std::string parameters() const;
    QLineEdit* parameters_edit() const { return edit_; }

private:
    QLineEdit* edit_;
};

// "Import Project": the old and new location and the four grids of changed paths.
class ImportProjectDialog final : public QDialog {
    Q_OBJECT
public:
    ImportProjectDialog(QWidget* parent, const ImportPreview& preview);
    QTableWidget* grid(std::size_t n) const { return grids_.at(n); }

private:
    std::vector<QTableWidget*> grids_;
};

// "Select an empty destination directory for new project": a folder tree, the chosen path and
// "Create New Folder".
class FolderChooserDialog final : public QDialog {
    Q_OBJECT
public:
    FolderChooserDialog(QWidget* parent, EditorDialogs& dialogs, std::string_view start);
    std::string path() const;
    QLineEdit* path_edit() const { return edit_; }
    void create_folder();

private:
    EditorDialogs& dialogs_;
    QLineEdit* edit_;
    QTreeView* tree_;
    QFileSystemModel* model_;
};

}  // namespace varnok::editor::ui
