/*
 * Builds the window once from the model's texts and from then on passes clicks back to the model,
 * which holds the answer. Yes and No record their answer and then end the dialog through done(),
 * while Escape and a close request must first get the model's consent. QtLoadAddressQuestion runs
 * one such dialog to its end and returns the model's result.
 */
#include "debuginfo/ui/load_address_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace varnok::debuginfo {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

void show_help_box(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

// CustomizeWindowHint drops the default decorations, so the title bar comes without a close box or
// system menu.
LoadAddressDialog::LoadAddressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(q(model_.caption()));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // Object names follow the form's component names, top to bottom.
    static constexpr const char* kLabelNames[] = {"Label1", "Label6", "Label2", "Label3",
                                                  "Label4", "Label5", "Label7"};
    const auto lines = model_.lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto* label = new QLabel(q(lines[i]), this);
        label->setObjectName(i < std::size(kLabelNames) ? kLabelNames[i] : "");
        // Left to itself, QLabel guesses the format and could take a line for markup.
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    yes_ = new QPushButton(q(model_.yes_text()), this);
    yes_->setObjectName("yesButton");
    no_ = new QPushButton(q(model_.no_text()), this);
    no_->setObjectName("noButton");
    help_button_ = new QPushButton(q(model_.help_text()), this);
    help_button_->setObjectName("helpButton");
    buttons->addStretch();
    buttons->addWidget(yes_);
    buttons->addWidget(no_);
    buttons->addWidget(help_button_);
    buttons->addStretch();
    layout->addLayout(buttons);

    dont_ask_ = new QCheckBox(q(model_.dont_ask_text()), this);
    dont_ask_->setObjectName("dontAsk");
    // Set before toggled is connected below, so the starting state is not written back to the
    // model.
    dont_ask_->setChecked(model_.dont_ask());
    layout->addWidget(dont_ask_);

    setTabOrder(yes_, no_);
    setTabOrder(no_, help_button_);
    setTabOrder(help_button_, dont_ask_);
    yes_->setDefault(true);
    yes_->setFocus();

    connect(dont_ask_, &QCheckBox::toggled, this, [this](bool on) { model_.set_dont_ask(on); });
    connect(yes_, &QPushButton::clicked, this, [this] {
        // The answer must be in the model before done() ends exec(), because ask() reads it right
        // after.
        model_.yes_click();
        done(Accepted);
    });
    connect(no_, &QPushButton::clicked, this, [this] {
        model_.no_click();
        done(Rejected);
    });
    connect(help_button_, &QPushButton::clicked, this, &LoadAddressDialog::help_button_click);
    // As large as its lines and buttons need at the program's font, not a fixed size with a gap
    // (or its last line cut at a larger font).
    adjustSize();
}

void LoadAddressDialog::help_button_click() {
    const QString text = q(model_.help_click());
    const QString caption = QGuiApplication::applicationDisplayName();
    if (help_) help_(caption, text);
    else show_help_box(this, caption, text);
}

void LoadAddressDialog::reject() {
    if (model_.may_close()) QDialog::reject();
}

void LoadAddressDialog::closeEvent(QCloseEvent* event) {
    // A close event starts out accepted, so refusing it takes an explicit ignore().
    if (model_.may_close()) QDialog::closeEvent(event);
    else event->ignore();
}

void LoadAddressDialog::showEvent(QShowEvent* event) {
    // Centred on the screen, not on the window that asked.
    if (QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        // Both the frame and move() count the title bar. With an available area of 1920 by 1040 at
        // 0,0 and a frame of 400 by 300, the centre is 959,519 and the window moves to 760,370.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

LoadAddressAnswer QtLoadAddressQuestion::ask() {
    LoadAddressDialog dialog(parent_);
    // Blocks until Yes or No. The return code is dropped, since the model's answer also carries
    // the "Don't ask again" tick.
    dialog.exec();
    return dialog.answer();
}

}  // namespace varnok::debuginfo
