/*
 * Two modal dialogs that edit port addresses through a model: one shows five parallel port slots,
 * the other adds and removes programmer IP addresses. Each run() first calls the model's
 * form_show(), then copies the model into the controls and blocks in exec(). User actions go back
 * as calls on the model. The parallel dialog rebuilds its controls on each run, while the Ethernet
 * dialog keeps them and refills them after each add or remove.
 */
#include "probe/interface/ui/address_dialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/text_room.h"

namespace varnok {
namespace {
// The length goes along because a string_view need not end in a null byte.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
} // namespace

ParallelAddressDialog::ParallelAddressDialog(ParallelAddressDialogModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(q(ParallelAddressDialogModel::caption));
}

int ParallelAddressDialog::run() {
    populate();
    return exec();
}

// form_show() comes first because the captions, addresses and flags below are read from the model
// once, while the controls are built.
void ParallelAddressDialog::populate() {
    model_.form_show();
    // A widget holds one layout at a time, so the old one must go before a new one is installed.
    // Deleting it leaves the widgets alive, so they are deleted next. Only direct children are
    // listed: each group box deletes its own contents, and a recursive list would hold pointers
    // already freed.
    delete layout();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* top = new QVBoxLayout(this);
    auto* text = new QLabel(q(model_.explanation), this);
    text->setWordWrap(true);
    top->addWidget(text);
    for (int n = 1; n <= 5; ++n) {
        // The model's methods count ports from 1, the array from 0: n = 1 reads slot 0, n = 5
        // reads slot 4.
        const LptSlotView& v = model_.lpt_slots[static_cast<std::size_t>(n - 1)];
        auto* box = new QGroupBox(q(v.group_caption), this);
        box->setVisible(v.visible);
        auto* row = new QHBoxLayout(box);
        auto* label = new QLabel(q(v.detect_label), box);
        auto* disabled = new QRadioButton(QStringLiteral("Disabled"), box);
        auto* use_hex = new QRadioButton(QStringLiteral("Use Hex Address :"), box);
        auto* field = new QLineEdit(q(v.address_text), box);
        field->setInputMask(QStringLiteral(">HHHH"));
        ui::fit_field_to_chars(*field, 4, u"0123456789ABCDEF");
        // setChecked() does not emit clicked, so this does not call the model's click handlers.
        disabled->setChecked(v.disabled_checked);
        use_hex->setChecked(v.use_hex_checked);
        for (QWidget* w : {static_cast<QWidget*>(disabled), static_cast<QWidget*>(use_hex)}) w->setEnabled(v.radios_enabled);
        field->setEnabled(v.field_enabled);
        row->addWidget(label, 1);
        row->addWidget(disabled);
        row->addWidget(use_hex);
        row->addWidget(field);
        connect(disabled, &QRadioButton::clicked, this, [this, n, field] {
            model_.disabled_click(n);
            field->setEnabled(false);
        });
        connect(use_hex, &QRadioButton::clicked, this, [this, n, field] {
            model_.use_hex_address_click(n);
            field->setEnabled(true);
        });
        connect(field, &QLineEdit::textEdited, this,
                [this, n](const QString& t) { model_.set_address_text(n, t.toStdString()); });
        box->setLayout(row);
        top->addWidget(box);
    }
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    // Edits reached the model as they were typed; OK adds ok_click(), which Cancel leaves out.
    connect(ok, &QPushButton::clicked, this, [this] {
        model_.ok_click();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

EthernetAddressDialog::EthernetAddressDialog(EthernetAddressDialogModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(q(EthernetAddressDialogModel::caption));
    auto* top = new QVBoxLayout(this);
    auto* text = new QLabel(tr("Programmers on the local network are found by a broadcast. Add a programmer the "
                               "broadcast does not find by its IP address, or remove an address no longer used."),
                            this);
    text->setWordWrap(true);
    top->addWidget(text);
    auto* add_box = new QGroupBox(QStringLiteral(" Specify Ethernet IP to Add to Registry "), this);
    auto* add_row = new QHBoxLayout(add_box);
    entry_ = new QLineEdit(add_box);
    entry_->setMaxLength(15);
    ui::fit_field_to_chars(*entry_, 15, u"0123456789.");
    auto* add = new QPushButton(QStringLiteral("Add IP"), add_box);
    add_row->addWidget(entry_);
    add_row->addWidget(add);
    top->addWidget(add_box);
    auto* remove_box = new QGroupBox(QStringLiteral(" Specify Ethernet IP to Remove from Registry "), this);
    auto* remove_row = new QHBoxLayout(remove_box);
    list_ = new QComboBox(remove_box);
    auto* remove = new QPushButton(QStringLiteral("Remove IP"), remove_box);
    remove_row->addWidget(list_, 1);
    remove_row->addWidget(remove);
    top->addWidget(remove_box);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    top->addWidget(ok);
    // The typed text is stored before the model handles the click; refresh() then shows what the
    // model left in entry and list.
    connect(add, &QPushButton::clicked, this, [this] {
        model_.entry = entry_->text().toStdString();
        model_.add_ip_click();
        refresh();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // The index is -1 when the list is empty.
        model_.list_index = list_->currentIndex();
        model_.remove_ip_click();
        refresh();
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void EthernetAddressDialog::refresh() {
    entry_->setText(q(model_.entry));
    list_->clear();
    for (const auto& ip : model_.list) list_->addItem(q(ip));
    // Set last, because adding to an empty combo box selects its first item by itself.
    list_->setCurrentIndex(model_.list_index);
}

int EthernetAddressDialog::run() {
    model_.form_show();
    refresh();
    return exec();
}

} // namespace varnok
