/*
 * Shows the lines of the status store above a command box and a state label, and feeds typed keys
 * to the CommandLoop. Lines are not passed to the model as they arrive: line_added and
 * last_line_changed only note them, and follow_store hands them over together when the frame timer
 * fires or the window is painted. Command text travels both ways, from the user's edits to the
 * loop and from the loop back through command_box_changed, with guards that stop it from circling.
 */
#include "windows/ui/status_window.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "shell/status_view_model.h"
#include "windows/ui/code_window.h"

namespace varnok::ui {

namespace {

// The length is passed along, so the view need not end in a zero byte.
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

// ---- CommandBox ----

CommandBox::CommandBox(CommandLoop& loop, QWidget* parent) : QLineEdit(parent), loop_(loop) {
    setMaxLength(static_cast<int>(ParsedCommand::line_width));
    // textEdited reports the user's edits but not setText, so text that the loop puts into the box
    // is not sent back to it.
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { loop_.set_command_box_text(text.toLocal8Bit().toStdString()); });
}

void CommandBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        loop_.history_up();
        // The history step may have replaced the text; the cursor goes to its end with nothing
        // selected, ready for more typing.
        end(false);
        return;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        loop_.history_down();
        end(false);
        return;
    default: break;
    }
    char key = 0;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) key = kKeyEnter;
    else if (event->key() == Qt::Key_Escape) key = kKeyEscape;
    else key = typed_char(*event);
    // Zero marks a key the loop has no use for as a character; the line edit handles it.
    if (key == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The loop gets the text as it stands before Enter runs it, since changes made by setText
    // raised no textEdited.
    if (key == kKeyEnter) loop_.set_command_box_text(text().toLocal8Bit().toStdString());
    // When the loop declines the key, it takes its normal effect in the line edit.
    if (!loop_.key_press(key)) QLineEdit::keyPressEvent(event);
}

// ---- StatusWindow ----

StatusWindow::StatusWindow(CommandLoop& loop, QWidget* parent)
    : QWidget(parent, Qt::Window), loop_(loop) {
    setWindowTitle(" Status Window");
    setObjectName("Tstatus1");
    model_ = new StatusLineModel(loop.status(), this);
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setItemDelegate(new StatusRowDelegate(command_colour, response_colour, selected_text_colour, this));
    list_->setUniformItemSizes(true);
    list_->setFont(window_list_font());
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box_ = new CommandBox(loop, this);
    box_->setFont(window_list_font());
    panel_ = new QLabel("Connecting...", this);
    panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel_->setMinimumWidth(160);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(box_, 1);
    bottom->addWidget(panel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(list_, 1);
    layout->addLayout(bottom);
    resize(640, 360);
    // Under the offscreen platform the frame timer is not started; the counts then wait until
    // paintEvent collects them.
    paints_ = QGuiApplication::platformName() != QLatin1String("offscreen");
    frame_.setSingleShot(true);
    frame_.setInterval(kFrameMs);
    connect(&frame_, &QTimer::timeout, this, [this] { follow_store(); });
}

void StatusWindow::state_text_changed(std::string_view text) {
    // Shown with the next frame, like the lines.
    panel_->setText(qs(text));
}

void StatusWindow::command_box_changed(std::string_view text) {
    const QString t = qs(text);
    // setText moves the cursor to the end, so an unchanged text is left alone and the user can go
    // on editing in the middle.
    if (box_->text() != t) box_->setText(t);
}

void StatusWindow::show_status_window() {
    if (!isVisible()) show();
    if (isMinimized()) showNormal();
    box_->setFocus();
    // A leftover selection would be replaced by the next typed character.
    box_->deselect();
}

void StatusWindow::line_added(std::string_view, bool) {
    ++pending_lines_;
    schedule();
}

void StatusWindow::last_line_changed(std::string_view, bool) {
    pending_last_ = true;
    schedule();
}

void StatusWindow::schedule() {
    // A running timer is not restarted, or a steady stream of lines would push the frame back
    // again and again.
    if (paints_ && !frame_.isActive()) frame_.start();
}

void StatusWindow::follow_store() {
    // paintEvent can get here before the timer fires; stopping it saves an empty second round.
    frame_.stop();
    // Kept before the counter is cleared, for the scroll at the end. Three lines within one frame
    // make one lines_added(3) and one scroll, while a change to the last line alone leaves the
    // scroll position as it is.
    const bool added = pending_lines_ > 0;
    // The row that was last may have changed before lines came after it.
    if (pending_last_) model_->last_line_changed();
    if (added) model_->lines_added(pending_lines_);
    pending_lines_ = 0;
    pending_last_ = false;
    if (added) list_->scrollToBottom();
}

void StatusWindow::paintEvent(QPaintEvent* event) {
    // A grab of a window that was not painted (a run without a display) shows the lines too.
    if (pending_lines_ > 0 || pending_last_) follow_store();
    QWidget::paintEvent(event);
}

void StatusWindow::beep() { QApplication::beep(); }

void StatusWindow::apply_colors(const ColorRoleSet& roles) {
    auto role = [](StatusColor c) { return static_cast<std::size_t>(c); };
    // Taken from the application, because the palettes of the widgets below may already hold
    // colours from an earlier call.
    const QPalette system = QApplication::palette();
    auto colour = [&](ColorValue v) { return qt_color(v, system); };
    command_colour = colour(roles.foreground(role(StatusColor::commands)));
    response_colour = colour(roles.foreground(role(StatusColor::responses)));
    selected_text_colour = colour(roles.foreground(role(StatusColor::selected)));
    // Each widget's own palette is copied and changed, so roles not set here keep their colours.
    QPalette list = list_->palette();
    list.setColor(QPalette::Base, colour(roles.background(role(StatusColor::background))));
    list.setColor(QPalette::Highlight, colour(roles.background(role(StatusColor::selected))));
    list.setColor(QPalette::HighlightedText, selected_text_colour);
    list_->setPalette(list);
    QPalette box = box_->palette();
    box.setColor(QPalette::Text, colour(roles.foreground(role(StatusColor::command_box))));
    box.setColor(QPalette::Base, colour(roles.background(role(StatusColor::command_box))));
    box_->setPalette(box);
    QPalette panel = panel_->palette();
    panel.setColor(QPalette::WindowText, colour(roles.foreground(role(StatusColor::status_bar))));
    panel.setColor(QPalette::Window, colour(roles.background(role(StatusColor::status_bar))));
    // A label does not fill its background by default, and the Window colour would not show.
    panel_->setAutoFillBackground(true);
    panel_->setPalette(panel);
    // The row text colours are members and not part of the palette, so a change in them does not
    // cause a repaint by itself.
    list_->viewport()->update();
}

void StatusWindow::update_line_width() {
    // The fit depends on the width of the list, so it is repeated on every resize and show.
    fit_line_width(*model_, *list_);
}

void StatusWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update_line_width();
}

void StatusWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    update_line_width();
}

void StatusWindow::keyPressEvent(QKeyEvent* event) {
    // Typing anywhere in the window types into the command box.
    if (const char c = typed_char(*event)) {
        // The character goes along with the focus change, so the key that brought the user to the
        // box is not lost.
        loop_.focus_command_box(c);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace varnok::ui
