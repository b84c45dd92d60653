/*
 * Shows watched variables and offers the dialogs to add, modify and examine them, along with a
 * popup for hints. The window draws straight from its VariablesWindowModel and turns clicks, keys
 * and menu choices into model calls or into callbacks that its owner sets; model_changed then
 * brings rows, scroll bar and symbol controls up to date. The dialogs collect input and leave its
 * meaning to their models or callers. The popup supplies geometry, captions and timers, while its
 * hint_ member decides what to show.
 */
#include "windows/ui/variables_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "base/kstring.h"
#include "windows/ui/code_window.h"
#include "windows/ui/status_window.h"

namespace varnok::ui {

namespace {
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

// These texts are also the keys that choose_menu compares, so a caller must pass them with the
// ampersand.
constexpr const char* kAdd = "&Add Variable";
constexpr const char* kModify = "&Modify Variable";
constexpr const char* kDelete = "&Delete Variable";
constexpr const char* kExamine = "&Examine Variable";
constexpr const char* kClearAll = "&Clear All";
constexpr const char* kHelp = "&Help...";

// The position here is both the button id and the base number that the dialogs give back, so the
// order matters.
const char* kBases[] = {"Hexadecimal", "Decimal", "Octal", "Binary"};

// Gives each button its index as id, so a checked id can be used as the type or base number.
// Buttons fill the grid column by column: 5 items in 2 columns make (5 + 1) / 2 = 3 rows, and item
// 3 lands in row 0 of column 1. An empty list gives 0 rows, but then the loop with its division
// does not run.
QButtonGroup* radio_group(QWidget* parent, QGroupBox* box, const std::vector<QString>& items, int columns) {
    auto* group = new QButtonGroup(parent);
    auto* grid = new QGridLayout(box);
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        auto* b = new QRadioButton(items[static_cast<std::size_t>(i)], box);
        group->addButton(b, i);
        grid->addWidget(b, i % rows, i / rows);
    }
    return group;
}

std::vector<QString> type_items(bool modify) {
    std::vector<QString> items;
    for (const auto& t : display_type_texts()) items.push_back(qs(t));
    // The changed caption points to the length field, which the modify dialog has and the add
    // dialog lacks.
    if (modify) items[kString] = QStringLiteral("String (Length)");
    return items;
}

}  // namespace

// ---- VariablesWindow ----

VariablesWindow::VariablesWindow(VariablesWindowModel& model, ColorRoleSet& colors, QWidget* parent)
    : QWidget(parent), model_(model), colors_(colors), list_(new VirtualRowView(this)) {
    setObjectName(QStringLiteral("TVarWatch1"));
    setWindowTitle(qs(kVariablesCaption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    // The order is fixed by use: the connections below and update_list_controls address the
    // buttons by index, with 2 as the symbol list.
    for (const char* caption : {"Add Variable", "Add Register", "List Variables"}) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        buttons_.push_back(b);
        top->addWidget(b);
    }
    connect(buttons_[0], &QPushButton::clicked, this, [this] { if (execute_command) execute_command("var"); });
    connect(buttons_[1], &QPushButton::clicked, this, [this] { if (execute_command) execute_command("_tr"); });
    connect(buttons_[2], &QPushButton::clicked, this, [this] { if (execute_command) execute_command("guimap"); });
    combo_ = new QComboBox(this);
    for (const char* item : {"List All Variables", "List Globals", "List Locals", "List Register Variables", "List Functions"})
        combo_->addItem(QString::fromLatin1(item));
    // activated reports a user's choice and not setCurrentIndex, so going back to the first item
    // afterwards does not request another list. The focus returns to the rows so that their keys
    // work again.
    connect(combo_, &QComboBox::activated, this, [this](int item) {
        if (isVisible() && symbol_list) symbol_list(item);
        combo_->setCurrentIndex(0);
        list_->setFocus();
    });
    top->addWidget(combo_);
    layout->addLayout(top);
    layout->addWidget(list_);
    list_->setFont(window_list_font());
    // Measured from the font that paint_row draws with; after a font change the height must be set
    // again.
    list_->set_row_height(measure_metrics(list_->font()).row_height);
    resize(420, 200);
    list_->paint_row = [this](QPainter& p, std::int64_t row, const QRect& rect) { paint_row(p, row, rect); };
    // A click below the last row leaves the selection as it is.
    list_->mouse_pressed = [this](QMouseEvent*, std::optional<std::int64_t> row) {
        if (row) model_.select(static_cast<int>(*row));
        list_->viewport()->update();
    };
    list_->double_clicked = [this](QMouseEvent*, std::optional<std::int64_t> row) {
        // A double click on empty space is passed on as row -1, and the model decides what it
        // means.
        activate(row ? static_cast<int>(*row) : -1);
    };
    list_->context_menu = [this](const QPoint& global, std::optional<std::int64_t> row) {
        // The row under the pointer is selected first, because the menu's state and its actions
        // refer to the selection.
        if (row) model_.select(static_cast<int>(*row));
        show_menu(global);
    };
    list_->key_pressed = [this](QKeyEvent* e) {
        // Keys with an action of their own are tested before typed_char, so they do not reach
        // on_key as characters.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Insert) {
            if (add_dialog) add_dialog(kDefault);
            return true;
        }
        if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
            model_.key_delete();
            return true;
        }
        if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
            // Up on row 0 gives max(0, -1) = 0, so the selection does not leave the list at the
            // top.
            model_.select(std::max(0, model_.selected() + (e->key() == Qt::Key_Up ? -1 : 1)));
            list_->viewport()->update();
            return true;
        }
        if (const char c = typed_char(*e)) {
            if (on_key) on_key(c);
            return true;
        }
        return false;
    };
    // paint_row looks the colours up anew for every row, so a repaint is enough to show a change.
    colors_.on_changed = [this] { list_->viewport()->update(); };
    model_changed();
}

// Compares the full caption, and an unknown one gives a null pointer. The combo box is not
// searched.
QPushButton* VariablesWindow::button(const QString& caption) const {
    for (QPushButton* b : buttons_)
        if (b->text() == caption) return b;
    return nullptr;
}

void VariablesWindow::update_list_controls() {
    // Without a symbol_source callback the controls take the state for no symbols, which makes the
    // call from the constructor possible before the owner has set anything.
    const SymbolListControls c = symbol_list_controls(symbol_source ? symbol_source() : SymbolSource::none);
    buttons_[2]->setVisible(c.button_visible);
    buttons_[2]->setEnabled(c.button_enabled);
    combo_->setVisible(c.combo_visible);
    combo_->setEnabled(c.combo_visible);
}

// To be called after any change to the entries. It builds a fresh scroll state from the current
// entry count and the old top row, so the view stays where it was when entries are added or
// removed further down.
void VariablesWindow::model_changed() {
    update_list_controls();
    RowScroll scroll;
    scroll.set_row_count(static_cast<std::int64_t>(model_.entries().size()));
    scroll.set_visible_rows(list_->visible_rows());
    scroll.set_top_row(list_->scroll().top_row());
    list_->sync_scroll(scroll);
    // sync_scroll may put its repaint off to the next frame; this one does not wait, and it also
    // covers a changed text with an unchanged row count.
    list_->viewport()->update();
}

void VariablesWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag is set before the refresh, so the model already counts as visible while rows and
    // controls are rebuilt.
    model_.visible = true;
    model_changed();
}

void VariablesWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.visible = false;
}

// Draws one entry, whose text may begin with a marker byte below 10 that is not for display; the
// value 5 marks a pointer. The foreground follows a fixed precedence: selected, then pointer, then
// real-time, then plain. A row beyond the entries is drawn as an empty one.
void VariablesWindow::paint_row(QPainter& p, std::int64_t row, const QRect& rect) {
    const QPalette& pal = list_->viewport()->palette();
    const auto& entries = model_.entries();
    std::string text = row < static_cast<std::int64_t>(entries.size()) ? entries[static_cast<std::size_t>(row)].text : "";
    const bool pointer = !text.empty() && text.front() == '\x05';
    // The cast matters: where char is signed, a letter above 127 would be negative, count as less
    // than 10 and be cut off.
    if (!text.empty() && static_cast<unsigned char>(text.front()) < 10) text.erase(0, 1);
    // Roles: 0 variable, 1 real-time, 2 background, 3 pointer, 4 selected.
    QColor background = qt_color(colors_.background(2), pal);
    QColor foreground = qt_color(colors_.foreground(0), pal);
    if (row == model_.selected()) {
        background = qt_color(colors_.background(4), pal);
        foreground = qt_color(colors_.foreground(4), pal);
    } else if (pointer) {
        foreground = qt_color(colors_.foreground(3), pal);
    } else if (row < static_cast<std::int64_t>(entries.size()) - 1 && entries[static_cast<std::size_t>(row)].variable.real_time) {
        foreground = qt_color(colors_.foreground(1), pal);
    }
    p.fillRect(rect, background);
    p.setPen(foreground);
    p.setFont(list_->font());
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, qs(text));
}

void VariablesWindow::activate(int row) {
    // Selected first, since examine is called without a row and has to go by the selection.
    model_.select(row);
    switch (model_.double_click(row)) {
    case VariableAction::add_dialog:
        if (add_dialog) add_dialog(kDefault);
        break;
    case VariableAction::examine:
        if (examine) examine();
        break;
    case VariableAction::modify:
        if (modify) modify(row);
        break;
    case VariableAction::none: break;
    }
    // Runs when the callback has returned, so whatever a dialog changed in the model by then is
    // shown.
    model_changed();
}

void VariablesWindow::choose_menu(const QString& caption) {
    if (caption == kAdd) {
        if (add_dialog) add_dialog(kDefault);
    } else if (caption == kModify) {
        if (modify) modify(model_.selected());
    } else if (caption == kDelete) {
        model_.delete_selected();
    } else if (caption == kExamine) {
        if (examine) examine();
    } else if (caption == kClearAll) {
        model_.clear();
    }
    // Covers deletion and clearing as well, which change the model without telling the list.
    model_changed();
}

void VariablesWindow::show_menu(const QPoint& global) {
    // Read once before the menu is built, so the entries stay as they are while it is open.
    const VariableMenuState s = model_.menu_state();
    QMenu menu(this);
    // A null caption stands for a separator line.
    const std::pair<const char*, bool> items[] = {{kAdd, s.add},       {kModify, s.modify}, {kDelete, s.remove},
                                                  {kExamine, s.examine}, {kClearAll, true}, {nullptr, true},
                                                  {kHelp, true}};
    for (const auto& [caption, enabled] : items) {
        if (!caption) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromLatin1(caption));
        a->setEnabled(enabled);
        const QString c = QString::fromLatin1(caption);
        // The lambda keeps its own copy of the caption, which choose_menu then compares with the
        // constants.
        connect(a, &QAction::triggered, this, [this, c] { choose_menu(c); });
    }
    // exec blocks until the menu closes; the menu is a local object and its actions go with it on
    // return.
    menu.exec(global);
}

// ---- AddVariableDialog ----

AddVariableDialog::AddVariableDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TVarAdd1"));
    setWindowTitle(QStringLiteral("Add Variable"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Variable / Address"), this));
    edit_ = new QLineEdit(this);
    layout->addWidget(edit_);
    auto* type_box = new QGroupBox(QStringLiteral("Type"), this);
    // Button ids follow the order of display_type_texts, so type() can return the checked id
    // directly as the display type.
    types_ = radio_group(this, type_box, type_items(false), 2);
    layout->addWidget(type_box);
    auto* base_box = new QGroupBox(QStringLiteral("Base"), this);
    bases_ = radio_group(this, base_box, {kBases[0], kBases[1], kBases[2], kBases[3]}, 4);
    layout->addWidget(base_box);
    // Every variable added here is read also while the target runs.
    real_time_ = new QCheckBox(QStringLiteral("Variable is a REALTIME variable"), this);
    // Checked and disabled: the user sees the setting but cannot change it, and real_time()
    // reports true.
    real_time_->setChecked(true);
    real_time_->setEnabled(false);
    layout->addWidget(real_time_);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    set_type(kUnsignedByte);
    bases_->button(kHex)->setChecked(true);
}

// Brings the dialog back to an empty expression, the given type and hexadecimal, so that one
// instance can be used again without leftovers from the last variable.
void AddVariableDialog::preset(int type) {
    edit_->clear();
    set_type(type);
    bases_->button(kHex)->setChecked(true);
    edit_->setFocus();
}
// checkedId is -1 when no button is checked, and that becomes the default type.
int AddVariableDialog::type() const { return types_->checkedId() < 0 ? kDefault : types_->checkedId(); }
void AddVariableDialog::set_type(int type) {
    // kDefault is the highest id accepted here. A type outside the range takes the nearest end, so
    // -3 checks button 0.
    if (auto* b = types_->button(std::clamp(type, 0, static_cast<int>(kDefault)))) b->setChecked(true);
}
// No checked button gives -1, which becomes 0, the hexadecimal base.
int AddVariableDialog::base() const { return std::max(0, bases_->checkedId()); }
bool AddVariableDialog::real_time() const { return real_time_->isChecked(); }

// ---- ModifyVariableDialog ----

ModifyVariableDialog::ModifyVariableDialog(ModifyVariableModel& model, ModifyVariableForm form, QWidget* parent)
    : QDialog(parent), model_(model), form_(std::move(form)) {
    // form_ holds the values the dialog was opened with. They fill the fields here, and later
    // serve to restore the value text and to work out a string length, so they are not overwritten
    // by the user's input.
    setObjectName(QStringLiteral("TVarMod1"));
    setWindowTitle(QStringLiteral("Modify Variable"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Variable"), this));
    auto* expression = new QLineEdit(qs(form_.expression), this);
    expression->setEnabled(false);
    layout->addWidget(expression);
    modify_display_ = new QCheckBox(QStringLiteral("Modify display properties"), this);
    layout->addWidget(modify_display_);
    auto* type_box = new QGroupBox(QStringLiteral("Type"), this);
    types_ = radio_group(this, type_box, type_items(true), 2);
    layout->addWidget(type_box);
    length_ = new QLineEdit(qs(form_.length_text), this);
    layout->addWidget(length_);
    auto* base_box = new QGroupBox(QStringLiteral("Base"), this);
    bases_ = radio_group(this, base_box, {kBases[0], kBases[1], kBases[2], kBases[3]}, 4);
    layout->addWidget(base_box);
    real_time_ = new QCheckBox(QStringLiteral("Variable is a REALTIME variable"), this);
    real_time_->setChecked(true);
    real_time_->setEnabled(false);
    layout->addWidget(real_time_);
    modify_value_ = new QCheckBox(QStringLiteral("Modify value"), this);
    // Where the value may not be changed the box cannot be ticked, and so the value field stays
    // disabled too.
    modify_value_->setEnabled(form_.value_allowed);
    layout->addWidget(modify_value_);
    value_ = new QLineEdit(qs(form_.value_text), this);
    layout->addWidget(value_);
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* remove = new QPushButton(QStringLiteral("&Delete"), this);
    for (QPushButton* b : {ok_, cancel, remove}) buttons->addWidget(b);
    layout->addLayout(buttons);
    // Clamped, so that a type or base outside the range still checks a button and apply() gets a
    // valid id.
    if (auto* b = types_->button(std::clamp(form_.type, 0, static_cast<int>(kDefault)))) b->setChecked(true);
    if (auto* b = bases_->button(std::clamp(form_.base, 0, 3))) b->setChecked(true);
    connect(modify_display_, &QCheckBox::toggled, this, [this] { sync(); });
    connect(modify_value_, &QCheckBox::toggled, this, [this](bool on) {
        // Unticking discards what was typed and puts the original value back.
        if (!on) value_->setText(qs(form_.value_text));
        sync();
    });
    // A switch to string needs a length: a variable that was a string already gets its own length
    // back, another one gets the size of its original type, so a 4-byte type proposes 4. Switching
    // away clears the field unless the variable was a string to begin with.
    connect(types_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == kString)
            length_->setText(form_.type == kString ? qs(form_.length_text) : QString::number(display_type_bytes(form_.type)));
        else if (form_.type != kString)
            length_->clear();
        sync();
    });
    connect(ok_, &QPushButton::clicked, this, [this] { apply(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, [this] {
        if (on_delete) on_delete();
        // Closed as rejected, so the caller does not take a deletion for an accepted change.
        done(QDialog::Rejected);
    });
    ok_->setDefault(true);
    // Sets the first enabled states, as none of the toggles has fired yet.
    sync();
}

void ModifyVariableDialog::set_type(int type) {
    // click() and not setChecked(), because idClicked has to fire to update the length field. A
    // disabled button ignores a click, so the display box must be ticked first.
    if (auto* b = types_->button(type)) b->click();
}
void ModifyVariableDialog::set_base(int base) {
    // No handler depends on the base, so checking the button is enough, and it works on a disabled
    // button too.
    if (auto* b = bases_->button(base)) b->setChecked(true);
}

// Derives the enabled state of the fields from the two check boxes. The length needs both the
// display box and the string type.
void ModifyVariableDialog::sync() {
    const bool display = modify_display_->isChecked();
    for (QAbstractButton* b : types_->buttons()) b->setEnabled(display);
    for (QAbstractButton* b : bases_->buttons()) b->setEnabled(display);
    length_->setEnabled(display && types_->checkedId() == kString);
    value_->setEnabled(modify_value_->isChecked());
}

void ModifyVariableDialog::apply() {
    // Works on a copy, so after a failed attempt form_ still holds the original values for the
    // next one.
    ModifyVariableForm f = form_;
    f.modify_display = modify_display_->isChecked();
    f.type = types_->checkedId();
    f.length_text = length_->text().toStdString();
    f.base = std::max(0, bases_->checkedId());
    f.real_time = real_time_->isChecked();
    f.modify_value = modify_value_->isChecked();
    f.value_text = value_->text().toStdString();
    const ModifyResult r = model_.apply(f);
    if (r.done) {
        accept();
        return;
    }
    // Kept for a caller that sets quiet_errors, since the message box blocks until someone answers
    // it.
    last_error_ = r.error;
    if (!quiet_errors) QMessageBox::critical(this, QStringLiteral("Error"), qs(r.error));
    // The dialog stays open with the offending field selected, so typing replaces the rejected
    // text.
    QLineEdit* focus = r.focus == ModifyResult::Focus::length ? length_ : value_;
    focus->setFocus();
    focus->selectAll();
}

// ---- ExamineDialog ----

ExamineDialog::ExamineDialog(const ExamineModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("Texamine_variable_form"));
    setWindowTitle(QStringLiteral("Examine Variable"));
    setMinimumWidth(340);
    auto* layout = new QVBoxLayout(this);
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setIndentation(19);
    layout->addWidget(tree_);
    auto* buttons = new QHBoxLayout;
    auto* done_button = new QPushButton(QStringLiteral("&Done"), this);
    add_ = new QPushButton(QStringLiteral("&Add to Variables Window"), this);
    add_->setDefault(true);
    buttons->addWidget(done_button);
    buttons->addWidget(add_);
    layout->addLayout(buttons);
    connect(done_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(add_, &QPushButton::clicked, this, [this] { add_selected(); });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { add_selected(); });
    const auto& nodes = model_.nodes();
    // Maps a node's index to its tree item. Parents must come before their children in nodes: a
    // node at index 2 with parent 0 finds items[0] already filled, while a later parent would
    // still be null.
    std::vector<QTreeWidgetItem*> items(nodes.size(), nullptr);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ExamineNode& n = nodes[i];
        QTreeWidgetItem* item = n.parent < 0 ? new QTreeWidgetItem(tree_)
                                             : new QTreeWidgetItem(items[static_cast<std::size_t>(n.parent)]);
        item->setText(0, qs(n.text));
        // The node's index travels with the item, because add_selected needs it to ask the model
        // for the record.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        items[i] = item;
    }
    tree_->collapseAll();
    // Opens the first node alone, so its direct children show and deeper levels stay folded.
    if (!items.empty()) tree_->expandItem(items[0]);
}

// Leaves the dialog open and returns the focus to the tree, so several members can be added one
// after another. Nothing happens while no item is current.
void ExamineDialog::add_selected() {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item) return;
    if (add_variable) add_variable(model_.watch_record(item->data(0, Qt::UserRole).toInt()));
    tree_->setFocus();
}

// ---- HintPopup ----

HintPopup::HintPopup(SessionState& state)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), hint_(state, *this), label_(new QLabel(this)) {
    setObjectName(QStringLiteral("Tpophint1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 4, 5, 4);
    layout->addWidget(label_);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 0, 128));
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    // timer1_ fires once for each start, while timer2_ repeats until it is stopped, so that the
    // pointer is checked again and again.
    timer1_.setSingleShot(true);
    connect(&timer1_, &QTimer::timeout, this, [this] {
        // Looked up again when the delay ends, because the window under the pointer may have
        // changed or gone by then.
        QWidget* w = hovered();
        if (!w) return;
        // Includes the title bar, and for a top-level window it is in screen coordinates like the
        // cursor position, so the two can be compared.
        const QRect r = w->frameGeometry();
        const QPoint c = QCursor::pos();
        hint_.delay_elapsed({c.x(), c.y()}, {r.left(), r.top(), r.width(), r.height()});
    });
    connect(&timer2_, &QTimer::timeout, this, [this] {
        const QPoint c = QCursor::pos();
        hint_.refresh_elapsed({c.x(), c.y()});
    });
}

// The returned index is the window's identity for hint_, caption and set_caption; the first window
// gets 0. The pointer is kept without ownership, so the window must outlive its use here.
int HintPopup::add_window(QWidget* window) {
    windows_.push_back(window);
    return static_cast<int>(windows_.size()) - 1;
}

QWidget* HintPopup::hovered() const {
    const int w = hint_.window();
    // An index outside the list, such as -1, means no window.
    return w >= 0 && w < static_cast<int>(windows_.size()) ? windows_[static_cast<std::size_t>(w)] : nullptr;
}

void HintPopup::show_popup(const HintRect& where, const std::string& text) {
    label_->setText(qs(text));
    // Placed before it is shown, so the popup does not flash at its former position.
    setGeometry(where.left, where.top, where.width, where.height);
    show();
    raise();
}

HintPoint HintPopup::text_size(const std::string& text) {
    // With flags 0 line breaks count: the width is that of the longest line and the height covers
    // all lines. The layout's margins are not included.
    const QSize s = label_->fontMetrics().size(0, qs(text));
    return {s.width(), s.height()};
}

HintPoint HintPopup::screen_size() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A fixed size serves when there is no primary screen, so the placement still has numbers to
    // work with.
    const QSize s = screen ? screen->size() : QSize(1024, 768);
    return {s.width(), s.height()};
}

std::string HintPopup::caption(int window) {
    // An unknown index gives an empty caption here and is ignored by set_caption.
    if (window < 0 || window >= static_cast<int>(windows_.size())) return {};
    return windows_[static_cast<std::size_t>(window)]->windowTitle().toStdString();
}

void HintPopup::set_caption(int window, const std::string& text) {
    if (window < 0 || window >= static_cast<int>(windows_.size())) return;
    windows_[static_cast<std::size_t>(window)]->setWindowTitle(qs(text));
}

void HintPopup::keyPressEvent(QKeyEvent* event) {
    // Reported for every key, before a character is passed on, so hint_ also learns of keys that
    // type nothing.
    hint_.key_in_popup();
    if (const char c = typed_char(*event); c && on_key) {
        on_key(c);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace varnok::ui
