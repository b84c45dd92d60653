/*
 * Shows a page of memory as text rows and lets a cell be changed through a modal dialog. The
 * window model builds the row strings; the rows view only paints them, so a change of address,
 * size or format has to pass through refresh() before it shows. Resizing and scrolling feed the
 * model first and then rebuild the rows. A double click is turned into an address and handed to
 * the modify dialog, whose model calls back into the window to redraw the address it names.
 */
#include "programmer/common/ui/memory_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "base/status_output.h"
#include "platform/text.h"

namespace varnok::programmer::ui {

namespace {
// Model text is in the local 8-bit encoding; the explicit size means the view needs no terminating
// zero.
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
QFont fixed_font() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }
} // namespace

// ---- rows ---------------------------------------------------------------------------------------

MemoryRowsView::MemoryRowsView(MemoryWindowModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("VListbox1");
    setFont(fixed_font());
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    setFocusPolicy(Qt::StrongFocus);
}

// A fixed-pitch font lets one digit's advance stand for every column, so the model can turn pixels
// into cells.
int MemoryRowsView::char_width() const { return QFontMetrics(font()).horizontalAdvance('1'); }

// Paints the strings the model holds at this moment and computes nothing itself. Row r starts at r
// * row_height(), the same height relayout() gives the model, so clicks and drawn rows agree.
void MemoryRowsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const auto& rows = model_.rows();
    for (std::size_t r = 0; r < rows.size(); ++r)
        painter.drawText(QRect(0, static_cast<int>(r) * row_height(), width(), row_height()),
                         Qt::AlignVCenter | Qt::AlignLeft, qs(rows[r]));
}

void MemoryRowsView::mousePressEvent(QMouseEvent* event) {
    last_down_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

// The position goes out in this view's own coordinates, which is what address_of_click() is given.
void MemoryRowsView::mouseDoubleClickEvent(QMouseEvent* event) {
    last_down_ = event->position().toPoint();
    Q_EMIT double_clicked(last_down_);
}

// ---- window -------------------------------------------------------------------------------------

MemoryWindow::MemoryWindow(MemoryWindowModel& model, SessionState& state, QWidget* parent)
    : QDialog(parent), model_(model), state_(state), modify_(model, state) {
    setObjectName("TMemWin");
    setWindowTitle("Memory Window 1");
    rows_ = new MemoryRowsView(model, this);
    scroll_ = new QScrollBar(Qt::Vertical, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(rows_, 1);
    layout->addWidget(scroll_);
    dialog_ = new ModifyMemoryDialog(modify_, this);
    // The modify model knows nothing of widgets; through this callback it can have an address
    // redrawn while the dialog is still open.
    modify_.refresh_address = [this](std::uint32_t a) { refresh_address(a); };
    connect(rows_, &MemoryRowsView::double_clicked, this, [this](QPoint p) { open_modify_dialog_at(p); });
    // Moves made by the user arrive here. The sizing_ test drops any that come while relayout() is
    // still changing the model's geometry, when a scroll would work on half-updated numbers.
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
        if (sizing_) return;
        model_.scroll_to(value);
        refresh();
    });
    resize(640, 360);
}

// Gives the model the pixel size of the rows area and of one character cell, then fits the scroll
// bar to the result. It doesn't rebuild the rows; callers follow it with refresh() when the window
// is to be redrawn.
void MemoryWindow::relayout() {
    sizing_ = true;
    model_.resize(rows_->width(), rows_->height(), rows_->char_width(), rows_->row_height());
    sync_scroll_bar();
    sizing_ = false;
}

// Copies the model's position to the bar with signals blocked, or setValue() would scroll the
// model again and re-enter refresh(). The last position leaves a full page on screen: 1000 items
// with 20 visible give a range of 0 to 980, and 10 items with 20 visible give 0 to 0. The sums are
// 64-bit and capped because the bar takes an int.
void MemoryWindow::sync_scroll_bar() {
    const QSignalBlocker block(scroll_);
    const auto count = static_cast<std::int64_t>(model_.item_count());
    scroll_->setRange(0, static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(count - model_.visible_rows(), INT32_MAX))));
    scroll_->setPageStep(model_.visible_rows());
    scroll_->setValue(static_cast<int>(std::min<std::int64_t>(model_.top_index(), INT32_MAX)));
}

// Rebuild, then bar, then repaint: the paint event comes later and reads the rows built here.
// Nothing is read from the model once the session is terminating.
void MemoryWindow::refresh() {
    if (state_.terminating()) return;
    model_.build_rows();
    sync_scroll_bar();
    rows_->update();
}

// Redraws only when the address is on the page. With base 0x1000, 20 rows and 16 columns, the last
// address shown is 0x1000 + 320 - 1 = 0x113F. The end is computed in 64 bits because a page near
// the top of the 32-bit space would otherwise wrap to a small number.
void MemoryWindow::refresh_address(std::uint32_t address) {
    if (!isVisible()) return;
    const std::uint64_t last = std::uint64_t{model_.base()} + std::uint64_t(model_.visible_rows()) * model_.columns() - 1;
    if (address >= model_.base() && address <= last) refresh();
}

// Blocks until the dialog closes, since run() executes it modally. A click that hits no cell, or
// one past the end of the range, opens nothing.
void MemoryWindow::open_modify_dialog_at(QPoint position) {
    const auto click = model_.address_of_click(position.x(), position.y());
    const std::optional<std::uint32_t> hit = click.hit ? std::optional(click.address) : std::nullopt;
    if (!hit || *hit > model_.range_end()) return;
    state_.end_status_text();
    state_.write_status_text("\x01MM " + text::hex(*hit, model_.digits()));
    dialog_->run(*hit);
    // The dialog can step or jump to another address, so its final one may lie off the page. The
    // base then moves there, but only inside the model's range: with a page of 0x1000 to 0x113F,
    // finishing at 0x1140 moves it and finishing at 0x1100 doesn't.
    const std::uint32_t a = modify_.address();
    const std::uint64_t last = std::uint64_t{model_.base()} + std::uint64_t(model_.visible_rows()) * model_.columns() - 1;
    if ((a < model_.base() || a > last) && a >= model_.range_start() && a <= model_.range_end())
        model_.set_base_address(a);
    refresh();
}

void MemoryWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    relayout();
    // A resize can arrive before the window is first shown; rebuilding the rows is then left to
    // showEvent().
    if (isVisible()) refresh();
}

void MemoryWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    relayout();
    refresh();
}

void MemoryWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window; other keys do nothing here.
    if (event->key() == Qt::Key_Escape) accept();
}

void MemoryWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* base = menu.addAction("&Set Base Address");
    menu.addSeparator();
    QAction* both = menu.addAction("Show as HEX and &ASCII");
    QAction* hex = menu.addAction("Show as &HEX Only");
    both->setCheckable(true);
    hex->setCheckable(true);
    both->setChecked(model_.show_ascii());
    hex->setChecked(!model_.show_ascii());
    // A menu dismissed without a choice returns null, which matches none of the actions and ends
    // in the plain return below.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == base) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, "Window Base Address", "New Address", QLineEdit::Normal, {}, &ok);
        if (!ok) return;
        // A refusal comes back as the text to report; no value means the address was accepted.
        if (const auto refused = model_.set_address_text(text.toLocal8Bit().toStdString()))
            state_.write_status_line(*refused);
    } else if (chosen == both || chosen == hex) {
        // The display format is changed before relayout(), so the model fits its layout to the new
        // format when it gets the size again.
        model_.set_show_ascii(chosen == both);
        relayout();
        state_.write_status_line("Settings have changed. Use the SAVEDESK command to save change.");
    } else {
        return;
    }
    refresh();
}

// ---- modify-memory dialog ------------------------------------------------------------------------

ModifyMemoryDialog::ModifyMemoryDialog(ModifyMemoryModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName("Tmmwin");
    setWindowTitle("Modify Memory");
    address_ = new QLineEdit(this);
    address_->setObjectName("Edit1");
    present_ = new QLabel("XX", this);
    present_->setObjectName("Label3");
    value_ = new QLineEdit("XX", this);
    value_->setObjectName("Edit2");
    for (auto* w : std::initializer_list<QWidget*>{address_, present_, value_}) w->setFont(fixed_font());
    byte_ = new QRadioButton("Byte", this);
    word_ = new QRadioButton("Word", this);
    long_ = new QRadioButton("Long", this);
    byte_->setChecked(true);
    long_->setEnabled(false);  // byte and word access only
    back_ = new QPushButton("<<", this);
    forward_ = new QPushButton(">>", this);
    equals_ = new QPushButton("=", this);
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("BitBtn1");
    for (auto* b : {back_, forward_, equals_}) b->setAutoDefault(false);
    ok_->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Address", this), 0, 0);
    grid->addWidget(address_, 0, 1);
    grid->addWidget(new QLabel("Present Value", this), 1, 0);
    grid->addWidget(present_, 1, 1);
    grid->addWidget(new QLabel("New Value", this), 2, 0);
    grid->addWidget(value_, 2, 1);
    auto* sizes = new QHBoxLayout;
    for (auto* r : {byte_, word_, long_}) sizes->addWidget(r);
    grid->addLayout(sizes, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    for (auto* b : {back_, forward_, equals_, ok_}) buttons->addWidget(b);
    grid->addLayout(buttons, 4, 0, 1, 2);

    // Read at each click, so the handlers get what the field holds then and not what it held when
    // they were connected.
    auto text = [this] { return value_->text().toLocal8Bit().toStdString(); };
    connect(equals_, &QPushButton::clicked, this, [this, text] { after(model_.equals(text())); });
    connect(back_, &QPushButton::clicked, this, [this, text] { after(model_.back(text())); });
    connect(forward_, &QPushButton::clicked, this, [this, text] { after(model_.forward(text())); });
    // A refused value keeps the dialog open and puts the present value back in the field. The
    // other results end run(), as rejected for close and as accepted otherwise.
    connect(ok_, &QPushButton::clicked, this, [this, text] {
        const auto r = model_.apply(text());
        if (r == ModifyMemoryModel::Apply::refused) {
            show_value();
            return;
        }
        if (r == ModifyMemoryModel::Apply::close) reject();
        else accept();
    });
    for (auto* r : {byte_, word_}) {
        // Switching size toggles two buttons, one off and one on; acting only on the one going on
        // sets the size once.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (!on) return;
            model_.set_size(word_->isChecked() ? ModifyMemoryModel::Size::word : ModifyMemoryModel::Size::byte);
            show_value();
        });
    }
    // editingFinished also comes when the field merely loses focus. The modified flag is set by
    // typing and cleared by show_value(), so an untouched address isn't parsed again.
    connect(address_, &QLineEdit::editingFinished, this, [this] {
        if (address_->isModified()) model_.address_typed(address_->text().toLocal8Bit().toStdString());
        show_value();
    });
}

// The model must have the address before show_value() reads its text, value and length. The dialog
// is reused, so this also replaces what the previous run left in the fields.
int ModifyMemoryDialog::run(std::uint32_t address) {
    model_.show(address);
    show_value();
    return exec();
}

// Brings each field in line with the model and discards what was typed. The length limit is set
// before the text because QLineEdit cuts text to the limit in force. Selecting the whole value
// lets the next key replace it.
void ModifyMemoryDialog::show_value() {
    address_->setText(qs(model_.address_text()));
    address_->setModified(false);
    present_->setText(qs(model_.present()));
    value_->setMaxLength(static_cast<int>(model_.value_length()));
    value_->setText(qs(model_.present()));
    value_->setReadOnly(!model_.editable());
    value_->setFocus();
    value_->selectAll();
}

// Common end of the =, << and >> buttons. Unlike OK, they leave the dialog open unless the model
// asks to close, and the fields then show the address the model is at.
void ModifyMemoryDialog::after(ModifyMemoryModel::Apply result) {
    if (result == ModifyMemoryModel::Apply::close) {
        reject();
        return;
    }
    show_value();
}

// Runs however the dialog goes away, so the model is told on each path and not just after OK.
void ModifyMemoryDialog::hideEvent(QHideEvent* event) {
    model_.hide();
    QDialog::hideEvent(event);
}

} // namespace varnok::programmer::ui
