#pragma once
// The script programmers' main window: the status window as its child, a top panel with the
// Abort button (it becomes Quit when the script is over and the window stays) and the
// script's result, a one-shot timer that starts the script and the busy indicator's timer.
// What the buttons and timers do is the program's: this window only shows and forwards.
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "programmer/common/script_end.h"
#include "programmer/common/ui/status_window.h"

namespace varnok::programmer::ui {

struct ScriptWindowHooks {
    std::function<void()> start_script;  // the start timer's one tick
    std::function<void()> busy_step;     // every 200 ms
    std::function<void()> abort;         // Abort while the script runs
    std::function<void()> quit;          // Quit, or the window closed, once it is over
    std::function<bool()> finished;      // whether the button reads Quit
};

class ScriptMainWindow final : public QMainWindow {
    Q_OBJECT
public:
    ScriptMainWindow(StatusOutput& status, std::string caption, ScriptWindowHooks hooks, QWidget* parent = nullptr);

    ProgrammerStatusWindow& status_window() { return *status_; }
    QMdiSubWindow* status_frame() const { return status_frame_; }
    QPushButton* button() const { return button_; }
    QLabel* result_label() const { return result_; }

    // Arms the one-shot start timer (100 ms).
    void arm_script_start();
    // Shows the script's end: the result in its colour; the button reads Quit.
    void show_result(const ScriptEnd& end);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void button_clicked();

    ScriptWindowHooks hooks_;
    QMdiArea* mdi_;
    ProgrammerStatusWindow* status_;
    QMdiSubWindow* status_frame_;
    QPushButton* button_;
    QLabel* result_;
    QTimer start_timer_;
    QTimer busy_timer_;
    bool closing_ = false;
};

QColor result_colour(ResultColor color);

} // namespace varnok::programmer::ui
