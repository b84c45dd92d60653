/*
 * Puts questions, notices and the power-cycle request on screen as modal Qt windows. The
 * power-cycle dialog keeps its state in a model: prepare sets it for a kind, and refresh copies it
 * to the widgets. The prompt builds that dialog on first use and keeps it for later requests; when
 * headless it reports the request as unanswered and creates no window.
 */
#include "probe/interface/ui/qt_prompts.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <iostream>

namespace varnok {
namespace {
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
} // namespace

bool QtUserPrompt::confirm(std::string_view caption, std::string_view text) {
    // Anything but Yes gives false, including Escape or the window's close button.
    return QMessageBox::question(parent_, q(caption), q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtUserPrompt::inform(std::string_view caption, std::string_view text) {
    QMessageBox::information(parent_, q(caption), q(text));
}

PowerCycleDialog::PowerCycleDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setWordWrap(true);
    picture_ = new QLabel(this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    layout->addWidget(label_);
    layout->addWidget(picture_);
    layout->addWidget(ok_);
    // The model is told first so that refresh shows its new state; accept() then ends the exec()
    // in show_power_dialog.
    connect(ok_, &QPushButton::clicked, this, [this] {
        model_.ok_click();
        refresh();
        accept();
    });
}

void PowerCycleDialog::refresh() {
    setWindowTitle(q(model_.caption));
    label_->setText(q(model_.label));
    picture_->setText(model_.powerdownandup_image ? tr("Power off, then on") : QString());
    picture_->setVisible(model_.powerdownandup_image || model_.powerdown_image || model_.powerup_image);
}

void PowerCycleDialog::show_power_dialog(std::uint8_t kind) {
    model_.prepare(kind);
    refresh();
    ok_->setFocus();
    // Returns once the window is closed; the caller releases the background line then.
    exec();
    // Reached however the window was closed, so the model gets the click even without the button;
    // after OK this is its second call.
    model_.ok_click();
}

PowerCyclePrompt::PowerCyclePrompt(bool headless, std::function<void(std::string_view)> status, std::ostream* err)
    : headless_(headless), status_(std::move(status)), err_(err) {}

PowerCyclePrompt::~PowerCyclePrompt() = default;

bool PowerCyclePrompt::power_cycle() {
    if (headless_) {
        (err_ ? *err_ : std::cerr) << power_text::caption << ": " << power_text::unanswered
                                   << " - no display to ask, not cycled." << std::endl;
        if (status_) status_(power_text::unanswered);
        return false;
    }
    // Centred on the screen and on top of every window, so it has no parent.
    if (!dialog_) dialog_ = std::make_unique<PowerCycleDialog>();
    dialog_->show_power_dialog(kPowerCyclePrompt);
    // True means the window was closed, not that the power was seen to go off and on.
    return true;
}

} // namespace varnok
