/*
 * Lays out the adapter notes window and keeps it in step with its model. The constructor builds
 * the controls once and connects them; the model-dependent texts and lists stay empty until run()
 * calls refresh(). Each choice by the user goes to the model first, which works out the new lists,
 * adapter and notes, and refresh() then redraws everything from the model. The window keeps no
 * selection of its own, so a handler that changes the model has to call refresh() afterwards.
 */
#include "probe/interface/ui/adapter_notes_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/ui/text_room.h"

namespace varnok {
namespace {
// The length is passed along because a string_view need not end in a zero byte.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
} // namespace

AdapterNotesWindow::AdapterNotesWindow(AdapterNotesModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(q(AdapterNotesModel::caption));
    auto* top = new QVBoxLayout(this);
    auto* family_group = new QGroupBox(QStringLiteral("Processor Family"), this);
    auto* family_row = new QHBoxLayout(family_group);
    for (int f = 0; f < 2; ++f) {
        auto* button = new QRadioButton(q(AdapterNotesModel::families[static_cast<std::size_t>(f)]), family_group);
        families_[static_cast<std::size_t>(f)] = button;
        family_row->addWidget(button);
        // Uses clicked and not toggled: setChecked() in refresh() does not emit clicked, so
        // redrawing never comes back here as a user's choice.
        connect(button, &QRadioButton::clicked, this, [this, f] {
            model_.processor_radiogroup_click(f);
            refresh();
        });
    }
    top->addWidget(family_group);

    auto* choice = new QGridLayout;
    processor_box_ = new QComboBox(this);
    package_box_ = new QComboBox(this);
    // The lists change with the family and the processor: each grows to its longest item.
    processor_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    package_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    choice->addWidget(new QLabel(QStringLiteral("Processor :"), this), 0, 0);
    choice->addWidget(processor_box_, 0, 1);
    choice->addWidget(new QLabel(QStringLiteral("Package :"), this), 1, 0);
    choice->addWidget(package_box_, 1, 1);
    top->addLayout(choice);
    // activated is emitted only when the user picks an item, so refilling the lists in refresh()
    // does not call the model again.
    connect(processor_box_, &QComboBox::activated, this, [this](int index) {
        model_.processor_combobox_change(index);
        refresh();
    });
    connect(package_box_, &QComboBox::activated, this, [this](int index) {
        model_.package_combobox_change(index);
        refresh();
    });

    // The adapter's description and notes on the left, its header's pin map on the right: the
    // window stays well within a small screen's height with all 16 pins shown.
    auto* body = new QHBoxLayout;
    auto* described = new QVBoxLayout;
    part_number_ = new QLabel(this);
    picture_ = new QLabel(this);
    connection_ = new QLabel(this);
    connection_->setWordWrap(true);
    vdd_ = new QLabel(this);
    vdd_->setWordWrap(true);
    vss_ = new QLabel(this);
    vss_->setWordWrap(true);
    for (QLabel* l : {part_number_, picture_, connection_, vdd_, vss_}) described->addWidget(l);
    for (auto& note : notes_) {
        note = new QLabel(this);
        note->setWordWrap(true);
        described->addWidget(note);
    }
    described->addStretch();
    body->addLayout(described, 1);

    auto* header = new QGroupBox(QStringLiteral("Header"), this);
    auto* pins = new QGridLayout(header);
    for (int i = 0; i < 16; ++i) {
        pins_[static_cast<std::size_t>(i)] = new QLabel(header);
        // Two columns as on the 16-pin header: odd pins left, even pins right.
        pins->addWidget(pins_[static_cast<std::size_t>(i)], i / 2, i % 2);
    }
    // The 16 pins fill rows 0 to 7 (i / 2), so the empty row 8 takes the spare height and keeps
    // the pins together at the top.
    pins->setRowStretch(8, 1);
    body->addWidget(header);
    top->addLayout(body);
    // Wrapped notes need a width to wrap at.
    setMinimumWidth(560);
    // finished is emitted when the dialog is done, whichever way it was dismissed, so the model
    // hears of it in one place.
    connect(this, &QDialog::finished, this, [this] { model_.form_close(); });
}

int AdapterNotesWindow::run() {
    refresh();
    return exec();
}

void AdapterNotesWindow::refresh() {
    // Qt ignores unchecking the checked button of an exclusive group, so the order does no harm:
    // going from family 0 to 1, the first call changes nothing and the second checks button 1,
    // which clears button 0.
    for (int f = 0; f < 2; ++f) families_[static_cast<std::size_t>(f)]->setChecked(model_.family == f);
    {
        // Clearing and refilling moves the current index several times; the blocker hides these
        // passing values from listeners until the end of the block.
        const QSignalBlocker block(processor_box_);
        processor_box_->clear();
        for (const auto& p : model_.processors) processor_box_->addItem(q(p));
        processor_box_->setPlaceholderText(q(model_.processor_box_text));
        // Set after the items, because filling an empty box can select its first entry. An index
        // of -1 leaves nothing chosen, and the box then shows the placeholder.
        processor_box_->setCurrentIndex(model_.processor_index);
    }
    {
        const QSignalBlocker block(package_box_);
        package_box_->clear();
        for (const auto& p : model_.packages) package_box_->addItem(q(p));
        package_box_->setCurrentIndex(model_.package_index);
    }
    const AdapterDisplay& d = model_.display;
    part_number_->setText(q(d.part_number));
    connection_->setText(q(d.connection_information));
    vdd_->setText(q(d.vdd_label));
    vss_->setText(q(d.vss_label));
    if (d.picture_visible) {
        picture_->setPixmap(QPixmap(QString::fromStdString(d.picture.string())));
    } else {
        picture_->setPixmap({});
        // A QLabel shows either a picture or a text, so this text replaces the picture, and the
        // next setPixmap() replaces the text.
        picture_->setText(QStringLiteral("No Image Available"));
    }
    for (int i = 0; i < 16; ++i) {
        QLabel* pin = pins_[static_cast<std::size_t>(i)];
        pin->setText(QStringLiteral("%1: ").arg(i + 1) + q(d.pins[static_cast<std::size_t>(i)]));
        // Pins 1 to 6 (i below 6) are always shown; the other ten only when the model says that
        // the adapter's header has them.
        pin->setVisible(i < 6 || d.pins_7_to_16_visible);
    }
    for (std::size_t n = 0; n < notes_.size(); ++n) notes_[n]->setText(q(model_.notes[n]));
    // A choice shows more or fewer pins and longer or shorter notes: the window follows.
    ui::fit_window_to_contents(*this, true);
}

} // namespace varnok
