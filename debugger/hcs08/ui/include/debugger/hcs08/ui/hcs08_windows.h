#pragma once
// BrevikHCS08's own windows on the screen: the two code windows, the CPU window with its
// condition-code editor, the line assembler, the trace window, the "Debug Module Setup"
// dialog, the STACK view and the shared data windows (memory, stack list, register and
// variables windows), each a thin view over the models of Hcs08WindowSet. The program creates one set
// with its target command set and debug information and hands it to the shell.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "windows/hcs08/hcs08_window_set.h"
#include "shell/colors.h"
#include "windows/ui/asm_window.h"
#include "windows/ui/code_window.h"
#include "windows/ui/code_window_views.h"
#include "windows/ui/data_window_views.h"
#include "windows/ui/trace_window.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QListWidget;
class QRadioButton;

namespace varnok::hcs08 {

using varnok::ui::AsmWindow;
using varnok::ui::CodeWindow;
using varnok::ui::ColorRoleSet;

// TCpuWindow: names left, values right; clicks and the menu edit registers by command.
class CpuWindow final : public QWidget {
    Q_OBJECT
public:
    CpuWindow(CpuWindowModel& model, ColorRoleSet& colors, QWidget* parent = nullptr);
    // Rewrites the labels of the fields the model changed.
    void fields_changed(const std::vector<CpuField>& fields);
    QLabel* value_label(CpuField field) const { return values_[static_cast<std::size_t>(field)]; }
    QLabel* name_label(CpuField field) const { return names_[static_cast<std::size_t>(field)]; }

    // A value clicked or a menu item chosen.
    std::function<void(CpuField)> on_edit;
    std::function<void()> on_help;
    std::function<void(char)> on_key;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void apply_colors();

    CpuWindowModel& model_;
    ColorRoleSet& colors_;
    std::array<QLabel*, 6> names_{};
    std::array<QLabel*, 6> values_{};
};

// TCCREdit: six toggles over the editor model; OK runs "CCR hh".
class CcrEditorDialog final : public QDialog {
    Q_OBJECT
public:
    CcrEditorDialog(CcrEditorModel& model, QWidget* parent = nullptr);
    QPushButton* toggle(std::uint8_t bit) const;
    QLabel* ccr_label() const { return label_; }

private:
    void update_texts();
    CcrEditorModel& model_;
    QLabel* label_;
    std::array<QPushButton*, 6> toggles_{};
};

// TBSA_Setup: the debug module's analyzer setup.
class BsaSetupDialog final : public QDialog {
    Q_OBJECT
public:
    BsaSetupDialog(BsaSetupModel& model, QWidget* parent = nullptr);
    QRadioButton* mode_button(AnalyzerMode mode) const;
    QRadioButton* trigger_button(int trigger) const;
    QLineEdit* address_a() const { return address_a_; }
    QPushButton* execute_button() const { return execute_; }

private:
    void update_enables();
    BsaSetupModel& model_;
    std::array<QRadioButton*, 7> modes_{};
    std::array<QRadioButton*, 10> triggers_{};
    QLineEdit* address_a_;
    QLineEdit* address_b_;
    QLineEdit* data_;
    QComboBox* rw_a_;
    QComboBox* rw_b_;
    QComboBox* tag_force_;
    QCheckBox* stop_;
    QPushButton* execute_;
};

// TStackWin: the STACK command's painted view of the bytes around SP and the return frames.
class StackViewDialog final : public QDialog {
    Q_OBJECT
public:
    StackViewDialog(const StackView& view, QWidget* parent = nullptr);
    QListWidget* list() const { return list_; }
    QLabel* label(const QString& name) const;

private:
    QListWidget* list_;
    std::vector<std::pair<QString, QLabel*>> labels_;
};

class Hcs08Windows final : public Hcs08WindowSet {
public:
    Hcs08Windows(Hcs08CommandSet& commands, debuginfo::MapFacade& map, debuginfo::DebugInfoLoader& loader,
                 WindowColors& colors, bool headless);
    ~Hcs08Windows() override;

    CodeWindow* code_window(int n) const { return code_views_.window(n); }
    CpuWindow* cpu_window() const { return cpu_view_.get(); }
    // The line assembler and trace windows are made when first shown (nothing before).
    AsmWindow* asm_dialog() const { return asm_view_.get(); }
    varnok::ui::TraceWindow* trace_window() const { return trace_view_.get(); }
    varnok::ui::MemoryWindow* memory_window(int n) const { return data_views_.memory_window(n); }
    varnok::ui::ModifyMemoryDialog* modify_dialog() const { return data_views_.modify_dialog(); }
    varnok::ui::StackListWindow* stack_window() const { return data_views_.stack_window(); }
    varnok::ui::QtRegisterWindowUi& register_ui() { return data_views_.register_ui(); }
    varnok::ui::VariablesWindow* variables_window() const { return data_views_.variables_window(); }
    varnok::ui::HintPopup& hint_popup() { return data_views_.hint_popup(); }

    // ---- DebuggerWindows ----
    void create_windows() override;
    bool toggle_window(varnok::ui::WindowId id) override;
    std::optional<bool> window_shown(varnok::ui::WindowId id) override;
    std::optional<bool> window_seen(varnok::ui::WindowId id) override {
        return data_views_.window_seen(id, cpu_view_.get());
    }
    void add_desktop_windows(varnok::ui::DesktopCommands& desktop) override;
    void close_windows() override;
    varnok::ui::HintSettings* hint_settings() override { return &data_views_.hint_popup().hint().settings; }

    // Set before a modal dialog runs (tests drive it from there).
    std::function<void(QDialog&)> on_dialog_shown;

protected:
    void cpu_window_changed(const std::vector<CpuField>& fields) override;
    void show_asm_window() override;
    void show_trace_window() override;
    bool run_bsa_setup(BsaSetupModel& model) override;
    bool show_hidden_code_windows() override;
    void show_stack_view(const StackView& view) override;
    varnok::ui::RegisterWindowUi* register_window_ui() override { return &data_views_.register_ui(); }
    void variables_changed() override { data_views_.variables_changed(); }
    void show_variables_window() override { data_views_.show_variables_window(); }
    void show_add_variable_dialog(int type) override { data_views_.show_add_variable_dialog(type); }
    void show_examine_window(varnok::ui::ExamineModel& model) override { data_views_.show_examine_window(model); }

private:
    void edit_register(CpuField field);

    bool headless_;
    varnok::ui::CodeWindowViews code_views_;
    ColorRoleSet cpu_colors_;
    std::unique_ptr<CpuWindow> cpu_view_;
    AsmWindow& asm_view();
    varnok::ui::TraceWindow& trace_view();
    std::unique_ptr<AsmWindow> asm_view_;
    std::unique_ptr<varnok::ui::TraceWindow> trace_view_;
    varnok::ui::DataWindowViews data_views_;
};

}  // namespace varnok::hcs08
