/*
 * Puts Qt widgets around the models for memory display, memory modification, the stack list and
 * the register window. User input goes from a widget to its model, and the widget then redraws its
 * text, scroll range and selection from what the model reports. The memory and stack windows must
 * hand the model font metrics and a client size, because the model works out its rows from them.
 * The register dialog is different in that it borrows a model only while run is active, and
 * QtRegisterWindowUi creates that dialog on first use and supplies its value picker.
 */
#include "windows/ui/memory_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/text_room.h"
#include "windows/ui/code_window.h"
#include "windows/ui/status_window.h"

namespace varnok::ui {

namespace {
// The length is passed explicitly, so the view needs no terminating null.
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

// These captions are also the keys that choose_menu compares against, so the menu text and the
// action it triggers change together.
constexpr const char* kSetBase = "&Set Base Address";
constexpr const char* kShowBoth = "Show as HEX and &ASCII";
constexpr const char* kHexOnly = "Show as &HEX Only";
constexpr const char* kHelp = "&Help...";
}  // namespace

// ---- MemoryWindow ----

MemoryWindow::MemoryWindow(MemoryWindows& windows, int number, ColorRoleSet& colors, QWidget* parent)
    : QWidget(parent), windows_(windows), model_(windows.window(number)), colors_(colors),
      list_(new VirtualRowView(this)) {
    setObjectName(QStringLiteral("TMemWin%1").arg(number));
    setWindowTitle(qs(model_.caption()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    list_->setFont(window_list_font());
    const WindowMetrics metrics = measure_metrics(list_->font());
    model_.set_metrics(metrics);
    list_->set_row_height(metrics.row_height);
    // The width is counted in characters: with digits() at 8 it is 8 + 64 + 8 = 80 characters. The
    // height is eight rows plus 4 pixels.
    resize(metrics.char_width * (model_.digits() + 4 * 16 + 8), metrics.row_height * 8 + 4);

    list_->paint_row = [this](QPainter& p, std::int64_t row, const QRect& rect) { paint_row(p, row, rect); };
    // While the session is busy a scroll request is dropped and the model keeps its top row.
    list_->top_requested = [this](std::int64_t top) {
        if (!is_busy()) model_.scroll_to(top);
    };
    list_->mouse_pressed = [this](QMouseEvent* e, std::optional<std::int64_t>) { last_down_ = e->position().toPoint(); };
    list_->double_clicked = [this](QMouseEvent* e, std::optional<std::int64_t>) {
        last_down_ = e->position().toPoint();
        if (!is_busy()) windows_.double_click(model_.number(), last_down_.x(), last_down_.y());
    };
    list_->mouse_moved = [this](QMouseEvent* e, std::optional<std::int64_t>) {
        const QPoint p = e->position().toPoint();
        // The tooltip is touched only when its text differs, so moving within one item does not
        // set it again.
        const QString hint = qs(model_.hint_text(p.x(), p.y(), label_of));
        if (list_->viewport()->toolTip() != hint) list_->viewport()->setToolTip(hint);
    };
    list_->context_menu = [this](const QPoint& global, std::optional<std::int64_t>) { show_menu(global); };
    list_->key_pressed = [this](QKeyEvent* e) {
        // A key that yields a character goes to the command box and is reported as handled; other
        // keys return false.
        if (const char c = typed_char(*e)) {
            windows_.focus_command_box(c);
            return true;
        }
        return false;
    };
    // The model learns the new size even while busy, but rows are rebuilt only when the session is
    // idle and the model is visible. The scroll state is refreshed in either case.
    list_->resized = [this](const QSize& size) {
        model_.set_client_size(size.width(), size.height());
        if (!is_busy() && model_.visible()) model_.build_rows();
        model_changed();
    };
    colors_.on_changed = [this] { list_->repaint_rows(); };
    model_.on_changed = [this] { model_changed(); };
    // The size has to reach the model first, because model_changed takes the visible row count
    // from it.
    sync_client_size();
    model_changed();
}

// Before the window is shown the viewport has no dependable size, so one is estimated from the
// outer window less both frame edges and the scroll bar. A width of 400 with a frame of 1 and a
// bar of 17 gives 400 - 2 - 17 = 381. The result is clamped at zero for very small windows.
void MemoryWindow::sync_client_size() {
    QSize size = list_->viewport()->size();
    if (!isVisible() || size.isEmpty()) {
        const int frame = list_->frameWidth();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_->verticalScrollBar());
        size = QSize(std::max(0, width() - 2 * frame - bar), std::max(0, height() - 2 * frame));
    }
    model_.set_client_size(size.width(), size.height());
}

int MemoryWindow::fitting_rows() const { return list_->visible_rows(); }

// Copies the caption, row count, visible rows and top row from the model to the widgets. It runs
// through on_changed and after each resize, so the model stays the single source of the scroll
// position.
void MemoryWindow::model_changed() {
    setWindowTitle(qs(model_.caption()));
    RowScroll scroll;
    scroll.set_row_count(model_.item_count());
    scroll.set_visible_rows(model_.visible_rows());
    scroll.set_top_row(model_.top_index());
    list_->sync_scroll(scroll);
}

void MemoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The model is marked visible and given its size before its rows are built. When the session
    // is busy the build is left out.
    model_.set_visible(true);
    sync_client_size();
    if (!is_busy()) model_.build_rows();
}

void MemoryWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.set_visible(false);
}

void MemoryWindow::paint_row(QPainter& p, std::int64_t row, const QRect& rect) {
    const QPalette& pal = list_->viewport()->palette();
    p.fillRect(rect, qt_color(colors_.background(0), pal));
    p.setPen(qt_color(colors_.foreground(0), pal));
    p.setFont(list_->font());
    // The view passes an absolute row, while row_text counts from the top of the window: row 105
    // with top index 100 asks for text 5.
    list_->draw_row_text(p, rect, qs(model_.row_text(static_cast<int>(row - model_.top_index()))));
}

void MemoryWindow::choose_menu(const QString& caption) {
    if (caption == kSetBase) {
        model_.set_base_from_input(evaluate ? evaluate : [](std::string_view) { return std::optional<std::int64_t>(); });
    } else if (caption == kShowBoth) {
        model_.set_show_ascii(true);
    } else if (caption == kHexOnly) {
        model_.set_show_ascii(false);
    } else if (caption == kHelp) {
        windows_.help("Memory_Window");
    }
}

void MemoryWindow::show_menu(const QPoint& global) {
    QMenu menu(this);
    // An empty caption marks a separator.
    for (const char* caption : {kSetBase, "", kShowBoth, kHexOnly, "", kHelp}) {
        if (!*caption) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromLatin1(caption));
        // Every item is greyed out while the session is busy, so the menu still opens but nothing
        // can be chosen.
        a->setEnabled(!is_busy());
        if (caption == kShowBoth || caption == kHexOnly) {
            a->setCheckable(true);
            // Exactly one of the two display items is ticked. With show_ascii false, the HEX item
            // compares false == false and is checked, while the other compares true == false and
            // is not.
            a->setChecked((caption == kShowBoth) == model_.show_ascii());
        }
        const QString c = QString::fromLatin1(caption);
        connect(a, &QAction::triggered, this, [this, c] { choose_menu(c); });
    }
    menu.exec(global);
}

// ---- ModifyMemoryDialog ----

ModifyMemoryDialog::ModifyMemoryDialog(ModifyMemoryModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("Tmmwin"));
    setWindowTitle(QStringLiteral("Modify Memory"));
    auto* grid = new QGridLayout(this);
    address_ = new QLineEdit(this);
    present_ = new QLabel(this);
    value_ = new QLineEdit(this);
    grid->addWidget(new QLabel(QStringLiteral("Address"), this), 0, 0);
    grid->addWidget(address_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Present Value :"), this), 1, 0);
    grid->addWidget(present_, 1, 1);
    auto* sizes = new QGroupBox(this);
    auto* size_row = new QHBoxLayout(sizes);
    const char* names[] = {"Byte", "Word", "Long"};
    for (int i = 0; i < 3; ++i) {
        sizes_[i] = new QRadioButton(QString::fromLatin1(names[i]), sizes);
        size_row->addWidget(sizes_[i]);
        // The shift turns the button index 0, 1, 2 into sizes of 1, 2 and 4 bytes.
        const int bytes = 1 << i;
        // Qt emits clicked for user action but not for setChecked, so load can set the button
        // without coming back here.
        connect(sizes_[i], &QRadioButton::clicked, this, [this, bytes] {
            if (!isVisible()) return;
            model_.set_size(bytes);
            load();
        });
    }
    sizes_[0]->setChecked(true);
    grid->addWidget(sizes, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("New Value"), this), 3, 0);
    grid->addWidget(value_, 3, 1);
    auto* buttons = new QHBoxLayout;
    back_ = new QPushButton(QStringLiteral("<<"), this);
    forward_ = new QPushButton(QStringLiteral(">>"), this);
    stay_ = new QPushButton(QStringLiteral("="), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter in the dialog steps forward, which lets a run of values be typed one after another.
    forward_->setDefault(true);
    for (QPushButton* b : {back_, forward_, stay_, ok_, cancel_}) buttons->addWidget(b);
    grid->addLayout(buttons, 4, 0, 1, 2);
    connect(back_, &QPushButton::clicked, this, [this] { act([this] { model_.step_back(); }); });
    connect(forward_, &QPushButton::clicked, this, [this] { act([this] { model_.step_forward(); }); });
    connect(stay_, &QPushButton::clicked, this, [this] { act([this] { model_.stay(); }); });
    // The typed text must reach the model before ok() judges it. If ok() returns false the dialog
    // stays open with the fields as typed.
    connect(ok_, &QPushButton::clicked, this, [this] {
        model_.new_value = value_->text().toStdString();
        if (model_.ok()) accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(address_, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also fires when the field merely loses focus. The modified flag filters
        // out that case, and load clears it after each refresh.
        if (!address_->isModified()) return;
        model_.address_edited(address_->text().toStdString());
        load();
    });
    load();
}

// A size other than 1 or 2 selects the third button.
QRadioButton* ModifyMemoryDialog::size_button(int bytes) const { return sizes_[bytes == 1 ? 0 : (bytes == 2 ? 1 : 2)]; }

// Finds a button by its exact visible text and returns null when none matches.
QPushButton* ModifyMemoryDialog::button(const QString& caption) const {
    for (QPushButton* b : {back_, forward_, stay_, ok_, cancel_})
        if (b->text() == caption) return b;
    return nullptr;
}

// Shared path for the three step buttons: the typed value goes into the model, the action runs,
// and the fields are reloaded. If the action leaves the model cancelled, the dialog is rejected
// and no reload takes place.
void ModifyMemoryDialog::act(const std::function<void()>& action) {
    model_.new_value = value_->text().toStdString();
    action();
    if (model_.cancelled()) {
        reject();
        return;
    }
    load();
}

// Refreshes every field from the model, including the size button and the length limit that goes
// with the current size. It ends with the value field focused and selected, so the next keystroke
// replaces the old text.
void ModifyMemoryDialog::load() {
    address_->setMaxLength(8);
    address_->setText(qs(model_.address_text()));
    address_->setModified(false);
    present_->setText(qs(model_.present_value()));
    value_->setMaxLength(model_.max_length());
    value_->setText(qs(model_.new_value));
    value_->setReadOnly(model_.new_value_read_only());
    value_->setFocus();
    value_->selectAll();
    size_button(model_.size())->setChecked(true);
}

// ---- StackListWindow ----

StackListWindow::StackListWindow(StackListModel& model, ColorRoleSet& colors, QWidget* parent)
    : QWidget(parent), model_(model), colors_(colors), list_(new VirtualRowView(this)) {
    setObjectName(QStringLiteral("Tstackbrevikwin"));
    setWindowTitle(qs(model.caption()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    list_->setFont(window_list_font());
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const WindowMetrics metrics = measure_metrics(list_->font());
    model_.set_metrics(metrics);
    list_->set_row_height(metrics.row_height);
    resize(metrics.char_width * 14, metrics.row_height * 8 + 2);
    list_->paint_row = [this](QPainter& p, std::int64_t row, const QRect& rect) {
        const QPalette& pal = list_->viewport()->palette();
        p.fillRect(rect, qt_color(colors_.background(0), pal));
        p.setPen(qt_color(colors_.foreground(0), pal));
        p.setFont(list_->font());
        // The row is used without a top offset because this list does not scroll, unlike the
        // memory window.
        list_->draw_row_text(p, rect, qs(model_.row_text(static_cast<int>(row))));
    };
    // A typed character counts as handled even when no on_key callback is set.
    list_->key_pressed = [this](QKeyEvent* e) {
        const char c = typed_char(*e);
        if (c && on_key) on_key(c);
        return c != 0;
    };
    list_->resized = [this](const QSize& size) {
        model_.set_client_size(size.width(), size.height());
        RowScroll scroll;
        // Row count and visible rows are set to the same number, so there is nothing to scroll, in
        // keeping with the hidden scroll bar.
        scroll.set_row_count(model_.visible_rows());
        scroll.set_visible_rows(model_.visible_rows());
        list_->sync_scroll(scroll);
        // The model is refreshed only while the window is on screen; a resize of a hidden window
        // just records the size.
        if (isVisible()) rows_changed(model_.refresh());
    };
    colors_.on_changed = [this] { list_->repaint_rows(); };
}

// The row numbers serve only to tell whether anything changed, since one changed row repaints the
// list as a whole.
void StackListWindow::rows_changed(const std::vector<int>& rows) {
    if (!rows.empty()) list_->repaint_rows();
}

void StackListWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.set_visible(true);
}

void StackListWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.set_visible(false);
}

// ---- RegisterWindowDialog ----

RegisterWindowDialog::RegisterWindowDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TRegisterWindow"));
    setWindowTitle(qs(kRegisterWindowCaption));
    auto* layout = new QVBoxLayout(this);
    for (const auto& text : register_window_help_texts()) layout->addWidget(new QLabel(qs(text), this));
    auto* header = new QLabel(qs(kRegisterListHeader).replace(QLatin1Char('\t'), QStringLiteral("    ")), this);
    layout->addWidget(header);
    list_ = new QListWidget(this);
    list_->setFont(window_list_font());
    // The filter sees key presses before the list does, which lets the dialog give the arrow keys
    // its own meaning.
    list_->installEventFilter(this);
    layout->addWidget(list_);
    auto* groups = new QHBoxLayout;
    auto* rw = new QGroupBox(QStringLiteral("R/W"), this);
    auto* rw_layout = new QVBoxLayout(rw);
    access_ = new QLabel(rw);
    rw_layout->addWidget(access_);
    auto* value = new QGroupBox(QStringLiteral("Register Value"), this);
    auto* value_layout = new QVBoxLayout(value);
    value_ = new QLabel(value);
    value_->setFont(window_list_font());
    value_layout->addWidget(value_);
    groups->addWidget(rw);
    groups->addWidget(value);
    layout->addLayout(groups);
    description_ = new QLabel(this);
    layout->addWidget(description_);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Clearing the list reports row -1, which must not be passed on to the model.
        if (!model_ || row < 0) return;
        model_->select_row(row);
        update_texts();
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        if (!model_) return;
        // A double click does the same as the Right key.
        model_->step(+1);
        update_texts();
    });
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QListWidget::customContextMenuRequested, this, [this] { show_values(); });
}

// Brings the list, labels and selection colours in line with the model, and does nothing when no
// model is attached.
void RegisterWindowDialog::update_texts() {
    if (!model_) return;
    const auto rows = model_->rows();
    // Fields count from 1 and list rows from 0, so field 3 is row 2.
    const int current = model_->current_field() - 1;
    // The items are rebuilt only when their number differs. Otherwise the text is replaced in
    // place, which keeps the current row and scroll position.
    if (list_->count() != static_cast<int>(rows.size())) {
        list_->clear();
        for (const auto& r : rows) list_->addItem(qs(r).replace(QLatin1Char('\t'), QStringLiteral("  ")));
    } else {
        for (int i = 0; i < list_->count(); ++i)
            list_->item(i)->setText(qs(rows[static_cast<std::size_t>(i)]).replace(QLatin1Char('\t'), QStringLiteral("  ")));
    }
    if (list_->currentRow() != current) {
        // Without the blocker, moving the row here would fire currentRowChanged, select the row in
        // the model again and re-enter this method.
        const QSignalBlocker block(list_);
        list_->setCurrentRow(current);
    }
    access_->setText(qs(model_->access_text()));
    value_->setText(qs(model_->value_text()));
    description_->setText(qs(model_->description()));
    // The selection's colours tell the access: navy read/write, grey read only, green write only.
    const char access = model_->current_access();
    const QString background = access == 'B' ? QStringLiteral("navy")
                               : access == 'R' ? QStringLiteral("grey")
                               : access == 'W' ? QStringLiteral("green")
                                               : QStringLiteral("white");
    const QString text = access == 'B' || access == 'R' || access == 'W' ? QStringLiteral("white") : QStringLiteral("navy");
    list_->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: %1; color: %2; }").arg(background, text));
}

// Needs both a model and a picker. A cancelled pick leaves the value alone and skips the refresh.
void RegisterWindowDialog::show_values() {
    if (!model_ || !pick_value) return;
    const auto choices = model_->value_choices();
    if (const auto chosen = pick_value(choices)) {
        model_->choose_value(*chosen);
        update_texts();
    }
}

void RegisterWindowDialog::key(int qt_key, const QString& text) {
    if (!model_) return;
    switch (qt_key) {
    // Converts from a field number to a row number. From field 3, Up selects row 1, which is field
    // 2; from field 1 the clamp keeps row 0.
    case Qt::Key_Up: model_->select_row(std::max(0, model_->current_field() - 2)); break;
    // The current field number is already the next row's index: field 3 passes row 3, which is
    // field 4.
    case Qt::Key_Down: model_->select_row(model_->current_field()); break;
    case Qt::Key_Left: model_->step(-1); break;
    case Qt::Key_Right: model_->step(+1); break;
    // Space and Escape return early because show_values refreshes the dialog itself and reject
    // closes it.
    case Qt::Key_Space: show_values(); return;
    case Qt::Key_Escape: reject(); return;
    default:
        if (text.size() == 1 && text[0].isDigit()) model_->digit(text[0].digitValue());
        else return;
    }
    update_texts();
}

bool RegisterWindowDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        key(k->key(), k->text());
        // Every key press on the list is consumed, even one that key() ignores, so the list's
        // built-in navigation does not run.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Attaches the model, fills the dialog and blocks in exec until it closes. The model is borrowed
// and must outlive this call; afterwards the pointer is cleared, and the handlers that check it do
// nothing.
void RegisterWindowDialog::run(RegisterWindowModel& model) {
    model_ = &model;
    // Emptying the list drops rows left from an earlier model.
    list_->clear();
    update_texts();
    // The block's field rows show whole.
    fit_list_to_rows(*list_);
    // Only grows the dialog to its minimum hint; a larger size is kept.
    resize(size().expandedTo(minimumSizeHint()));
    // A test drives the window from on_shown instead of the modal loop.
    if (on_shown) on_shown(*this);
    else exec();
    model_ = nullptr;
}

// ---- QtRegisterWindowUi ----

QtRegisterWindowUi::QtRegisterWindowUi(LoopWindowActions& actions, QWidget* parent, bool headless)
    : actions_(actions), parent_(parent), headless_(headless) {}

// Builds the dialog on first use and returns the same one afterwards, with its value picker wired
// to the window actions.
RegisterWindowDialog& QtRegisterWindowUi::dialog() {
    if (!dialog_) {
        dialog_ = std::make_unique<RegisterWindowDialog>(parent_);
        dialog_->pick_value = [this](const RegisterWindowModel::ValueChoices& c) {
            return actions_.pick(c.caption, c.entries);
        };
    }
    return *dialog_;
}

cpu::PickAnswer QtRegisterWindowUi::pick_file(const std::vector<cpu::RegisterFileEntry>& entries) {
    std::vector<std::string> rows;
    for (const auto& e : entries) rows.push_back(e.title);
    const auto chosen = actions_.pick(cpu::kChooseRegisterBlockCaption, rows);
    // A cancelled pick is returned as true with no index, a choice as false with its index.
    if (!chosen) return {true, std::nullopt};
    return {false, chosen};
}

std::optional<std::size_t> QtRegisterWindowUi::pick_register(const std::string& caption,
                                                             const std::vector<std::string>& rows) {
    return actions_.pick(caption, rows);
}

void QtRegisterWindowUi::run_window(RegisterWindowModel& model) {
    // The dialog is reused, so a result left by an earlier run is overwritten before this one
    // starts.
    dialog().setResult(QDialog::Accepted);
    dialog().run(model);
}

// A set callback answers first, then headless mode answers no, and only after that is the user
// asked. Closing the box by any means other than the Yes button also counts as no.
bool QtRegisterWindowUi::ask_write_back() {
    if (answer_write_back) return answer_write_back();
    if (headless_) return false;
    QMessageBox box(QMessageBox::Question, qs(kWriteBackCaption), qs(kWriteBackQuestion), QMessageBox::NoButton, parent_);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

void QtRegisterWindowUi::error_box(const std::string& text) {
    // The callback and the status line get the text in headless mode too; only the message box is
    // left out.
    if (on_error_box) on_error_box(text);
    actions_.status_line(text);
    if (headless_) return;
    QMessageBox::critical(parent_, QStringLiteral("Error"), qs(text));
}

void QtRegisterWindowUi::raise_window() {
    // A window never made is not on the screen to raise.
    if (!dialog_) return;
    dialog_->raise();
    dialog_->activateWindow();
}

}  // namespace varnok::ui
