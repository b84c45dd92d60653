#pragma once
// The settings dialogs: environment settings, the professional assembler's options, the gcc
// toolchains' error, compile and path options and build lists, the syntax preferences, the
// project member removal, and the About box. Their controls edit the settings directly; the
// opener keeps a copy and puts it back when a dialog ends with Cancel.
#include <QDialog>

#include <array>
#include <functional>
#include <string>

#include "editor/build_files.h"
#include "editor/project_members.h"
#include "editor/settings.h"
#include "editor/syntax.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;

namespace varnok::editor::ui {

class EditorDialogs;

// Show `dialog` modally; on Cancel the settings are put back as they were before.
bool run_with_settings_copy(EditorSettings& settings, QDialog& dialog);

// "VNK Quorvelxx_Pro Options".
class ProOptionsDialog final : public QDialog {
    Q_OBJECT
public:
    ProOptionsDialog(QWidget* parent, ProAssemblerOptions& options, EditorDialogs& dialogs);
    void accept() override;
    QCheckBox* map_box() const { return map_; }
    QCheckBox* trunc_map_box() const { return trunc_map_; }
    QLineEdit* trunc_map_edit() const { return trunc_map_num_; }
    QCheckBox* listing_box() const { return listing_; }
    QCheckBox* cycles_box() const { return cycles_; }
    QLineEdit* detab_edit() const { return detab_num_; }
    QCheckBox* detab_box() const { return detab_; }

private:
    void apply_rules();

    ProAssemblerOptions& o_;
    EditorDialogs& dialogs_;
    QCheckBox* map_;
    QCheckBox* trunc_map_;
    QLineEdit* trunc_map_num_;
    QCheckBox* listing_;
    QCheckBox* cycles_;
    QCheckBox* includes_;
    QCheckBox* macros_;
    QCheckBox* xref_;
    QCheckBox* detab_;
    QLineEdit* detab_num_;
    QCheckBox* radix_;
    QLineEdit* radix_num_;
    QCheckBox* trunc_labels_;
    QLineEdit* trunc_labels_num_;
};

// "Scrivel Error Options" of a gcc toolchain.
class ErrorOptionsDialog final : public QDialog {
    Q_OBJECT
public:
    ErrorOptionsDialog(QWidget* parent, GccToolchainSettings& t, EditorDialogs& dialogs, std::string source_dir);
    void done(int result) override;

private:
    GccToolchainSettings& t_;
};

// "GNU M68K-ELF Compiler Paths" / "GNU POWERPC-EABI Compiler Paths". `focus` picks the field
// that gets the focus: 0 OK, 1 listing, 2 S19, 4 linker script, 5 READELF input, 6 output.
class PathsDialog final : public QDialog {
    Q_OBJECT
public:
    PathsDialog(QWidget* parent, GccToolchainSettings& t, bool ppc, EditorDialogs& dialogs, std::string source_dir,
                int focus = 0);
    QLineEdit* field(const std::string& name) const;

private:
    std::vector<std::pair<std::string, QLineEdit*>> fields_;
};

// "GNU M68K-ELF Compiler Options" / "GNU POWERPC-EABI Compiler Options".
class CompileOptionsDialog final : public QDialog {
    Q_OBJECT
public:
    CompileOptionsDialog(QWidget* parent, EditorSettings& settings, bool ppc, EditorDialogs& dialogs,
                         std::string source_dir);
    QCheckBox* box(const std::string& name) const;

private:
    void apply_rules();
    EditorSettings& settings_;
    GccToolchainSettings& t_;
    std::vector<std::pair<std::string, QCheckBox*>> boxes_;
    QWidget* optimize_ = nullptr;
};

// "GNU M68K-ELF Files to Compile and Link" / "GNU POWERPC-EABI Files to Compile and Link".
class BuildFilesDialog final : public QDialog {
    Q_OBJECT
public:
    BuildFilesDialog(QWidget* parent, GccToolchainSettings& t, bool ppc, EditorDialogs& dialogs,
                     std::string& source_dir);
    void accept() override;
    BuildFilesModel& model() { return model_; }
    QListWidget* list() const { return list_; }

private:
    void refresh();
    GccToolchainSettings& t_;
    BuildFilesModel model_;
    QListWidget* list_;
};

// "Environment Settings".
class EnvironmentDialog final : public QDialog {
    Q_OBJECT
public:
    EnvironmentDialog(QWidget* parent, EditorSettings& settings, EditorDialogs& dialogs, std::string& source_dir);

    // The controls from the settings (after a sub-dialog was cancelled).
    void load();
    QComboBox* type_box() const { return type_; }
    QStackedWidget* panels() const { return panels_; }
    QLabel* path_label() const { return path_label_; }
    QTabWidget* pages() const { return pages_; }
    QListWidget* filter_list() const { return filters_; }
    bool classic_flag() const { return classic_flag_; }
    void add_filter(const std::string& pattern, const std::string& description);

signals:
    // A program's type, path or options changed (tool button hints follow at once).
    void executables_changed();

private:
    void type_changed();
    void refresh_filters();
    void open_sub(QDialog& dialog);

    EditorSettings& s_;
    EditorDialogs& dialogs_;
    std::string& source_dir_;
    std::vector<std::function<void()>> loaders_;
    QTabWidget* pages_;
    QComboBox* type_;
    QLabel* path_label_;
    QStackedWidget* panels_;
    QListWidget* filters_;
    QComboBox* default_type_;
    bool classic_flag_ = false;
    bool rebuilding_ = false;
};

// "Syntax Preferences...".
class SyntaxPreferencesDialog final : public QDialog {
    Q_OBJECT
public:
    SyntaxPreferencesDialog(QWidget* parent, SyntaxPreferences& preferences);
    int combo_item() const;
    QTreeWidget* list() const { return list_; }

private:
    SyntaxPreferences& p_;
    QComboBox* combo_;
    QTreeWidget* list_;
};

// "Remove Files From Project": one member per opening.
class RemoveFilesDialog final : public QDialog {
    Q_OBJECT
public:
    RemoveFilesDialog(QWidget* parent, const ProjectFileList& members);
    std::optional<std::size_t> chosen() const;
    QTreeWidget* list() const { return list_; }

private:
    QTreeWidget* list_;
};

// The About box, also the start screen.
class AboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent);
    QPushButton* ok_button() const { return ok_; }

private:
    QPushButton* ok_;
};

}  // namespace varnok::editor::ui
