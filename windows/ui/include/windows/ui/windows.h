#pragma once
// The main window (tool bar and menus), the MCU status window, the breakpoint window and
// the About box: thin views over their models.
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QToolBar>
#include <functional>
#include <map>

#include "windows/main_window_model.h"
#include "windows/mcu_status_model.h"
#include "windows/ui/paced_update.h"

namespace varnok::ui {

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(MainWindowModel& model, CommandLoop& loop, QWidget* parent = nullptr);

    // The session flags changed: enable the log and macro buttons and items to match.
    void update_controls(const GuiControlState& state);
    // The run controls: enabled as the model says (disabled while a command runs).
    void update_run_controls();
    void update_hint_items();
    // The Windows menu's ticks: a shown window is ticked.
    void update_window_items();
    // A second start of the program asked for this one: restore and come to the front.
    void bring_forward();

    // The action of a button or menu tag (the first one when several share the tag).
    QAction* button_action(int tag) const;
    QAction* menu_action(int tag) const;
    QToolBar* tool_bar() const { return bar_; }
    // BETA: the source-level buttons of every main window become visible.
    static void show_source_level_buttons();

    // Called once a close was allowed (the program then ends).
    std::function<void()> on_closed;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Alt and a menu's letter typed in another window of the program (the command box, a
    // code window) open that menu here, as they do in this window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool open_menu_by_letter(const QKeyEvent& event);
    MainWindowModel& model_;
    CommandLoop& loop_;
    QToolBar* bar_;
    std::multimap<int, QAction*> buttons_;
    std::multimap<int, QAction*> items_;
};

class McuStatusWindow final : public QWidget {
    Q_OBJECT
public:
    McuStatusWindow(McuStatusModel& model, CommandLoop& loop, QWidget* parent = nullptr);
    // The texts follow the model (paced once a clock is set: the cable reports its clock
    // around every step).
    void model_changed() { update_.request(); }
    PacedUpdate& paced_update() { return update_; }
    QLabel* state_label() const { return state_value_; }
    QLabel* signals_label() const { return signals_value_; }
    QLabel* armed_label() const { return armed_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void show_model();
    McuStatusModel& model_;
    CommandLoop& loop_;
    QLabel* state_value_;
    QLabel* signals_value_;
    QLabel* armed_;
    PacedUpdate update_;
};

class BreakpointWindow final : public QWidget {
    Q_OBJECT
public:
    BreakpointWindow(BreakpointListModel& model, CommandLoop& loop, QWidget* parent = nullptr);
    void model_changed();
    QListWidget* list() const { return list_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    BreakpointListModel& model_;
    CommandLoop& loop_;
    QListWidget* list_;
};

class AboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(const ProgramIdentity& program, QWidget* parent = nullptr);
};

} // namespace varnok::ui
