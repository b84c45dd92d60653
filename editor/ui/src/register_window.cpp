/*
 * Shows the bit fields of one register in a modal dialog and changes their values by key or mouse.
 * Input goes to the RegisterViewerModel, and the refresh methods then copy its rows, labels and
 * colours back to the widgets. An event filter hands the list's key presses to the dialog, apart
 * from Up and Down, which stay with the list and reach the model through its current-item signal.
 * QtRegisterViewerUi runs the window, reports whether it was accepted, and passes list choices and
 * errors to the shared dialogs.
 */
#include "editor/ui/register_window.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/ui/dialogs.h"

namespace varnok::editor::ui {

namespace {

// Text and background of the highlighted row, which show how the selected field may be accessed.
struct Colours {
    QColor text;
    QColor back;
};

Colours selection_colours(AccessColours a) {
    switch (a) {
    case AccessColours::read_write: return {Qt::white, QColor(0, 0, 128)};
    case AccessColours::read_only: return {Qt::white, QColor(128, 128, 128)};
    case AccessColours::write_only: return {Qt::white, QColor(0, 128, 0)};
    default: return {QColor(0, 0, 128), Qt::white};
    }
}

// A model row is one string with its cells split by tabs. Callers use the first four cells, one
// for each column.
QStringList row_cells(const std::string& row) { return qs(row).split('\t'); }

}  // namespace

RegisterWindow::RegisterWindow(QWidget* parent, RegisterViewerModel& model, EditorDialogs& dialogs)
    : QDialog(parent), model_(model), dialogs_(dialogs) {
    setWindowTitle(qs(model.caption()));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setColumnCount(4);
    list_->setHeaderLabels({"Bits", "Description", "Current Value", ""});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    // Equal character widths keep bit patterns aligned from row to row. The style hint lets Qt
    // pick a similar font where this one is not installed.
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    list_->setFont(mono);
    // Both filters are needed: mouse presses arrive at the viewport, key presses at the list
    // itself.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    layout->addWidget(list_, 1);
    value_ = new QLabel(this);
    value_->setFont(mono);
    access_ = new QLabel(this);
    description_ = new QLabel(this);
    layout->addWidget(value_);
    layout->addWidget(access_);
    layout->addWidget(description_);
    for (const char* help :
         {"Key: Up/Down = Select which Bit Field", "Key: Left/Right = Change Current Bit Field Value",
          "Key: Space bar = Show all settings for bit field", "Mouse: Left Button = Select which Bit Field",
          "Mouse: Right Button = Show all settings for bit field", "Mouse: Double Click = Change current bit field value",
          "Key: Enter = Write Code"})
        layout->addWidget(new QLabel(help, this));
    // The rows must exist before the first can be made current. The selection signal is connected
    // only afterwards, so this first selection does not call select_field.
    refresh();
    list_->setCurrentItem(list_->topLevelItem(0));
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Qt reports a null item when the list loses its current row; the model then keeps its
        // field.
        if (!item) return;
        model_.select_field(static_cast<std::size_t>(list_->indexOfTopLevelItem(item)));
        refresh_current();
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        // The press that begins the double click has already selected the row, so the step applies
        // to the field under the mouse.
        model_.step(1);
        refresh();
    });
    resize(640, 420);
}

void RegisterWindow::refresh() {
    // Existing items are reused and only surplus ones deleted, so the current row survives a
    // refresh and no selection signal disturbs the model.
    const auto rows = model_.rows();
    while (list_->topLevelItemCount() > static_cast<int>(rows.size())) delete list_->takeTopLevelItem(list_->topLevelItemCount() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(i));
        if (!item) {
            item = new QTreeWidgetItem(list_);
        }
        const QStringList cells = row_cells(rows[i]);
        for (int c = 0; c < cells.size() && c < 4; ++c) item->setText(c, cells[c]);
    }
    for (int c = 0; c < 4; ++c) list_->resizeColumnToContents(c);
    refresh_current();
}

// Redraws only what depends on the selected field, which is enough after a move. refresh() ends
// with it after a change that may touch other rows.
void RegisterWindow::refresh_current() {
    value_->setText(qs(model_.value_label()));
    access_->setText(qs(model_.access_label()));
    description_->setText(qs(model_.description()));
    const Colours c = selection_colours(model_.access_colours());
    QPalette p = list_->palette();
    p.setColor(QPalette::Highlight, c.back);
    p.setColor(QPalette::HighlightedText, c.text);
    list_->setPalette(p);
    if (QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(model_.current_field()))) {
        const QStringList cells = row_cells(model_.row(model_.current_field()));
        for (int col = 0; col < cells.size() && col < 4; ++col) item->setText(col, cells[col]);
    }
}

void RegisterWindow::show_value_list() {
    if (!model_.has_value_list()) return;
    const auto chosen = dialogs_.pick(model_.value_list_title(), model_.value_list_rows(), model_.value_list_start());
    // Nothing is redrawn when the user cancels or the model turns the line down.
    if (chosen && model_.choose_value_line(*chosen)) refresh();
}

bool RegisterWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Other keys are consumed here, before the list can use them for its own scrolling or
        // search by letter.
        if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) {
            keyPressEvent(key);
            return true;
        }
    }
    // The press is swallowed, so a right click does not move the selection: the value list belongs
    // to the field already selected, not to the row under the mouse.
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        show_value_list();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void RegisterWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        accept();
        return;
    }
    if (key == Qt::Key_Escape) {
        reject();
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        model_.step(key == Qt::Key_Left ? -1 : 1);
        refresh();
        return;
    }
    if (key == Qt::Key_Space) {
        show_value_list();
        return;
    }
    // Digits and the letters A to F enter a value in hexadecimal. Qt numbers these keys in
    // sequence, so C gives 10 + 2 = 12.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        model_.type_digit(key - Qt::Key_0);
        refresh();
        return;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_F) {
        model_.type_digit(10 + key - Qt::Key_A);
        refresh();
        return;
    }
    // Reached when the dialog rather than the list has the focus. Setting the current item fires
    // the selection signal, which updates the model; the move stops at both ends without wrapping.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int row = static_cast<int>(model_.current_field()) + (key == Qt::Key_Up ? -1 : 1);
        if (row >= 0 && row < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(row));
        return;
    }
    QDialog::keyPressEvent(event);
}

std::optional<std::size_t> QtRegisterViewerUi::pick(std::string_view title, const std::vector<std::string>& rows,
                                                    std::size_t start) {
    return dialogs_.pick(title, rows, start);
}

// The window edits the caller's model directly, so a false result means the user cancelled, not
// that the model is unchanged.
bool QtRegisterViewerUi::edit_register(RegisterViewerModel& model) {
    RegisterWindow window(parent_, model, dialogs_);
    return window.exec() == QDialog::Accepted;
}

void QtRegisterViewerUi::error(std::string_view text) { dialogs_.message(MessageKind::error, text, Buttons::ok); }

}  // namespace varnok::editor::ui
