#pragma once
// The Qt views of the variables window (TVarWatch1), its add-variable (TVarAdd1) and
// modify-variable (TVarMod1) dialogs, the examine window (Texamine_variable_form) and the
// hover-hint popup (Tpophint1): thin views over the models, which keep the state and texts.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <functional>

#include "windows/color_roles.h"
#include "windows/hover_hint.h"
#include "windows/ui/row_view.h"
#include "windows/variables_window_model.h"

class QButtonGroup;
class QCheckBox;

namespace varnok::ui {

class VariablesWindow final : public QWidget {
    Q_OBJECT
public:
    VariablesWindow(VariablesWindowModel& model, ColorRoleSet& colors, QWidget* parent = nullptr);
    VirtualRowView* list() const { return list_; }
    QPushButton* button(const QString& caption) const;
    QComboBox* combo() const { return combo_; }
    void model_changed();
    // A popup menu item by caption ("&Add Variable", "&Modify Variable", ...).
    void choose_menu(const QString& caption);

    // What the window's controls ask of the program.
    std::function<void(std::string_view)> execute_command;  // "var", "_tr", "guimap"
    std::function<void(int type)> add_dialog;
    std::function<void(int row)> modify;
    std::function<void()> examine;
    std::function<void(char)> on_key;
    std::function<void(int item)> symbol_list;  // the drop-down list's item
    // update_variable_list_controls: asked when the window shows and after each change.
    std::function<SymbolSource()> symbol_source;
    void update_list_controls();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paint_row(QPainter& painter, std::int64_t row, const QRect& rect);
    void activate(int row);
    void show_menu(const QPoint& global);

    VariablesWindowModel& model_;
    ColorRoleSet& colors_;
    VirtualRowView* list_;
    QComboBox* combo_;
    std::vector<QPushButton*> buttons_;
};

class AddVariableDialog final : public QDialog {
    Q_OBJECT
public:
    explicit AddVariableDialog(QWidget* parent = nullptr);
    void preset(int type);
    QLineEdit* edit() const { return edit_; }
    int type() const;
    void set_type(int type);
    int base() const;
    bool real_time() const;
    QCheckBox* real_time_box() const { return real_time_; }

private:
    QLineEdit* edit_;
    QButtonGroup* types_;
    QButtonGroup* bases_;
    QCheckBox* real_time_;
};

class ModifyVariableDialog final : public QDialog {
    Q_OBJECT
public:
    ModifyVariableDialog(ModifyVariableModel& model, ModifyVariableForm form, QWidget* parent = nullptr);
    QCheckBox* modify_display_box() const { return modify_display_; }
    QCheckBox* modify_value_box() const { return modify_value_; }
    QLineEdit* value_edit() const { return value_; }
    QLineEdit* length_edit() const { return length_; }
    void set_type(int type);
    void set_base(int base);
    QPushButton* ok_button() const { return ok_; }
    // The last refusal (also shown in an error box unless `quiet_errors`).
    const std::string& last_error() const { return last_error_; }
    bool quiet_errors = false;
    // Delete pressed: the row goes.
    std::function<void()> on_delete;

private:
    void sync();
    void apply();

    ModifyVariableModel& model_;
    ModifyVariableForm form_;
    QCheckBox* modify_display_;
    QButtonGroup* types_;
    QLineEdit* length_;
    QButtonGroup* bases_;
    QCheckBox* real_time_;
    QCheckBox* modify_value_;
    QLineEdit* value_;
    QPushButton* ok_;
    std::string last_error_;
};

class ExamineDialog final : public QDialog {
    Q_OBJECT
public:
    ExamineDialog(const ExamineModel& model, QWidget* parent = nullptr);
    QTreeWidget* tree() const { return tree_; }
    QPushButton* add_button() const { return add_; }
    // "&Add to Variables Window" and a double click: the selected node's record.
    std::function<void(const WatchVariable&)> add_variable;

private:
    void add_selected();
    const ExamineModel& model_;
    QTreeWidget* tree_;
    QPushButton* add_;
};

// The borderless popup and the two timers of the hover hints.
class HintPopup final : public QWidget, public HintDisplay {
    Q_OBJECT
public:
    explicit HintPopup(SessionState& state);
    HoverHint& hint() { return hint_; }
    // A window and its caption target register for hints under an id.
    int add_window(QWidget* window);
    QWidget* hovered() const;
    QLabel* label() const { return label_; }
    QTimer* delay_timer() { return &timer1_; }
    QTimer* refresh_timer() { return &timer2_; }
    std::function<void(const std::string&)> status_panel;
    // A key typed while the popup has the focus goes on to the command box.
    std::function<void(char)> on_key;

    // ---- HintDisplay ----
    void start_delay_timer(int ms) override { timer1_.start(ms); }
    void stop_delay_timer() override { timer1_.stop(); }
    void start_refresh_timer(int ms) override { timer2_.start(ms); }
    void stop_refresh_timer() override { timer2_.stop(); }
    void show_popup(const HintRect& where, const std::string& text) override;
    void hide_popup() override { hide(); }
    HintPoint text_size(const std::string& text) override;
    HintPoint screen_size() override;
    void set_status_panel(const std::string& text) override {
        if (status_panel) status_panel(text);
    }
    std::string caption(int window) override;
    void set_caption(int window, const std::string& text) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    HoverHint hint_;
    QLabel* label_;
    QTimer timer1_;
    QTimer timer2_;
    std::vector<QWidget*> windows_;
};

}  // namespace varnok::ui
