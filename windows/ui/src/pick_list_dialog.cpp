/*
 * Shows a modal list from which one row can be picked by mouse, Enter or typed hot keys. The
 * PickList model holds the item texts, the selection, the availability of rows and the final
 * result, while the dialog measures text for it, draws its rows and feeds it input. Callers use
 * choose, which runs the dialog and reads the outcome from the model, or pick_row, which wraps
 * that for a plain list of strings.
 */
#include "windows/ui/pick_list_dialog.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "windows/ui/code_window.h"

namespace varnok::ui {

namespace {
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

PickListDialog::PickListDialog(PickItemText item_text, int count, const std::string& caption, std::uint16_t selected,
                               QWidget* parent, const ColorRoleSet* colors)
    : QDialog(parent) {
    setObjectName("TPickWIndow1");
    setWindowTitle(qs(caption));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    list_ = new QListWidget(this);
    list_->setObjectName("ListBox1");
    list_->setFont(window_list_font());
    // Lets eventFilter take Enter and typed characters before the list's own key handling.
    list_->installEventFilter(this);
    hot_key_ = new QLabel("  ", this);
    hot_key_->setObjectName("HotKeyText");
    QFont big = hot_key_->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    hot_key_->setFont(big);
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("OKBtn");
    ok_->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hot_key_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { accept_selected(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept_selected(); });
    // This handler uses model_, which is created further down, so the list must stay empty until
    // then. Row -1 means no current row and is ignored.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) model_->select_row(row);
    });

    const QFontMetrics metrics(list_->font());
    PickListMetrics m;
    m.text_width = [metrics](std::string_view t) { return metrics.horizontalAdvance(qs(t)); };
    m.row_height = metrics.height() + 2;
    // With no screen available, the metrics keep their initial screen width.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) m.screen_width = screen->geometry().width();
    model_ = std::make_unique<PickList>(std::move(item_text), count, caption, selected, m);
    // The fallback set is a local that roles may refer to, so roles must not be kept beyond the
    // constructor.
    const ColorRoleSet defaults(pick_list_color_roles());
    const ColorRoleSet& roles = colors ? *colors : defaults;
    auto role = [](PickColor c) { return static_cast<std::size_t>(c); };
    // A copy taken before any change, so each colour is resolved against the original palette and
    // not one already altered below.
    const QPalette system = list_->palette();
    QPalette p = list_->palette();
    p.setColor(QPalette::Text, qt_color(roles.foreground(role(PickColor::normal)), system));
    p.setColor(QPalette::Base, qt_color(roles.background(role(PickColor::normal)), system));
    p.setColor(QPalette::HighlightedText, qt_color(roles.foreground(role(PickColor::selected)), system));
    p.setColor(QPalette::Highlight, qt_color(roles.background(role(PickColor::selected)), system));
    list_->setPalette(p);
    // Items are added in model order, which keeps list row numbers and model row numbers equal.
    for (std::size_t r = 0; r < model_->items().size(); ++r) {
        auto* item = new QListWidgetItem(qs(model_->items()[r]), list_);
        if (!model_->row_available(static_cast<int>(r))) {
            item->setForeground(qt_color(roles.foreground(role(PickColor::disabled)), system));
            item->setBackground(qt_color(roles.background(role(PickColor::disabled)), system));
        }
    }
    resize(model_->window_width(), model_->window_height());
    show_selection();
}

PickListDialog::~PickListDialog() = default;

// Takes the outcome from the model and not from exec's return value. Anything but kPickChosen,
// such as Cancel, gives no value.
std::optional<std::uint16_t> PickListDialog::choose() {
    list_->setFocus();
    exec();
    if (model_->pick_result() != kPickChosen) return std::nullopt;
    return model_->selected_position();
}

// Moves the list to the model's selection and updates the hot key text. The signals are blocked so
// that the move is not sent back to the model as a new selection.
void PickListDialog::show_selection() {
    const QSignalBlocker block(list_);
    if (const auto row = model_->selected_row()) list_->setCurrentRow(*row);
    hot_key_->setText(qs(model_->hot_key_text()));
}

void PickListDialog::accept_selected() {
    // The model decides whether the current row may be taken, and the dialog closes only if it
    // agrees.
    if (model_->accept()) {
        QDialog::accept();
        return;
    }
    // No row, or one that may not be chosen: the list keeps the focus.
    list_->setFocus();
}

bool PickListDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept_selected();
            return true;
        }
        const QString text = key->text();
        // Takes one printable character that is not a space, and only if the list has rows. Other
        // keys, such as the arrows, go on to the list.
        if (text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace() && list_->count() > 0) {
            model_->type_char(text.at(0).toLatin1());
            show_selection();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Returns a zero-based index into rows, or no value on cancel. An empty list returns at once
// without opening a dialog.
std::optional<std::size_t> pick_row(QWidget* parent, std::string_view caption, const std::vector<std::string>& rows,
                                    const ColorRoleSet* colors) {
    if (rows.empty()) return std::nullopt;
    PickListDialog dialog(
        [&rows](std::uint16_t position, std::string& text, bool&) {
            // Positions count from 1: position 3 reads rows[2], and choosing it makes the function
            // return 2. A position outside the list leaves the text untouched.
            if (position >= 1 && position <= rows.size()) text = rows[position - 1];
        },
        static_cast<int>(rows.size()), std::string(caption), 1, parent, colors);
    const auto chosen = dialog.choose();
    if (!chosen) return std::nullopt;
    return static_cast<std::size_t>(*chosen - 1);
}

} // namespace varnok::ui
