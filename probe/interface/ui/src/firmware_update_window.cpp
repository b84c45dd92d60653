/*
 * A modal window that shows the versions and progress of a firmware update and lets the user start
 * or decline it. show_modal() keeps a pointer to the update while exec() runs, and the Yes button
 * calls the update's run() through it. changed() copies a FirmwareUpdateDisplay into the labels,
 * buttons and background colour. The update runs inside the button's click handler, so the
 * window's event loop stands still until run() returns.
 */
#include "probe/interface/ui/firmware_update_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok::ui {

namespace {
// Takes the bytes in the local 8-bit encoding, so the display texts must be in that encoding.
QString qs(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

FirmwareUpdateWindow::FirmwareUpdateWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Updating firmware of VNK Interface..."));
    setAutoFillBackground(true);
    detected_ = new QLabel(this);
    detected_->setObjectName(QStringLiteral("interfacedetectedlabel"));
    current_ = new QLabel(QStringLiteral("0.00"), this);
    current_->setObjectName(QStringLiteral("currentfirmwarelabel"));
    update_ = new QLabel(QStringLiteral("0.00"), this);
    update_->setObjectName(QStringLiteral("updatefirmwarelabel"));
    original_caption_ = new QLabel(QStringLiteral("Original Firmware:"), this);
    original_ = new QLabel(this);
    step_ = new QLabel(this);
    step_->setObjectName(QStringLiteral("StatusLabel"));
    // A minimum width, so that a short step text does not make the window narrow.
    step_->setMinimumWidth(480);
    yes_ = new QPushButton(QStringLiteral("&Yes"), this);
    yes_->setDefault(true);
    no_ = new QPushButton(QStringLiteral("&No"), this);
    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->hide();

    auto* versions = new QGridLayout;
    versions->addWidget(new QLabel(QStringLiteral("Current Firmware:"), this), 0, 0);
    versions->addWidget(current_, 0, 1);
    versions->addWidget(new QLabel(QStringLiteral("Update Firmware:"), this), 1, 0);
    versions->addWidget(update_, 1, 1);
    versions->addWidget(original_caption_, 2, 0);
    versions->addWidget(original_, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes_);
    buttons->addWidget(no_);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(detected_);
    layout->addLayout(versions);
    layout->addWidget(step_);
    layout->addLayout(buttons);

    QObject::connect(yes_, &QPushButton::clicked, this, [this] { yes(); });
    QObject::connect(no_, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
}

// The pointer is set only while the dialog is up, and changed() fills the window before it
// appears. The result of exec() is dropped: the caller does not learn from here which button was
// pressed.
void FirmwareUpdateWindow::show_modal(FirmwareUpdate& update) {
    running_ = &update;
    changed(update.display());
    exec();
    running_ = nullptr;
}

void FirmwareUpdateWindow::yes() {
    if (!running_) return;
    // Closes at once when run() returns true. On false the window stays open, with the buttons
    // that the last display asked for.
    if (running_->run()) accept();
}

void FirmwareUpdateWindow::changed(const FirmwareUpdateDisplay& d) {
    detected_->setText(qs(d.detected));
    current_->setText(qs(d.current));
    update_->setText(qs(d.update));
    // With no original version, the caption is hidden too, so no label stands without a value.
    original_caption_->setVisible(!d.original.empty());
    original_->setVisible(!d.original.empty());
    original_->setText(qs(d.original));
    step_->setText(qs(d.step));
    yes_->setVisible(d.yes_no_visible);
    no_->setVisible(d.yes_no_visible);
    ok_->setVisible(d.ok_visible);
    QPalette p = palette();
    switch (d.look) {
    case FirmwareUpdateDisplay::Look::succeeded: p.setColor(QPalette::Window, QColor(0, 128, 0)); break;
    case FirmwareUpdateDisplay::Look::failed: p.setColor(QPalette::Window, QColor(128, 0, 0)); break;
    // Reads the colour from a default palette, not from the window's own, so an earlier green or
    // red is replaced.
    default: p.setColor(QPalette::Window, QPalette().color(QPalette::Button)); break;
    }
    setPalette(p);
    // The step shows while the next command runs, without a message loop.
    repaint();
}

}  // namespace varnok::ui
