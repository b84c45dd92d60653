/*
 * Draws a list of status lines with a command entry line and a small text panel below it. The
 * lines stay in the status store; the list model keeps only a row count and reads the text on
 * demand. Notices of new or changed lines are merely counted, and a single-shot timer or a paint
 * then passes them to the model in one batch. Typed keys go to the command loop, and the entry box
 * is rewritten when a different text is reported back.
 */
#include "session/ui/status_window.h"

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

#include "session/ui/code_window.h"
#include "session/ui/status_view_model.h"

namespace varnok::ui {

namespace {

// The length is passed along, so the view needs no terminating zero. The bytes are in the local
// 8-bit encoding, which the toLocal8Bit calls in this file reverse.
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

// ---- StatusRowDelegate ----

StatusRowDelegate::StatusRowDelegate(const QColor& command, const QColor& response, const QColor& selected_text,
                                     QObject* parent)
    : QStyledItemDelegate(parent), command_(command), response_(response), selected_text_(selected_text) {}

// Works from the unpadded text under Qt::UserRole, because split_row has to see the line as
// stored. The lead and the command are drawn separately so that each can have its own colour; on a
// selected row both take selected_text_.
void StatusRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    // The selected line in the "Dialog Selected" background (by default the list's own).
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    const std::string text = index.data(Qt::UserRole).toString().toLocal8Bit().toStdString();
    const RowSegments row = split_row(text);
    painter->setFont(option.font);
    const QColor text_colour = selected ? selected_text_ : response_;
    const QRect r = option.rect.adjusted(1, 0, 0, 0);
    if (row.lead_visible && !row.lead.empty()) {
        painter->setPen(text_colour);
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, qs(row.lead));
    }
    if (row.has_command) {
        painter->setPen(selected ? selected_text_ : command_);
        // Places the command by character column, so the font must have a fixed pitch: column 10
        // at a pitch of 7 starts 70 pixels right of the lead.
        const int x = static_cast<int>(row.command_column) * char_pitch(option.font);
        painter->drawText(r.adjusted(x, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, qs(row.command));
    }
    painter->restore();
}

QSize StatusRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The same height for every row, whatever the font, as setUniformItemSizes on the list
    // expects.
    s.setHeight(16);
    return s;
}

// ---- StatusLineModel ----

StatusLineModel::StatusLineModel(StatusOutput& status, QObject* parent)
    : QAbstractListModel(parent), status_(status), rows_(static_cast<int>(status.lines().size())) {}

// Answers from rows_ and not from the store, which may already hold lines the view has not been
// told about. A valid parent has no children because the list is flat.
int StatusLineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant StatusLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    const auto& lines = status_.lines();
    const auto n = static_cast<std::size_t>(index.row());
    if (role == Qt::DisplayRole) return qs(padded_row(lines, n, line_width_));
    // The store can be shorter than rows_ until lines_added has run, so the row is checked against
    // the store as well.
    if (role == Qt::UserRole) return n < lines.size() ? qs(lines[n]) : QString();
    return {};
}

void StatusLineModel::line_added() { lines_added(1); }

// Brings rows_ in line with a store that has already taken in the new lines and perhaps discarded
// old ones. With 100 rows, 5 added and still 100 lines in the store, dropped is 5: rows 0 to 4 go,
// rows_ falls to 95, and rows 95 to 99 are inserted. With 250 added, dropped is limited to the 100
// rows known here, so the whole list is replaced.
void StatusLineModel::lines_added(int added) {
    if (added <= 0) return;
    const int total = static_cast<int>(status_.lines().size());
    // The store dropped its oldest lines to make room for the new ones.
    const int dropped = std::min(rows_, std::max(0, rows_ + added - total));
    if (dropped > 0) {
        beginRemoveRows({}, 0, dropped - 1);
        // The count has to change between the begin and end calls, since views ask for rowCount
        // again once the end call is made.
        rows_ -= dropped;
        endRemoveRows();
    }
    if (total > rows_) {
        beginInsertRows({}, rows_, total - 1);
        rows_ = total;
        endInsertRows();
    }
}

void StatusLineModel::last_line_changed() {
    if (rows_ == 0) return;
    const QModelIndex last = index(rows_ - 1);
    Q_EMIT dataChanged(last, last);
}

// The width goes into the padded display text of each row, so a new one makes them all stale.
// Resizes that leave the character count alone stop at the first test.
void StatusLineModel::set_line_width(std::size_t width) {
    if (width == line_width_) return;
    line_width_ = width;
    if (rows_ > 0) Q_EMIT dataChanged(index(0), index(rows_ - 1));
}

// ---- CommandBox ----

CommandBox::CommandBox(CommandLoop& loop, QWidget* parent) : QLineEdit(parent), loop_(loop) {
    setMaxLength(static_cast<int>(ParsedCommand::line_width));
    // textEdited fires for the user's edits but not for setText, so a text written by
    // command_box_changed is not echoed back to the loop.
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { loop_.set_command_box_text(text.toLocal8Bit().toStdString()); });
}

// The history keys go straight to the loop. Enter, Escape and typed characters are offered to it
// first, and the line edit gets whatever is left, such as the cursor keys.
void CommandBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        loop_.history_up();
        // Puts the cursor behind the recalled text without selecting it.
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
    // Zero means the key gave no character for the loop, so normal editing applies.
    if (key == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Hands over the text as shown before Enter is processed, including any that came from setText
    // and so never raised textEdited.
    if (key == kKeyEnter) loop_.set_command_box_text(text().toLocal8Bit().toStdString());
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
    // On the offscreen platform the frame timer is never started; lines pile up as counts until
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
    // Setting even an equal text would move the cursor to the end and drop the selection and undo
    // history.
    if (box_->text() != t) box_->setText(t);
}

void StatusWindow::show_status_window() {
    if (!isVisible()) show();
    if (isMinimized()) showNormal();
    box_->setFocus();
    box_->deselect();
}

// Only the count matters here; the text is read from the store when the row is drawn.
void StatusWindow::line_added(std::string_view, bool) {
    ++pending_lines_;
    schedule();
}

void StatusWindow::last_line_changed(std::string_view, bool) {
    pending_last_ = true;
    schedule();
}

void StatusWindow::schedule() {
    // A running timer is left alone. Restarting it for each line would put off the frame for as
    // long as lines kept arriving.
    if (paints_ && !frame_.isActive()) frame_.start();
}

// Reached from the timer or from paintEvent, so the timer is stopped first to spare a second pass.
// The changed row is reported before the new ones because last_line_changed goes by rows_, which
// still means the old last row at that point. Only added lines scroll the list; a changed last
// line leaves the position alone.
void StatusWindow::follow_store() {
    frame_.stop();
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
    const QPalette system = QApplication::palette();
    auto colour = [&](ColorValue v) { return qt_color(v, system); };
    command_colour = colour(roles.foreground(role(StatusColor::commands)));
    response_colour = colour(roles.foreground(role(StatusColor::responses)));
    selected_text_colour = colour(roles.foreground(role(StatusColor::selected)));
    QPalette list = list_->palette();
    // The delegate fills its rows from Base and Highlight of this palette, so both backgrounds are
    // set here and not in the delegate.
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
    // A label does not paint its Window colour by itself without this.
    panel_->setAutoFillBackground(true);
    panel_->setPalette(panel);
    // The command and response colours are not part of the palette, so a change to them alone
    // needs an explicit repaint.
    list_->viewport()->update();
}

void StatusWindow::update_line_width() {
    // Measured on the viewport, which leaves out the frame and the vertical scroll bar.
    model_->set_line_width(row_character_count(list_->viewport()->width(), char_pitch(list_->font()), 1));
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
        // The character goes through the loop and not directly into box_. Keys for which
        // typed_char gives 0 fall through to QWidget.
        loop_.focus_command_box(c);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- helpers ----

void apply_layout(QWidget& window, const WindowLayout& layout) {
    // A layout without a usable size moves the window and keeps its present size.
    if (layout.width > 0 && layout.height > 0)
        window.setGeometry(layout.left, layout.top, layout.width, layout.height);
    else
        window.move(layout.left, layout.top);
    // Only a change of state is applied: a sub-window of an MDI area told to be "normal"
    // while it is normal already goes back to its (never set) former size.
    const Qt::WindowStates wanted = layout.state == 1 ? Qt::WindowMinimized
                                    : layout.state == 2 ? Qt::WindowMaximized
                                                        : Qt::WindowNoState;
    // The mask removes WindowActive; otherwise an active window in its normal state would never
    // compare equal to WindowNoState.
    constexpr Qt::WindowStates kSizeStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if ((window.windowState() & kSizeStates) != wanted) window.setWindowState(wanted);
    window.setVisible(layout.visible);
}

// The counterpart of apply_layout, with the same state numbers: 1 minimized, 2 maximized, 0 for
// anything else, full screen included.
WindowLayout capture_layout(const QWidget& window) {
    WindowLayout l;
    const QRect g = window.geometry();
    l.left = g.left();
    l.top = g.top();
    l.width = g.width();
    l.height = g.height();
    l.state = window.isMinimized() ? 1 : window.isMaximized() ? 2 : 0;
    l.visible = window.isVisible();
    return l;
}

// Gives the first character of the key's text if it is 32 or above or a backspace (8), otherwise
// 0. Enter (13) and Escape (27) therefore give 0, which is why CommandBox tests for them by key
// code.
char typed_char(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) return 0;
    const char c = text.at(0).toLatin1();
    return c >= 32 || c == 8 ? c : 0;
}

} // namespace varnok::ui
