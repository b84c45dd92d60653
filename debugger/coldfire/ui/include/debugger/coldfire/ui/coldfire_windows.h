#pragma once
// The ColdFire debugger's own windows on the screen: the two code windows, the CPU window,
// the line assembler, the five symbol lists, and the memory, stack and variables windows
// with their dialogs, each a thin view over the models of
// ColdFireWindowSet. The program's target layer creates one set with the pieces of its
// session and hands it to the shell as its DebuggerWindows:
//
//   TableRegisterReader reader(core);                       // outlives the windows
//   ColdFireWindows windows({commands, info.map(), info.loader(), commands.read_cache().cache(),
//                            reader, core},
//                           services.colors, headless);
//   core.set_display(&windows.register_display());
//   GuiCommandSet* chain = windows.gui_commands(&target_gui_commands);   // ASM, SHOWCODE, MD, VAR...
//   info.loader().set_hooks({.symbol_lists = [&](bool fill) { windows.symbol_lists_after_load(fill); }});
//   debug_info.set_code_windows(&windows.map_host());
//   // TargetLayer::windows() returns &windows; gui_commands() returns chain.
#include <QDialog>
#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "windows/coldfire/coldfire_window_set.h"
#include "shell/colors.h"
#include "windows/ui/asm_window.h"
#include "windows/ui/code_window.h"
#include "windows/ui/code_window_views.h"
#include "windows/ui/data_window_views.h"
#include "windows/ui/trace_window.h"

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace varnok::coldfire {

using varnok::ui::AsmWindow;
using varnok::ui::CodeWindow;
using varnok::ui::ColorRoleSet;

// TCPUWin: D0-D7 left, A0-A7 right, SR, PC and VB below, the "No INTs during step" box. A
// double-click on a register's name or value edits it by command.
class CfCpuWindow final : public QWidget {
    Q_OBJECT
public:
    CfCpuWindow(CfCpuWindowModel& model, ColorRoleSet& colors, QWidget* parent = nullptr);
    // Rewrites the value fields from the model.
    void fields_changed();
    // The name label and the value field of a register by its tag (cpu_tag); null for none.
    QLabel* name_label(int tag) const;
    QLabel* value_label(int tag) const;
    QCheckBox* no_ints_box() const { return no_ints_; }

    // A register's name or value double-clicked (not SR).
    std::function<void(int tag)> on_edit;
    std::function<void(char)> on_key;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void apply_colors();

    CfCpuWindowModel& model_;
    ColorRoleSet& colors_;
    std::map<int, QLabel*> names_;
    std::map<int, QLabel*> values_;
    std::vector<QLabel*> name_list_;
    std::vector<QLabel*> value_list_;
    QCheckBox* no_ints_;
};

// One of the five symbol list windows: the four-column grid under its header row, "&Done"
// and the list's button (the default).
class SymbolListDialog final : public QDialog {
    Q_OBJECT
public:
    explicit SymbolListDialog(const CfSymbolListModel& model, QWidget* parent = nullptr);
    // The grid from the model's rows.
    void load();
    QTableWidget* grid() const { return grid_; }
    QPushButton* row_button() const { return row_button_; }
    QPushButton* done_button() const { return done_; }

    // A cell double-clicked (column, model row: 1 is the first data row).
    std::function<void(int column, int row)> on_double_click;
    // The button with the model row selected (0 when none is).
    std::function<void(int row)> on_row_button;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void set_widths();
    // The columns' widths that show every cell whole (the grid's widths become those).
    std::array<int, 4> content_widths() const;
    int content_width() const;

    const CfSymbolListModel& model_;
    QTableWidget* grid_;
    QPushButton* done_;
    QPushButton* row_button_;
};

class ColdFireWindows final : public ColdFireWindowSet {
public:
    ColdFireWindows(const ColdFireWindowParts& parts, WindowColors& colors, bool headless);
    ~ColdFireWindows() override;

    CodeWindow* code_window(int n) const { return code_views_.window(n); }
    CfCpuWindow* cpu_window() const { return cpu_view_.get(); }
    // The line assembler and trace windows are made when first shown (nothing before).
    AsmWindow* asm_dialog() const { return asm_view_.get(); }
    // Made when first needed (most sessions never open one), from the list as it is then.
    SymbolListDialog* symbol_dialog(CfSymbolListKind kind);
    varnok::ui::DataWindowViews& data_views() { return data_views_; }
    varnok::ui::TraceWindow* trace_window() const { return trace_view_.get(); }

    // ---- DebuggerWindows ----
    void create_windows() override;
    bool toggle_window(varnok::ui::WindowId id) override;
    std::optional<bool> window_shown(varnok::ui::WindowId id) override {
        return data_views_.window_shown(id, cpu_view_.get());
    }
    std::optional<bool> window_seen(varnok::ui::WindowId id) override {
        return data_views_.window_seen(id, cpu_view_.get());
    }
    varnok::ui::HintSettings* hint_settings() override { return &data_views_.hint_popup().hint().settings; }
    void add_desktop_windows(varnok::ui::DesktopCommands& desktop) override;
    void close_windows() override;

    // Set before a modal dialog runs (tests drive it from there).
    std::function<void(QDialog&)> on_dialog_shown;

    // ---- WindowHub ----
    // HLOADDIALOG: the load dialog in its debug-only form (ColdFire parts are programmed by
    // CTolvanCFZ), made when first needed.
    bool open_load_dialog() override;

protected:
    void cpu_window_changed() override;
    void show_asm_window() override;
    bool show_hidden_code_windows() override;
    void symbol_list_changed(CfSymbolListKind kind) override;
    void show_symbol_list_window(CfSymbolListKind kind) override;
    void show_trace_window() override;
    varnok::ui::RegisterWindowUi* register_window_ui() override { return &data_views_.register_ui(); }
    void variables_changed() override { data_views_.variables_changed(); }
    void show_variables_window() override { data_views_.show_variables_window(); }
    void show_add_variable_dialog(int type) override { data_views_.show_add_variable_dialog(type); }
    void show_examine_window(varnok::ui::ExamineModel& model) override { data_views_.show_examine_window(model); }

private:
    bool headless_;
    varnok::ui::CodeWindowViews code_views_;
    ColorRoleSet cpu_colors_;
    std::unique_ptr<CfCpuWindow> cpu_view_;
    AsmWindow& asm_view();
    varnok::ui::TraceWindow& trace_view();
    std::unique_ptr<AsmWindow> asm_view_;
    std::array<std::unique_ptr<SymbolListDialog>, 5> list_views_;
    std::unique_ptr<varnok::ui::TraceWindow> trace_view_;
    varnok::ui::DataWindowViews data_views_;
    struct LoadDialog;
    std::unique_ptr<LoadDialog> load_dialog_;
};

}  // namespace varnok::coldfire
