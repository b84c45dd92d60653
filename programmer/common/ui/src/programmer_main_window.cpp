/*
 * Builds the main window from tables of controls: tool buttons and menu items carry a numeric tag,
 * and a click passes only that tag to the model, which decides what it means. Child windows live
 * in a central MDI area. The window's owner plugs in callbacks for the delayed start, the periodic
 * busy step, typed keys and the closed notice, and an unset callback is skipped. Closing needs the
 * model's consent.
 */
#include "programmer/common/ui/programmer_main_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QToolBar>

#include "shell/ui/status_list.h"

namespace varnok::programmer::ui {

namespace {
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

ProgrammerMainWindow::ProgrammerMainWindow(ProgrammerMainWindowModel& model, std::string caption, QWidget* parent)
    : QMainWindow(parent), model_(model) {
    setObjectName("TMainWin1");
    setWindowTitle(qs(caption));

    auto* bar = addToolBar("Panel1");
    bar->setObjectName("Panel1");
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const MainControl& c : programmer_tool_buttons()) {
        auto* b = new QToolButton(bar);
        b->setObjectName(qs(c.name));
        b->setText(qs(c.label));
        b->setToolTip(qs(c.text));
        b->setProperty("tag", c.tag);
        const int tag = c.tag;
        connect(b, &QToolButton::clicked, this, [this, tag] { model_.button_clicked(tag); });
        // The toolbar wraps the button in an action, and Qt shows or hides the button through that
        // action, not through the button itself. It is kept as a property so that
        // set_trim_button_visible() can find it later.
        QAction* a = bar->addWidget(b);
        a->setVisible(c.visible);
        b->setProperty("toolbar_action", QVariant::fromValue(static_cast<QObject*>(a)));
        buttons_.push_back(b);
    }
    for (const MainMenu& m : programmer_menus()) {
        QMenu* menu = menuBar()->addMenu(qs(m.title));
        for (const MainControl& c : m.items) {
            // Tag 0 marks a separator in the table; it gets no entry in actions_, so menu_action()
            // can't return one.
            if (c.tag == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(qs(c.text));
            a->setObjectName(qs(c.name));
            a->setProperty("tag", c.tag);
            a->setVisible(c.visible);
            if (!c.shortcut.empty()) a->setShortcut(QKeySequence(qs(c.shortcut)));
            const int tag = c.tag;
            connect(a, &QAction::triggered, this, [this, tag] { model_.menu_clicked(tag); });
            // A hidden item's shortcut still works (Exit2's Ctrl+X).
            if (!c.visible && !c.shortcut.empty()) addAction(a);
            actions_.push_back(a);
        }
    }

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName("Workspace");
    setCentralWidget(mdi_);
    resize(1020, 720);

    start_timer_.setSingleShot(true);
    start_timer_.setInterval(100);
    // A single shot, 100 ms after arm_start(), so the start function runs from the event loop and
    // not inside the caller.
    connect(&start_timer_, &QTimer::timeout, this, [this] {
        if (start_) start_();
    });
    // Ticks every 200 ms from construction on; busy_step is looked up at each tick and may be set
    // at a later time.
    busy_timer_.setInterval(200);
    connect(&busy_timer_, &QTimer::timeout, this, [this] {
        if (busy_step) busy_step();
    });
    busy_timer_.start();
}

// The frame gets its name from the child's, with "Frame" added, and follows later title changes.
// Name and title the child before adding it, as the name is copied just once.
QMdiSubWindow* ProgrammerMainWindow::add_child(QWidget* child) {
    QMdiSubWindow* frame = mdi_->addSubWindow(child);
    frame->setObjectName(child->objectName() + "Frame");
    frame->setWindowTitle(child->windowTitle());
    connect(child, &QWidget::windowTitleChanged, frame, &QWidget::setWindowTitle);
    return frame;
}

// Gives the first button with the tag, or null when there is none, so callers test the result.
QToolButton* ProgrammerMainWindow::button(int tag) const {
    for (auto* b : buttons_)
        if (b->property("tag").toInt() == tag) return b;
    return nullptr;
}

QAction* ProgrammerMainWindow::menu_action(int tag) const {
    for (auto* a : actions_)
        if (a->property("tag").toInt() == tag) return a;
    return nullptr;
}

// One command may sit behind several controls, so both tables are walked in full. Buttons are
// found by tag and menu actions by object name, the two keys the constructor gave them from the
// same tables.
void ProgrammerMainWindow::set_command_enabled(int command, bool enabled) {
    for (const MainControl& c : programmer_tool_buttons())
        if (c.action == MainAction::command && c.command == command)
            if (auto* b = button(c.tag)) b->setEnabled(enabled);
    for (const MainMenu& m : programmer_menus())
        for (const MainControl& c : m.items)
            if (c.action == MainAction::command && c.command == command)
                for (auto* a : actions_)
                    if (a->objectName() == qs(c.name)) a->setEnabled(enabled);
}

void ProgrammerMainWindow::set_trim_button_visible(bool visible) {
    if (auto* b = button(31))
        if (auto* a = qobject_cast<QAction*>(b->property("toolbar_action").value<QObject*>())) a->setVisible(visible);
}

void ProgrammerMainWindow::set_trim_item_visible(bool visible) {
    if (auto* a = menu_action(37)) a->setVisible(visible);
}

// Calling it again before the timer fires replaces the function and restarts the 100 ms wait.
void ProgrammerMainWindow::arm_start(std::function<void()> start) {
    start_ = std::move(start);
    start_timer_.start();
}

// The model is asked until it agrees once; closing_confirmed then lets later close events through
// without asking again. A refusal ignores the event, which keeps the window open.
void ProgrammerMainWindow::closeEvent(QCloseEvent* event) {
    if (closing_confirmed || model_.close_requested()) {
        closing_confirmed = true;
        event->accept();
        if (closed) closed();
        return;
    }
    event->ignore();
}

// Escape is mapped to character 27 by hand before the general key translation. Keys that give no
// character, or that come while no receiver is set, go on to Qt's own handling.
void ProgrammerMainWindow::keyPressEvent(QKeyEvent* event) {
    const char c = event->key() == Qt::Key_Escape ? char(27) : varnok::ui::typed_char(*event);
    if (c != 0 && forward_key) {
        forward_key(c);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

} // namespace varnok::programmer::ui
