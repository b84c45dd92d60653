/*
 * Puts an Abort/Quit button and a result label above an MDI area that holds the status window, and
 * turns timer ticks, clicks and closing into calls of the hooks it was given. The window runs no
 * script itself: arm_script_start starts a one-shot timer whose timeout calls the start hook from
 * the event loop. When the script ends, show_result paints the outcome in the label and in the
 * status panel. The button's text doubles as state, since a click on Quit ends the program while a
 * click on Abort asks the script to stop.
 */
#include "programmer/common/ui/script_main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "shell/ui/status_list.h"

namespace varnok::programmer::ui {

// ResultColor::none, like a value outside the enum, leaves the switch and gives black.
QColor result_colour(ResultColor color) {
    switch (color) {
    case ResultColor::dark_red: return QColor(128, 0, 0);
    case ResultColor::dark_blue: return QColor(0, 0, 128);
    case ResultColor::none: break;
    }
    return QColor(0, 0, 0);
}

ScriptMainWindow::ScriptMainWindow(StatusOutput& status, std::string caption, ScriptWindowHooks hooks,
                                   QWidget* parent)
    : QMainWindow(parent), hooks_(std::move(hooks)) {
    setObjectName("TMainWin1");
    setWindowTitle(QString::fromStdString(caption));

    auto* central = new QWidget(this);
    auto* panel = new QWidget(central);
    panel->setObjectName("Panel2");
    button_ = new QPushButton("Abort", panel);
    button_->setObjectName("CtolvanCancelBtn");
    result_ = new QLabel(panel);
    result_->setObjectName("ResultLabel");
    auto* top = new QHBoxLayout(panel);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(button_);
    top->addWidget(result_, 1);

    mdi_ = new QMdiArea(central);
    status_ = new ProgrammerStatusWindow(status);
    status_frame_ = mdi_->addSubWindow(status_);
    status_frame_->setWindowTitle(status_->windowTitle());
    status_frame_->resize(620, 320);
    status_frame_->show();

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(mdi_, 1);
    setCentralWidget(central);
    resize(660, 420);

    connect(button_, &QPushButton::clicked, this, [this] { button_clicked(); });
    start_timer_.setSingleShot(true);
    // The wait lets the window show itself before the script holds the thread; where nothing
    // is ever shown (the offscreen platform) there is nothing to wait for.
    start_timer_.setInterval(QGuiApplication::platformName() == QLatin1String("offscreen") ? 0 : 100);
    connect(&start_timer_, &QTimer::timeout, this, [this] {
        if (hooks_.start_script) hooks_.start_script();
    });
    // Unlike the start timer this one repeats, five times a second, and it runs from construction
    // on, so the hook can be called before a script has started.
    busy_timer_.setInterval(200);
    connect(&busy_timer_, &QTimer::timeout, this, [this] {
        if (hooks_.busy_step) hooks_.busy_step();
    });
    busy_timer_.start();
}

void ScriptMainWindow::arm_script_start() { start_timer_.start(); }

void ScriptMainWindow::show_result(const ScriptEnd& end) {
    result_->setText(QString::fromStdString(end.result_text()));
    QPalette p = result_->palette();
    p.setColor(QPalette::WindowText, result_colour(end.result_color()));
    result_->setPalette(p);
    status_->set_panel(end.result_text(), result_colour(end.result_color()));
    if (end.quit_button()) button_->setText("Quit");
    button_->setDefault(true);
    button_->setFocus();
}

// The first click during a run aborts and relabels the button. A second click finds the text Quit
// and ends the program, even if the script has not come to its end yet.
void ScriptMainWindow::button_clicked() {
    const bool over = hooks_.finished && hooks_.finished();
    if (over || button_->text() == "Quit") {
        if (hooks_.quit) hooks_.quit();
        return;
    }
    button_->setText("Quit");
    if (hooks_.abort) hooks_.abort();
}

// The event is ignored on both paths, so Qt does not close the window by itself; the quit hook
// decides how the program ends. closing_ turns away a second close request that arrives while the
// hooks of the first one are still at work.
void ScriptMainWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->ignore();
        return;
    }
    closing_ = true;
    event->ignore();
    // Closing ends the process with the stored code, as Quit does; a running script is
    // stopped first (the Abort path), so it ends with its own cancel code.
    if (!(hooks_.finished && hooks_.finished()) && hooks_.abort) hooks_.abort();
    if (hooks_.quit) hooks_.quit();
    closing_ = false;
}

// A zero from typed_char means the key has no character, and such a key gets the normal Qt
// handling.
void ScriptMainWindow::keyPressEvent(QKeyEvent* event) {
    const char c = event->key() == Qt::Key_Escape ? char(27) : varnok::ui::typed_char(*event);
    if (c != 0) {
        status_->key_typed(c);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

} // namespace varnok::programmer::ui
