/*
 * Builds the load form's widgets and carries values between them and the presenter's controls.
 * run() lends the presenter to the form for one modal loop: it fills the widgets, waits for accept
 * or reject, and after an accept copies the widgets back and calls the presenter's ok(). In
 * between, the radio and browse buttons reach the presenter through the same borrowed pointer,
 * which is null outside run().
 */
#include "session/hcs08/ui/load_dialog_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace varnok::hcs08::ui {

namespace {
// The length is passed along because a string_view need not end in a null. to_controls() goes back
// with toLocal8Bit(), so both directions must keep the same encoding.
QString qs(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

LoadDialogForm::LoadDialogForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(qs(kLoadDialogCaption));
    auto* file_row = new QHBoxLayout;
    auto* file_label = new QLabel(QStringLiteral("File Path :"), this);
    file1_ = new QLineEdit(this);
    file1_->setObjectName(QStringLiteral("File1EditBox"));
    file1_->setMinimumWidth(380);
    browse1_ = new QPushButton(QStringLiteral("..."), this);
    file_row->addWidget(file_label);
    file_row->addWidget(file1_, 1);
    file_row->addWidget(browse1_);
    // Its parent is the form, while the RAM and flash buttons belong to the group box; Qt makes
    // radio buttons exclusive per parent, so this one stays checked whichever of those is picked.
    auto* single = new QRadioButton(QStringLiteral("Load a single debug/binary file"), this);
    single->setChecked(true);

    options_ = new QGroupBox(QStringLiteral(" Binary Code Image - Load Options "), this);
    to_ram_ = new QRadioButton(QStringLiteral("Download binary image to MCU Ram"), options_);
    to_flash_ = new QRadioButton(QStringLiteral("Program binary image into Flash using Algorithm : "), options_);
    file4_ = new QLineEdit(options_);
    file4_->setObjectName(QStringLiteral("File4EditBox"));
    browse4_ = new QPushButton(QStringLiteral("..."), options_);
    keep_open_ = new QCheckBox(QStringLiteral("Force Flash programmer to remain open upon success"), options_);
    flash_note_ = new QLabel(options_);
    flash_note_->setObjectName(QStringLiteral("FlashNote"));
    flash_note_->setWordWrap(true);
    flash_note_->hide();
    auto* grid = new QGridLayout(options_);
    grid->addWidget(to_ram_, 0, 0, 1, 3);
    grid->addWidget(to_flash_, 1, 0);
    grid->addWidget(file4_, 1, 1);
    grid->addWidget(browse4_, 1, 2);
    grid->addWidget(keep_open_, 2, 0, 1, 3);
    grid->addWidget(flash_note_, 3, 0, 1, 3);
    // The algorithm file and its argument ("FLAT60K.S8P 1080") show whole.
    grid->setColumnStretch(1, 1);
    file4_->setMinimumWidth(file4_->fontMetrics().averageCharWidth() * 28);
    gotil_main_ = new QCheckBox(QStringLiteral("After successful load, execute until main() procedure"), this);

    load_ = new QPushButton(QStringLiteral("Process &Load Command"), this);
    load_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(load_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(file_row);
    layout->addWidget(single);
    layout->addWidget(options_);
    layout->addWidget(gotil_main_);
    layout->addLayout(buttons);

    QObject::connect(to_ram_, &QRadioButton::toggled, this, [this] { update_enables(); });
    QObject::connect(to_flash_, &QRadioButton::toggled, this, [this] { update_enables(); });
    QObject::connect(browse1_, &QPushButton::clicked, this, [this] {
        if (!dialog_) return;
        // What the user has typed goes to the presenter first, so the browse starts from the boxes
        // as they stand; a false result leaves the box untouched.
        to_controls(dialog_->controls());
        if (dialog_->browse_file1()) file1_->setText(qs(dialog_->controls().file1));
    });
    QObject::connect(browse4_, &QPushButton::clicked, this, [this] {
        if (!dialog_) return;
        to_controls(dialog_->controls());
        if (dialog_->browse_algorithm()) file4_->setText(qs(dialog_->controls().algorithm));
    });
    QObject::connect(load_, &QPushButton::clicked, this, [this] { accept(); });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

void LoadDialogForm::from_controls(const LoadDialogControls& c) {
    file1_->setText(qs(c.file1));
    to_flash_->setEnabled(c.flash_available);
    // Qt ignores setChecked(false) on the checked button of an exclusive pair, so a change from
    // flash back to RAM is really made by the next line, which unchecks this one.
    to_flash_->setChecked(c.to_flash);
    to_ram_->setChecked(!c.to_flash);
    file4_->setText(qs(c.algorithm));
    keep_open_->setChecked(c.keep_programmer_open);
    gotil_main_->setChecked(c.gotil_main);
    flash_note_->setText(qs(c.flash_note));
    flash_note_->setVisible(!c.flash_note.empty());
    // Called explicitly because toggled is not emitted when a button already had the wanted state,
    // as on a second run with the same choice.
    update_enables();
}

void LoadDialogForm::to_controls(LoadDialogControls& c) const {
    c.file1 = file1_->text().toLocal8Bit().toStdString();
    // A button that is checked but disabled counts as RAM: a stored to_flash of true with
    // flash_available false comes back as false.
    c.to_flash = to_flash_->isChecked() && to_flash_->isEnabled();
    c.algorithm = file4_->text().toLocal8Bit().toStdString();
    c.keep_programmer_open = keep_open_->isChecked();
    c.gotil_main = gotil_main_->isChecked();
}

void LoadDialogForm::update_enables() {
    // The presenter's rule: the flash controls only in flash mode.
    if (dialog_) {
        // Just this one field is pushed here; the texts and check boxes reach the presenter later,
        // through to_controls().
        dialog_->controls().to_flash = to_flash_->isChecked();
        dialog_->update_load_dialog_controls();
    }
    const bool flash = dialog_ ? dialog_->controls().flash_controls_enabled : to_flash_->isChecked();
    file4_->setEnabled(flash);
    browse4_->setEnabled(flash);
    keep_open_->setEnabled(flash);
}

bool LoadDialogForm::run(Hcs08LoadDialog& dialog) {
    dialog_ = &dialog;
    setWindowTitle(qs(dialog.caption()));
    from_controls(dialog.controls());
    const bool ok = exec() == QDialog::Accepted;
    if (ok) {
        to_controls(dialog.controls());
        // The presenter recomputes its derived state from the values just copied, before ok() acts
        // on them.
        dialog.update_load_dialog_controls();
        dialog.ok();
    }
    // The presenter is only borrowed; with the pointer cleared, a later click or toggle cannot
    // reach one that is gone.
    dialog_ = nullptr;
    return ok;
}

bool QtLoadDialogView::show_modal(Hcs08LoadDialog& dialog) {
    // The QPointer turns null if the parent window deletes the form, and a new one is then made;
    // otherwise the same form serves again.
    if (!form_) form_ = new LoadDialogForm(parent_);
    return form_->run(dialog);
}

}  // namespace varnok::hcs08::ui
