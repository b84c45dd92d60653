/*
 * Holds three child windows: a pick list for choosing a function by number, a configuration panel
 * and a list of algorithm source lines. The pick list keeps its selection in a model, and the list
 * widget and that model update each other, with signals blocked in one direction to avoid a loop.
 * The configuration panel copies its texts from a model on refresh(). Typed keys are taken by the
 * pick list's filter or forwarded through a callback.
 */
#include "programmer/common/ui/programmer_windows.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "platform/ui/text_room.h"
#include "shell/ui/status_list.h"

namespace varnok::programmer::ui {

namespace {
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

// Normal has no case of its own colour and falls through to black, as does any value outside the
// enum.
QColor caption_colour(CaptionColor c) {
    switch (c) {
    case CaptionColor::navy: return QColor(0, 0, 128);
    case CaptionColor::maroon: return QColor(128, 0, 0);
    case CaptionColor::normal: break;
    }
    return QColor(0, 0, 0);
}
} // namespace

// ---- pick list ----------------------------------------------------------------------------------

PickListWindow::PickListWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("TPickList1");
    setWindowTitle("Choose Programming Function");
    list_ = new QListWidget(this);
    list_->setObjectName("ListBox1");
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The list normally has the focus and would use Enter and letters itself; the filter sees its
    // keys first.
    list_->installEventFilter(this);
    hot_key_ = new QLabel("  ", this);
    hot_key_->setObjectName("HotKeyText");
    hot_key_->hide();  // on a panel that is never shown
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("OKBtn");
    ok_->setDefault(true);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("CancelBtn");
    cancel_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { choose_selected(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
        // A double click on an inactive row does nothing, unless inactive rows are chosen too.
        if (model_ && model_->selected_row() &&
            (choose_inactive_rows_ || model_->row_available(*model_->selected_row())))
            choose_selected();
    });
    // Carries clicks and arrow keys to the model. Row -1 means no current row and leaves the
    // model's selection alone.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (model_ && row >= 0) model_->select_row(row);
    });
    resize(330, 400);
}

// Can be called again for a new menu: the old model is replaced whole, and with it the old
// selection. The model must exist before redraw_rows(), which takes its rows from it. choose gets
// a row number counted from 1.
void PickListWindow::setup(const std::string& caption, PickItemText item_text, std::function<void(int)> choose,
                           int current, int count) {
    setWindowTitle(qs(caption));
    choose_ = std::move(choose);
    model_ = std::make_unique<PickList>(std::move(item_text), count, caption, static_cast<std::uint16_t>(current));
    redraw_rows();
    cancel_->hide();
    if (!isVisible()) show();
}

void PickListWindow::redraw_rows() {
    // Clearing and filling the list changes its current row. Unblocked, those signals would reach
    // select_row() and overwrite the selection that sync_selection() is about to restore.
    const QSignalBlocker block(list_);
    list_->clear();
    if (!model_) return;
    const auto& items = model_->items();
    for (std::size_t r = 0; r < items.size(); ++r) {
        auto* item = new QListWidgetItem(qs(items[r]), list_);
        // Inactive rows stay selectable for the type-ahead; they are drawn greyed.
        if (!model_->row_available(static_cast<int>(r))) {
            item->setForeground(disabled_text_);
            // An invalid colour means no background was chosen, and the row keeps the list's own.
            if (disabled_background_.isValid()) item->setBackground(disabled_background_);
        }
    }
    sync_selection();
}

// Redraws at once, since colours are stored per item when the row is made; before setup() it just
// leaves an empty list.
void PickListWindow::set_disabled_colours(const QColor& text, const QColor& background) {
    disabled_text_ = text;
    disabled_background_ = background;
    redraw_rows();
}

// Goes from model to widget only. The signals are blocked so that setCurrentRow() doesn't report
// the same row back to the model.
void PickListWindow::sync_selection() {
    const QSignalBlocker block(list_);
    if (model_ && model_->selected_row()) list_->setCurrentRow(*model_->selected_row());
    hot_key_->setText(model_ ? qs(model_->hot_key_text()) : QString("  "));
}

// The model does the type-ahead search; the list then moves to the row it settled on.
void PickListWindow::type_char(char c) {
    if (!model_) return;
    model_->type_char(c);
    sync_selection();
}

// Shared end of the OK button, Enter and the double click. Rows count from 0 here and from 1 for
// the callback, so the first row calls choose_(1). An inactive row isn't chosen unless
// choose_inactive_rows_ is set; the focus returns to the list so that typing can go on.
void PickListWindow::choose_selected() {
    if (!model_ || !model_->selected_row()) return;
    const int row = *model_->selected_row();
    if (!choose_inactive_rows_ && !model_->row_available(row)) {
        list_->setFocus();
        return;
    }
    if (choose_) choose_(row + 1);
}

// Enables the window and the list again before giving focus, because a disabled widget can't take
// it.
void PickListWindow::bring_forward() {
    if (isMinimized()) showNormal();
    show();
    raise();
    setEnabled(true);
    list_->setEnabled(true);
    list_->setFocus();
}

// Returning true stops the key from reaching the list. That matters for letters and digits, which
// would otherwise also start the list's own keyboard search and move the row a second time. Arrows
// and other keys pass on to the list.
bool PickListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            choose_selected();
            return true;
        }
        // Consumed even when no receiver is set.
        if (key->key() == Qt::Key_Escape) {
            if (forward_key) forward_key(27);
            return true;
        }
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isLetterOrNumber()) {
            type_char(static_cast<char>(text.at(0).toLatin1()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- configuration window ------------------------------------------------------------------------

ConfigurationWindow::ConfigurationWindow(const ProgrammerWindowsModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("TProg_Status");
    setWindowTitle("Configuration");
    // Plain text is set because QLabel otherwise guesses the format, and a file name or comment
    // that looks like markup would lose characters. The object name is what label() searches for.
    auto make = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    module_ = make("Windows_Prg_File_name");
    object_ = make("Windows_Srec_File_Name");
    base_ = make("Windows_Module_Base");
    secured_caption_ = make("Label1");
    secured_caption_->setText("Un-Secured = ");
    secured_ = make("secured_caption");
    serial_ = make("Windows_Serial_File_Name");
    next_serial_ = make("Windows_Next_Serial");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(1);
    layout->addWidget(module_);
    layout->addWidget(object_);
    layout->addWidget(base_);
    auto* secured = new QHBoxLayout;
    secured->addWidget(secured_caption_);
    secured->addWidget(secured_);
    secured->addStretch(1);
    layout->addLayout(secured);
    layout->addWidget(serial_);
    layout->addWidget(next_serial_);
    // Names count from 1, as do the model's comments: index 0 is CommentLabel1 and shows
    // comment(1).
    for (std::size_t i = 0; i < comments_.size(); ++i) {
        comments_[i] = make(("CommentLabel" + std::to_string(i + 1)).c_str());
        layout->addWidget(comments_[i]);
    }
    layout->addStretch(1);
    refresh();
    resize(620, 200);
}

void ConfigurationWindow::refresh() {
    refresh_lines();
    // The module's comments may add lines: the sub-window grows to show them.
    if (QWidget* frame = parentWidget()) frame->resize(frame->size().expandedTo(frame->minimumSizeHint()));
}

void ConfigurationWindow::refresh_lines() {
    module_->setText(qs(model_.line(ConfigField::module)));
    object_->setText(qs(model_.line(ConfigField::object_file)));
    base_->setText(qs(model_.line(ConfigField::base)));
    serial_->setText(qs(model_.line(ConfigField::serial_file)));
    next_serial_->setText(qs(model_.line(ConfigField::next_serial)));
    secured_->setText(qs(model_.secured_text()));
    // Changes a copy of the label's palette and sets it back, so only the text colour differs.
    QPalette p = secured_->palette();
    p.setColor(QPalette::WindowText, caption_colour(model_.secured_color()));
    secured_->setPalette(p);
    for (std::size_t i = 0; i < comments_.size(); ++i) comments_[i]->setText(qs(model_.comment(static_cast<int>(i + 1))));
}

// Null when no label has the name.
QLabel* ConfigurationWindow::label(const char* name) const { return findChild<QLabel*>(name); }

// The panel has no use for keys itself; with a receiver set, what is typed while it has the focus
// goes there, Escape as character 27.
void ConfigurationWindow::keyPressEvent(QKeyEvent* event) {
    const char c = event->key() == Qt::Key_Escape ? char(27) : varnok::ui::typed_char(*event);
    if (c != 0 && forward_key) {
        forward_key(c);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- algorithm source ----------------------------------------------------------------------------

AlgorithmSourceWindow::AlgorithmSourceWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("TAlgorithm_Source_window");
    setWindowTitle("Algorithm Source");
    list_ = new QListWidget(this);
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* close = new QPushButton("OK", this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(640, 420);
}

// Replaces the former contents. The window is only ever enlarged here, so a size the user has
// dragged larger is kept.
void AlgorithmSourceWindow::set_lines(const std::vector<std::string>& lines) {
    list_->clear();
    for (const auto& l : lines) list_->addItem(qs(l));
    // The file's longest line (a routine's S-record, a USER command) shows whole.
    varnok::ui::fit_list_to_rows(*list_);
    resize(size().expandedTo(minimumSizeHint()));
}

} // namespace varnok::programmer::ui
