/*
 * Shows the status output as a list of lines with a state panel below it, and takes in the keys
 * typed there. New and changed lines arrive through the sink callbacks, which tell the model and
 * keep the newest line in view. Keys come from the list's event filter, from the widget itself or
 * from other windows, and meet in key_typed. There they are noted in the session state, and go on
 * to forward_key when no command is running.
 */
#include "programmer/common/ui/status_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "programmer/common/window_models.h"
#include "shell/status_view_model.h"

namespace varnok::programmer::ui {

namespace {
// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

ProgrammerStatusWindow::ProgrammerStatusWindow(StatusOutput& status, QWidget* parent)
    : QWidget(parent), status_(status) {
    setWindowTitle(" Status Window");
    setObjectName("Tstatus1");
    model_ = new varnok::ui::StatusLineModel(status, this);
    list_ = new QListView(this);
    list_->setObjectName("Listbox1");
    list_->setModel(model_);
    list_->setItemDelegate(
        new varnok::ui::StatusRowDelegate(command_colour, response_colour, selected_text_colour, this));
    // Lets the view measure one row and use that height for the rest, which keeps a long list
    // quick.
    list_->setUniformItemSizes(true);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setBold(true);
    list_->setFont(font);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list usually has the focus and would use letters for its own search, so key presses are
    // caught before it sees them.
    list_->installEventFilter(this);
    panel_ = new QLabel("Ready", this);
    panel_->setObjectName("Panel2");
    panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QPalette p = panel_->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    panel_->setPalette(p);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(list_, 1);
    layout->addWidget(panel_);
    resize(620, 320);
}

// Also brings back the dark blue text after set_panel has used another colour.
void ProgrammerStatusWindow::set_status_state(std::string_view text) {
    set_panel(status_state_text(text), QColor(0, 0, 128));
}

void ProgrammerStatusWindow::set_panel(std::string_view text, const QColor& colour) {
    panel_->setText(qs(text));
    QPalette p = panel_->palette();
    p.setColor(QPalette::WindowText, colour);
    panel_->setPalette(p);
    // repaint draws at once, where update would wait for the event loop, which a running command
    // may be holding up.
    panel_->repaint();
}

// The model has to announce the new row before the list can scroll to it. The text passed in is
// not used here, as the model was built on the status output.
void ProgrammerStatusWindow::line_added(std::string_view, bool) {
    model_->line_added();
    list_->scrollToBottom();
}

void ProgrammerStatusWindow::last_line_changed(std::string_view, bool) { model_->last_line_changed(); }

void ProgrammerStatusWindow::beep() {
    ++beeps_;
    QApplication::beep();
}

// Called on show as well as on resize, so the lines are fitted to the list's width before the
// first resize by the user.
void ProgrammerStatusWindow::update_line_width() {
    varnok::ui::fit_line_width(*model_, *list_);
}

void ProgrammerStatusWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update_line_width();
}

void ProgrammerStatusWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    update_line_width();
}

// False means the key has no character and was not used, so the caller lets Qt deal with it.
bool ProgrammerStatusWindow::handle_key(QKeyEvent* event) {
    const char c = event->key() == Qt::Key_Escape ? char(27) : varnok::ui::typed_char(*event);
    if (c == 0) return false;
    key_typed(c);
    return true;
}

// last_key is recorded in every case, but key_waiting is raised just for Esc during a command. An
// "a" typed in that time changes last_key and goes no further.
void ProgrammerStatusWindow::key_typed(char c) {
    SessionState& state = status_.state();
    state.last_key = c;
    if (command_running && command_running()) {
        // Only Esc stops a running command; other keys are only remembered.
        if (c == 27) state.key_waiting = true;
        return;
    }
    if (forward_key) forward_key(c);
}

void ProgrammerStatusWindow::keyPressEvent(QKeyEvent* event) {
    if (!handle_key(event)) QWidget::keyPressEvent(event);
}

// Returning false hands the key on to the list, and true takes it away from the list.
bool ProgrammerStatusWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The arrows and page keys still move through the list.
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_PageUp ||
            key->key() == Qt::Key_PageDown || key->key() == Qt::Key_Home || key->key() == Qt::Key_End)
            return false;
        return handle_key(key);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace varnok::programmer::ui
