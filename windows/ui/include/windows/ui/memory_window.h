#pragma once
// The Qt views of the memory windows (TMemWin), the modify-memory dialog (Tmmwin), the stack
// list window (Tstackbrevikwin) and the register window (TRegisterWindow): thin views over
// the models, which hold the state and format every text.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "windows/color_roles.h"
#include "windows/memory_windows.h"
#include "windows/register_window_model.h"
#include "windows/ui/row_view.h"
#include "windows/window_actions.h"

namespace varnok::ui {

class MemoryWindow final : public QWidget {
    Q_OBJECT
public:
    MemoryWindow(MemoryWindows& windows, int number, ColorRoleSet& colors, QWidget* parent = nullptr);
    MemoryWindowModel& model() { return model_; }
    VirtualRowView* list() const { return list_; }
    // The model changed: caption, scroll position, rows.
    void model_changed();
    void sync_client_size();
    // Rows that fit the list's client area (SNAPSHOT).
    int fitting_rows() const;
    // The evaluator of "&Set Base Address" and the label lookup of the hover hint.
    std::function<std::optional<std::int64_t>(std::string_view)> evaluate;
    std::function<std::string(std::uint32_t)> label_of;
    std::function<bool()> busy;
    // A menu item by caption ("&Set Base Address", "Show as HEX and &ASCII", ...).
    void choose_menu(const QString& caption);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paint_row(QPainter& painter, std::int64_t row, const QRect& rect);
    void show_menu(const QPoint& global);
    bool is_busy() const { return busy && busy(); }

    MemoryWindows& windows_;
    MemoryWindowModel& model_;
    ColorRoleSet& colors_;
    VirtualRowView* list_;
    QPoint last_down_;
};

class ModifyMemoryDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ModifyMemoryDialog(ModifyMemoryModel& model, QWidget* parent = nullptr);
    // Fills the controls from the model (on show and after every button).
    void load();
    QLineEdit* address_edit() const { return address_; }
    QLineEdit* value_edit() const { return value_; }
    QLabel* present_label() const { return present_; }
    QRadioButton* size_button(int bytes) const;
    QPushButton* button(const QString& caption) const;

private:
    void act(const std::function<void()>& action);

    ModifyMemoryModel& model_;
    QLineEdit* address_;
    QLabel* present_;
    QLineEdit* value_;
    QRadioButton* sizes_[3];
    QPushButton* back_;
    QPushButton* forward_;
    QPushButton* stay_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

class StackListWindow final : public QWidget {
    Q_OBJECT
public:
    StackListWindow(StackListModel& model, ColorRoleSet& colors, QWidget* parent = nullptr);
    VirtualRowView* list() const { return list_; }
    void rows_changed(const std::vector<int>& rows);
    std::function<void(char)> on_key;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    StackListModel& model_;
    ColorRoleSet& colors_;
    VirtualRowView* list_;
};

// The register window: help texts, the field list, the access and the register value.
class RegisterWindowDialog final : public QDialog {
    Q_OBJECT
public:
    explicit RegisterWindowDialog(QWidget* parent = nullptr);
    // Runs modally over the model until Escape or close.
    void run(RegisterWindowModel& model);
    QListWidget* list() const { return list_; }
    QLabel* value_label() const { return value_; }
    QLabel* access_label() const { return access_; }
    // Set before the window runs (tests drive it from there).
    std::function<void(RegisterWindowDialog&)> on_shown;
    // The value list of the space bar and the right button; nothing when cancelled.
    std::function<std::optional<std::size_t>(const RegisterWindowModel::ValueChoices&)> pick_value;
    // Handles one key as the window's loop does.
    void key(int qt_key, const QString& text = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_texts();
    void show_values();

    RegisterWindowModel* model_ = nullptr;
    QListWidget* list_;
    QLabel* access_;
    QLabel* value_;
    QLabel* description_;
};

// The R command's screen side over Qt dialogs (pick lists, the window, the question).
class QtRegisterWindowUi final : public RegisterWindowUi {
public:
    QtRegisterWindowUi(LoopWindowActions& actions, QWidget* parent, bool headless);
    // Made when first asked for: most sessions never open the register window.
    RegisterWindowDialog& dialog();
    bool dialog_made() const { return dialog_ != nullptr; }
    cpu::PickAnswer pick_file(const std::vector<cpu::RegisterFileEntry>& entries) override;
    std::optional<std::size_t> pick_register(const std::string& caption, const std::vector<std::string>& rows) override;
    void run_window(RegisterWindowModel& model) override;
    bool ask_write_back() override;
    void error_box(const std::string& text) override;
    void raise_window() override;
    // Answers the tests (or a program without a screen) give instead of the boxes.
    std::function<bool()> answer_write_back;
    std::function<void(const std::string&)> on_error_box;

private:
    LoopWindowActions& actions_;
    QWidget* parent_;
    bool headless_;
    std::unique_ptr<RegisterWindowDialog> dialog_;
};

}  // namespace varnok::ui
