/*
 * Puts the line assembler's model on the screen as a small dialog. load() starts the model and
 * fills the fields; Enter hands the typed text to the model, and the fields are then read back
 * from it, so the address, the proposed text and the error state live in the model alone. The
 * dialog closes when the model reports the end of the input, or through reject(), which tells the
 * model first.
 */
#include "windows/ui/asm_window.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "windows/ui/code_window.h"

namespace varnok::ui {

namespace {

QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

AsmWindow::AsmWindow(LineAssemblerWindowModel& model, QWidget* parent)
    : QDialog(parent),
      model_(model),
      current_(new QLabel(this)),
      edit_(new QLineEdit(this)),
      address_(new QLabel(this)),
      error_(new QLabel(qs(kAsmErrorText), this)) {
    setObjectName(QStringLiteral("TAsmWin"));
    setWindowTitle(qs(model.caption()));
    const QFont font = window_list_font();
    current_->setFont(font);
    edit_->setFont(font);
    address_->setFont(font);
    // A limit of 0 sets nothing, so the edit field keeps Qt's own maximum length.
    if (const std::size_t limit = model.edit_max_length(); limit > 0) edit_->setMaxLength(static_cast<int>(limit));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Current Instruction"), this), 0, 0);
    grid->addWidget(current_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("New Instruction"), this), 1, 0);
    grid->addWidget(edit_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Address"), this), 2, 0);
    grid->addWidget(address_, 2, 1);
    QPalette ep = error_->palette();
    ep.setColor(QPalette::WindowText, Qt::red);
    error_->setPalette(ep);
    error_->hide();
    grid->addWidget(error_, 3, 0, 1, 2);
    auto* enter = new QPushButton(QStringLiteral("Enter"), this);
    auto* exit = new QPushButton(QStringLiteral("Exit"), this);
    enter->setDefault(true);
    grid->addWidget(enter, 4, 0);
    grid->addWidget(exit, 4, 1);
    connect(enter, &QPushButton::clicked, this, [this] { press_enter(); });
    connect(exit, &QPushButton::clicked, this, [this] { reject(); });
    resize(460, 160);
}

void AsmWindow::load() {
    model_.show();
    show_texts();
}

void AsmWindow::show_texts() {
    current_->setText(qs(model_.current_instruction()));
    address_->setText(qs(model_.address_text()));
    edit_->setText(qs(model_.edit_text()));
    edit_->setReadOnly(model_.edit_read_only());
    // The whole text is selected so that, in an editable field, the next typed character replaces
    // it.
    edit_->selectAll();
    edit_->setFocus();
    error_->setVisible(model_.error_visible());
}

// enter() returns true once the input has ended. The base class's reject() is then called
// directly, because the override here would call model_.exit() as well.
void AsmWindow::press_enter() {
    if (model_.enter(edit_->text().toStdString())) {
        // "." was the input: the window closes without a further echo.
        QDialog::reject();
        return;
    }
    show_texts();
}

void AsmWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        press_enter();
        // Passing the key on would let QDialog click its default button and enter the line a
        // second time.
        return;
    }
    QDialog::keyPressEvent(event);
}

void AsmWindow::reject() {
    // Exit and Escape end the input as "." does.
    model_.exit();
    QDialog::reject();
}

}  // namespace varnok::ui
