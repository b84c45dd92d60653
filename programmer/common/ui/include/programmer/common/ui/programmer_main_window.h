#pragma once
// The windowed programmers' main window: the tool bar and menus of ProgrammerMainWindowModel
// (each button and item carries its tag and its command), the child windows (pick list,
// configuration, status) in its workspace, the start-up timer that runs the first command and
// the busy indicator's timer.
#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <map>

#include "programmer/common/main_window_model.h"

namespace varnok::programmer::ui {

class ProgrammerMainWindow final : public QMainWindow {
    Q_OBJECT
public:
    ProgrammerMainWindow(ProgrammerMainWindowModel& model, std::string caption, QWidget* parent = nullptr);

    // A child window in the workspace; its frame keeps the child's title.
    QMdiSubWindow* add_child(QWidget* child);
    QMdiArea* workspace() const { return mdi_; }

    // The controls of command n follow its active flag; PT's menu item its listed flag.
    void set_command_enabled(int command, bool enabled);
    void set_trim_button_visible(bool visible);
    void set_trim_item_visible(bool visible);

    QToolButton* button(int tag) const;
    QAction* menu_action(int tag) const;
    const std::vector<QToolButton*>& buttons() const { return buttons_; }
    const std::vector<QAction*>& menu_actions() const { return actions_; }

    // Arms the one-shot start-up timer (100 ms): its tick runs `start`.
    void arm_start(std::function<void()> start);
    // Every 200 ms.
    std::function<void()> busy_step;
    // Keys typed in the main window (FormKeyPress).
    std::function<void(char)> forward_key;
    // Set once the program has agreed to end (the close is then not asked again).
    bool closing_confirmed = false;
    // The window accepted its close: the program ends.
    std::function<void()> closed;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ProgrammerMainWindowModel& model_;
    QMdiArea* mdi_;
    std::vector<QToolButton*> buttons_;
    std::vector<QAction*> actions_;
    QTimer start_timer_;
    QTimer busy_timer_;
    std::function<void()> start_;
};

} // namespace varnok::programmer::ui
