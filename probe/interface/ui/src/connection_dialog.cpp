/*
 * Shows the connection settings form and hands user actions to a ConnectionDialogModel, which
 * holds the state. Data moves two ways: refresh() copies the model into the controls, and
 * collect() copies the user's edits back. The model asks for a redraw through its changed hook,
 * and a redraw overwrites edits not yet collected. run() calls form_show() before exec() and
 * form_close() after it. The buttons close through finish() and the close box through
 * closeEvent(), both passing a ModalResult as the dialog's result code.
 */
#include "probe/interface/ui/connection_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QShowEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/ui/text_room.h"

namespace varnok {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// An empty style sheet gives the label its inherited colour back, so a label that was maroon loses
// that when the model's colour is neither navy nor maroon.
void show_label(QLabel* label, const DialogLabel& l) {
    label->setText(q(l.text));
    label->setVisible(l.visible);
    label->setEnabled(l.enabled);
    const char* color = l.color == TextColor::navy ? "navy" : l.color == TextColor::maroon ? "maroon" : nullptr;
    label->setStyleSheet(color ? QString("color: %1;").arg(color) : QString());
}

// clear() drops the selection, so the index is set after the items; -1 leaves nothing selected.
// Neither step emits activated, the signal the handlers listen to, so a refill is not taken for a
// user's choice.
void fill(QComboBox* box, const std::vector<std::string>& items, int index) {
    box->clear();
    for (const auto& item : items) box->addItem(q(item));
    box->setCurrentIndex(index);
}

} // namespace

// Builds the controls, then installs the model's hooks, then calls form_create(). The order
// matters: a changed call from the model runs refresh(), which touches controls in all the groups,
// so they must exist by then. The groups are laid out whatever the build; refresh() decides which
// of them show.
ConnectionDialog::ConnectionDialog(ConnectionDialogModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(q(connection_text::caption));
    setModal(true);
    // The groups in two columns below the heading: the fullest form (the ColdFire V1 build's)
    // then fits a 1024x768 screen whole. A column whose groups this build hides takes no room.
    auto* outer = new QVBoxLayout(this);
    error_label_ = new QLabel(this);
    error_label_->setWordWrap(true);
    outer->addWidget(error_label_);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    outer->addLayout(columns);

    auto* iface = new QGroupBox(QStringLiteral("Connection port and Interface Type"), this);
    auto* iface_grid = new QGridLayout(iface);
    // The combo box and the label share one row; refresh() shows one or the other, depending on
    // interface_as_label.
    interface_box_ = new QComboBox(iface);
    interface_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    interface_label_ = new QLabel(iface);
    auto* type_row = new QHBoxLayout;
    type_row->addWidget(interface_box_, 1);
    type_row->addWidget(interface_label_, 1);
    iface_grid->addWidget(new QLabel(tr("Interface Type :"), iface), 0, 0);
    iface_grid->addLayout(type_row, 0, 1);
    port_box_ = new QComboBox(iface);
    port_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    port_value_label_ = new QLabel(iface);
    port_value_label_->setWordWrap(true);
    // QLabel does not open links by default but emits linkActivated, so the "#" is not followed
    // and the click goes to the model's handler.
    help_link_ = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(QStringLiteral("(FAQ #29)")), iface);
    scanning_label_ = new QLabel(QStringLiteral("SCANNING"), iface);
    auto* port_row = new QHBoxLayout;
    port_row->addWidget(port_box_, 1);
    port_row->addWidget(port_value_label_, 1);
    port_row->addWidget(help_link_);
    port_row->addWidget(scanning_label_);
    iface_grid->addWidget(new QLabel(tr("Port :"), iface), 1, 0);
    iface_grid->addLayout(port_row, 1, 1);
    add_button_ = new QPushButton(iface);
    refresh_button_ = new QPushButton(QStringLiteral("Refresh List"), iface);
    auto* buttons_row = new QHBoxLayout;
    buttons_row->addWidget(add_button_);
    buttons_row->addWidget(refresh_button_);
    buttons_row->addStretch();
    iface_grid->addLayout(buttons_row, 2, 1);
    adapter_button_ = new QPushButton(QStringLiteral("Socket Programming Adapter Settings ..."), iface);
    iface_grid->addWidget(adapter_button_, 3, 1, Qt::AlignLeft);
    cable_detected_caption_ = new QLabel(tr("Cable Detected :"), iface);
    cable_detected_ = new QLabel(iface);
    cable_version_caption_ = new QLabel(tr("Cable Flash Version :"), iface);
    cable_version_ = new QLabel(iface);
    iface_grid->addWidget(cable_detected_caption_, 4, 0);
    iface_grid->addWidget(cable_detected_, 4, 1);
    iface_grid->addWidget(cable_version_caption_, 5, 0);
    iface_grid->addWidget(cable_version_, 5, 1);
    demo_label_ = new QLabel(q(connection_text::embedded), iface);
    demo_link_ = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(tr("Click for details.")), iface);
    iface_grid->addWidget(demo_label_, 6, 0);
    iface_grid->addWidget(demo_link_, 6, 1);
    iface_grid->setColumnStretch(1, 1);
    left->addWidget(iface);

    auto* cpu = new QGroupBox(QStringLiteral("Target CPU Information"), this);
    auto* cpu_grid = new QGridLayout(cpu);
    cpu_label_ = new QLabel(cpu);
    voltage_ = new QLabel(cpu);
    voltage_caption_ = new QLabel(tr("MCU Voltage :"), cpu);
    reset_line_ = new QLabel(cpu);
    reset_line_caption_ = new QLabel(tr("MCU Reset Line :"), cpu);
    cpu_grid->addWidget(new QLabel(tr("CPU :"), cpu), 0, 0);
    cpu_grid->addWidget(cpu_label_, 0, 1);
    cpu_grid->addWidget(voltage_caption_, 1, 0);
    cpu_grid->addWidget(voltage_, 1, 1);
    cpu_grid->addWidget(reset_line_caption_, 2, 0);
    cpu_grid->addWidget(reset_line_, 2, 1);
    cpu_grid->setColumnStretch(1, 1);
    left->addWidget(cpu);

    speed_group_ = new QGroupBox(tr("BDM Communication Speed"), this);
    auto* speed_form = new QVBoxLayout(speed_group_);
    io_delay_ = new QSpinBox(speed_group_);
    // A spin box clamps what it is given: a model value above kMaxIoDelayCount shows as that
    // maximum, and the next collect() stores it so.
    io_delay_->setRange(0, kMaxIoDelayCount);
    io_delay_caption_ = new QLabel(speed_group_);
    io_delay_after_ = new QLabel(speed_group_);
    auto* io_delay_row = new QHBoxLayout;
    io_delay_row->addWidget(io_delay_caption_);
    io_delay_row->addWidget(io_delay_);
    io_delay_row->addWidget(io_delay_after_, 1);
    speed_form->addLayout(io_delay_row);
    speed_label_ = new QLabel(speed_group_);
    speed_box_ = new QComboBox(speed_group_);
    speed_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    speed_form->addWidget(speed_label_);
    speed_form->addWidget(speed_box_);
    speed_note_ = new QLabel(speed_group_);
    speed_note_->setWordWrap(true);
    speed_form->addWidget(speed_note_);
    left->addWidget(speed_group_);

    frequency_group_ = new QGroupBox(q(connection_text::frequency_group), this);
    auto* frequency_form = new QVBoxLayout(frequency_group_);
    // The two radio buttons exclude each other because they share a parent, so collect() needs to
    // read only the second.
    frequency_auto_ = new QRadioButton(q(connection_text::frequency_auto), frequency_group_);
    frequency_given_ = new QRadioButton(q(connection_text::frequency_given), frequency_group_);
    frequency_field_ = new QLineEdit(frequency_group_);
    frequency_field_->setMaxLength(static_cast<int>(ConnectionDialogModel::kFrequencyDigits));
    // An empty field passes the validator, so the user can clear it while typing. Whether the text
    // will do is asked of close_problem() when a button closes the dialog.
    frequency_field_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")),
                                                                   frequency_field_));
    // Room for every digit the field takes.
    ui::fit_field_to_chars(*frequency_field_, frequency_field_->maxLength());
    auto* given_row = new QHBoxLayout;
    given_row->addWidget(frequency_field_);
    given_row->addWidget(new QLabel(q(connection_text::frequency_decimal), frequency_group_));
    given_row->addStretch();
    frequency_form->addWidget(frequency_auto_);
    frequency_form->addWidget(frequency_given_);
    frequency_form->addLayout(given_row);
    left->addWidget(frequency_group_);
    left->addStretch();

    reset_group_ = new QGroupBox(this);
    auto* reset_form = new QVBoxLayout(reset_group_);
    reset_delay_box_ = new QCheckBox(tr("Delay after Reset and before communicating to target for"), reset_group_);
    reset_delay_ = new QSpinBox(reset_group_);
    reset_delay_->setRange(0, 65535);
    auto* reset_row = new QHBoxLayout;
    reset_row->addWidget(reset_delay_);
    reset_row->addWidget(new QLabel(tr("milliseconds (decimal)."), reset_group_));
    reset_row->addStretch();
    reset_form->addWidget(reset_delay_box_);
    reset_form->addLayout(reset_row);
    right->addWidget(reset_group_);

    unsecure_box_ = new QCheckBox(q(connection_text::unsecure), this);
    right->addWidget(unsecure_box_);

    trim_group_ = new QGroupBox(tr("Trim Options"), this);
    auto* trim_form = new QGridLayout(trim_group_);
    trim_box_ = new QCheckBox(q(connection_text::trim_checkbox), trim_group_);
    trim_field_ = new QLineEdit(trim_group_);
    // Up to six digits, then optionally a point and up to two more: 123456.78 is the longest at 9
    // characters, hence the 9 below. Empty text and a lone point pass as well; take_trim_field()
    // deals with those.
    trim_field_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,6}(\\.[0-9]{0,2})?")), trim_field_));
    ui::fit_field_to_chars(*trim_field_, 9, u"0123456789.");
    trim_range_ = new QLabel(trim_group_);
    trim_default_ = new QLabel(trim_group_);
    auto* trim_row = new QHBoxLayout;
    trim_row->addWidget(trim_field_);
    trim_row->addWidget(new QLabel(tr("Hz"), trim_group_));
    trim_row->addStretch();
    trim_form->addWidget(trim_box_, 0, 0);
    trim_form->addLayout(trim_row, 1, 0);
    trim_form->addWidget(trim_range_, 2, 0);
    trim_form->addWidget(trim_default_, 3, 0);
    right->addWidget(trim_group_);

    power_group_ = new QGroupBox(QStringLiteral("Vortra Pro Power Control   (Voltage --> Power-Out Jack)"), this);
    auto* power_form = new QFormLayout(power_group_);
    relay_box_ = new QCheckBox(tr("Provide power to target"), power_group_);
    power_off_box_ = new QCheckBox(tr("Power off target upon software exit"), power_group_);
    voltage_box_ = new QComboBox(power_group_);
    // Filled once from the model's fixed table. refresh() sets just the index, so voltage_index
    // counts positions in voltage_items.
    for (auto v : ConnectionDialogModel::voltage_items) voltage_box_->addItem(q(v));
    power_down_ = new QSpinBox(power_group_);
    power_up_ = new QSpinBox(power_group_);
    power_down_->setRange(0, 60000);
    power_up_->setRange(0, 60000);
    power_form->addRow(relay_box_);
    power_form->addRow(power_off_box_);
    power_form->addRow(tr("Voltage :"), voltage_box_);
    power_form->addRow(tr("Power down delay (ms) :"), power_down_);
    power_form->addRow(tr("Power up delay (ms) :"), power_up_);
    right->addWidget(power_group_);
    right->addStretch();

    note_label_ = new QLabel(this);
    note_label_->setWordWrap(true);
    outer->addWidget(note_label_);

    auto* actions = new QHBoxLayout;
    connect_ = new QPushButton(QStringLiteral("&Connect (Reset)"), this);
    hotsync_ = new QPushButton(QStringLiteral("&Hotsync"), this);
    abort_ = new QPushButton(QStringLiteral("&Abort"), this);
    connect_->setDefault(true);
    actions->addWidget(connect_);
    actions->addWidget(hotsync_);
    actions->addWidget(abort_);
    actions->addStretch();
    outer->addLayout(actions);
    show_dialog_box_ = new QCheckBox(
        QStringLiteral("Show this dialog before attempting to contact target (Otherwise only display on Error)"), this);
    outer->addWidget(show_dialog_box_);

    // The hooks capture this, so the destructor has to clear them. They are set before
    // form_create() so that the model can already use them there.
    model_.changed = [this] { refresh(); };
    model_.open_url = [](std::string_view url) { QDesktopServices::openUrl(QUrl(q(url))); };
    model_.inform = [this](std::string_view text) { QMessageBox::information(this, tr("Information"), q(text)); };

    // activated comes from the user alone, not from setCurrentIndex(). collect() runs first, since
    // a redraw asked for by the model's handler would put the stored values over newer ones in the
    // controls.
    connect(interface_box_, &QComboBox::activated, this, [this](int i) {
        collect();
        model_.debug_interface_type_change(i);
    });
    connect(port_box_, &QComboBox::activated, this, [this](int i) { model_.pc_port_change(i); });
    connect(speed_box_, &QComboBox::activated, this, [this](int i) { model_.speed_index = i; });
    connect(add_button_, &QPushButton::clicked, this, [this] {
        collect();
        model_.button4_click();
    });
    connect(refresh_button_, &QPushButton::clicked, this, [this] {
        collect();
        model_.button5_click();
    });
    connect(trim_box_, &QCheckBox::clicked, this, [this](bool on) {
        collect();
        model_.custom_trim_checkbox_click(on);
    });
    // Emitted on Enter and on loss of focus, so a typed value is checked without a button press.
    // take_trim_field() filters out the calls that bring nothing new.
    connect(trim_field_, &QLineEdit::editingFinished, this, [this] { take_trim_field(); });
    connect(relay_box_, &QCheckBox::clicked, this, [this](bool on) { model_.relay_checkbox_click(on); });
    connect(help_link_, &QLabel::linkActivated, this, [this] { model_.help_faq_link_click(); });
    connect(demo_link_, &QLabel::linkActivated, this, [this] { model_.demoboard_label2_click(); });
    connect(adapter_button_, &QPushButton::clicked, this, [this] { model_.show_connections_button_click(); });
    // The three closing buttons follow one path: the model's click handler, then finish(), which
    // may still keep the dialog open after the handler has run.
    connect(connect_, &QPushButton::clicked, this, [this] {
        model_.button1_click();
        finish(ModalResult::connect);
    });
    connect(hotsync_, &QPushButton::clicked, this, [this] {
        model_.button3_click();
        finish(ModalResult::hotsync);
    });
    connect(abort_, &QPushButton::clicked, this, [this] {
        model_.button2_click();
        finish(ModalResult::abort);
    });
    model_.form_create();
    refresh();
}

// The model is held by reference and can outlive the dialog. A hook left in place would then be
// called with a pointer to a destroyed object.
ConnectionDialog::~ConnectionDialog() {
    model_.changed = nullptr;
    model_.open_url = nullptr;
    model_.inform = nullptr;
}

// Copies the model into the controls, also when the model asks for it through changed. The flag
// stops nested calls, and take_trim_field() checks it too: disabling or hiding the focused trim
// field here can make it emit editingFinished while the form is only half updated.
void ConnectionDialog::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    const ConnectionDialogModel& m = model_;
    setWindowTitle(q(m.caption));
    show_label(error_label_, m.error_label);
    QFont heading = error_label_->font();
    heading.setBold(m.heading_bold);
    error_label_->setFont(heading);
    fill(interface_box_, m.interface_items, m.interface_index);
    interface_box_->setVisible(!m.interface_as_label);
    interface_label_->setVisible(m.interface_as_label);
    // In label form the first item stands for the list; with no items the label keeps its earlier
    // text.
    if (m.interface_as_label && !m.interface_items.empty()) interface_label_->setText(q(m.interface_items.front()));
    fill(port_box_, m.port_lines, m.port_index);
    port_box_->setVisible(m.port_box_visible);
    show_label(port_value_label_, m.port_value_interface_label);
    help_link_->setVisible(m.help_faq_visible);
    scanning_label_->setVisible(m.scanning_visible);
    add_button_->setText(q(m.button4_caption));
    show_label(cable_detected_, m.cable_detected_value);
    show_label(cable_version_, m.cable_flash_version_value);
    show_label(voltage_, m.mcu_voltage_value);
    show_label(reset_line_, m.mcu_reset_line_value);
    // The captions go with their values: a build without the cable's answer shows neither.
    for (QWidget* w : {static_cast<QWidget*>(cable_detected_), static_cast<QWidget*>(cable_version_),
                       static_cast<QWidget*>(cable_detected_caption_), static_cast<QWidget*>(cable_version_caption_)})
        w->setVisible(m.cable_labels_visible);
    reset_line_->setVisible(m.cable_labels_visible || m.demo_labels_visible);
    reset_line_caption_->setVisible(m.cable_labels_visible || m.demo_labels_visible);
    voltage_->setVisible(m.voltage_visible && m.cable_labels_visible);
    voltage_caption_->setVisible(m.voltage_visible && m.cable_labels_visible);
    adapter_button_->setVisible(m.adapter_button_visible);
    demo_label_->setVisible(m.demo_labels_visible);
    demo_link_->setVisible(m.demo_labels_visible);
    // A negative cpu_index falls back to the first item. There is no upper limit here, so the
    // model has to keep the index below the item count.
    cpu_label_->setText(m.cpu_items.empty() ? QString() : q(m.cpu_items[static_cast<std::size_t>(std::max(m.cpu_index, 0))]));
    show_label(note_label_, m.note_label);
    speed_group_->setVisible(m.speed_group_visible);
    // A caption with a gap for the field ("Use IO_DELAY_CNT =    (Decimal) ...") has the field
    // in the gap; one without ends with the field.
    const QString caption = q(m.io_delay_caption);
    // In the caption quoted above, the first run of three spaces starts at 18 and the next
    // non-space is at 22, so "Use IO_DELAY_CNT =" goes before the field and the text from
    // "(Decimal)" on goes after it. Without such a run, or with only spaces after it, the whole
    // trimmed caption goes in front and the label behind the field is hidden.
    const qsizetype gap = caption.indexOf(QLatin1String("   "));
    const qsizetype resume = gap < 0 ? -1 : caption.indexOf(QRegularExpression(QStringLiteral("\\S")), gap);
    io_delay_caption_->setText(gap < 0 || resume < 0 ? caption.trimmed() : caption.left(gap).trimmed());
    io_delay_after_->setText(gap < 0 || resume < 0 ? QString() : caption.mid(resume).trimmed());
    io_delay_after_->setVisible(!io_delay_after_->text().isEmpty());
    io_delay_->setValue(m.io_delay_field);
    io_delay_->setEnabled(m.io_delay_enabled);
    show_label(speed_label_, m.speed_label);
    fill(speed_box_, m.speed_lines, m.speed_index);
    speed_box_->setEnabled(m.speed_list_enabled);
    show_label(speed_note_, m.speed_note);
    frequency_group_->setVisible(m.frequency_group_visible);
    frequency_group_->setEnabled(m.frequency_enabled);
    unsecure_box_->setVisible(m.unsecure_visible);
    unsecure_box_->setChecked(m.unsecure_checked);
    trim_group_->setVisible(m.trim_group_visible);
    trim_box_->setChecked(m.trim_edit_enabled);
    trim_field_->setEnabled(m.trim_edit_enabled);
    // Must stay the same format that take_trim_field() compares against; another one would make an
    // untouched field look edited.
    trim_field_->setText(QString::number(m.trim_value, 'f', 2));
    trim_range_->setText(q(m.trim_range_text));
    trim_default_->setText(q(m.trim_default_text));
    // An index other than 1 counts as automatic, and the next collect() stores 0 for it.
    frequency_auto_->setChecked(m.frequency_index != 1);
    frequency_given_->setChecked(m.frequency_index == 1);
    frequency_field_->setText(q(m.frequency_text));
    reset_group_->setTitle(q(m.reset_group_caption));
    reset_delay_box_->setChecked(m.reset_delay_checked);
    // Text that does not start with a number becomes 0, and the spin box limits the rest to its
    // range: "250" shows 250, "70000" shows 65535.
    reset_delay_->setValue(std::atoi(m.reset_delay_text.c_str()));
    power_group_->setVisible(m.power_group_visible);
    relay_box_->setChecked(m.relay_checked);
    relay_box_->setEnabled(m.relay_enabled);
    for (QWidget* w : {static_cast<QWidget*>(power_off_box_), static_cast<QWidget*>(voltage_box_),
                       static_cast<QWidget*>(power_down_), static_cast<QWidget*>(power_up_)})
        w->setEnabled(m.power_controls_enabled);
    power_off_box_->setChecked(m.power_off_on_exit_checked);
    voltage_box_->setCurrentIndex(m.voltage_index);
    power_down_->setValue(m.power_down_delay);
    power_up_->setValue(m.power_up_delay);
    show_dialog_box_->setChecked(m.show_dialog_checked);
    show_dialog_box_->setVisible(m.show_dialog_visible);
    connect_->setText(q(m.connect_caption));
    hotsync_->setVisible(m.hotsync_visible);
    // Shown or hidden parts and longer texts: the dialog follows its controls.
    if (isVisible()) ui::fit_window_to_contents(*this, true);
    refreshing_ = false;
}

// Copy what the user edited into the model before a handler reads it.
void ConnectionDialog::collect() {
    // The plain fields are stored before the trim check, because the redraw that check can cause
    // would replace controls still unread with the model's old values, and the user's edits would
    // be lost.
    model_.reset_delay_checked = reset_delay_box_->isChecked();
    model_.reset_delay_text = std::to_string(reset_delay_->value());
    model_.power_off_on_exit_checked = power_off_box_->isChecked();
    model_.voltage_index = voltage_box_->currentIndex();
    model_.power_down_delay = power_down_->value();
    model_.power_up_delay = power_up_->value();
    model_.show_dialog_checked = show_dialog_box_->isChecked();
    model_.port_index = port_box_->currentIndex();
    model_.io_delay_field = io_delay_->value();
    // While the group is hidden the box holds no choice of the user's, so the model keeps its own
    // index.
    if (model_.speed_group_visible) model_.speed_index = speed_box_->currentIndex();
    model_.frequency_index = frequency_given_->isChecked() ? 1 : 0;
    model_.frequency_text = frequency_field_->text().toStdString();
    model_.unsecure_checked = unsecure_box_->isChecked();
    model_.trim_edit_enabled = trim_box_->isChecked();
    // Last: a changed trim field is range checked (which refreshes the controls).
    take_trim_field();
}

// Compares texts, not numbers. A trim_value of 31250.004 shows as 31250.00, so leaving the field
// alone keeps the stored value instead of rounding it to what is shown. Typing 31250.5 differs
// from the shown text and sends 31250.5 to the model.
void ConnectionDialog::take_trim_field() {
    if (refreshing_ || !model_.trim_group_visible) return;
    const QString text = trim_field_->text();
    if (text == QString::number(model_.trim_value, 'f', 2)) return;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Nothing readable is out of range too: the default comes back with the message.
    model_.custom_trim_editbox_exit(ok ? value : -1.0);
}

// Closes the dialog with the given result unless the model objects. The edits are collected first
// because close_problem() looks at the model, not at the controls. The code given to done() is
// what exec() returns in run().
void ConnectionDialog::finish(ModalResult result) {
    collect();
    // A bad frequency keeps the dialog up, with what the user typed.
    const std::string problem = model_.close_problem(result);
    if (!problem.empty()) {
        QMessageBox::warning(this, windowTitle(), q(problem));
        frequency_field_->setFocus();
        return;
    }
    done(static_cast<int>(result));
}

// Replaces QDialog's own handling, which would reject the dialog. The edits are stored as with the
// buttons, but close_problem() is not asked, so a bad frequency does not hold the window open.
void ConnectionDialog::closeEvent(QCloseEvent* event) {
    // The window's close box: modal result 2.
    collect();
    event->accept();
    done(static_cast<int>(ModalResult::closed));
}

void ConnectionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // As large as its controls ask, and its title bar on the screen.
    ui::fit_window_to_contents(*this);
    const QScreen* shown_on = screen();
    if (!shown_on) return;
    const QRect room = shown_on->availableGeometry();
    const QRect at = frameGeometry();
    // QRect::right() is the last pixel inside, hence the + 1: with room from 0 to 1919 and a frame
    // 800 wide, the left edge may go up to 1120. For a frame larger than the room, max() keeps the
    // upper limit from falling below the lower one, which std::clamp requires, and the top left
    // corner stays on the screen.
    move(std::clamp(at.left(), room.left(), std::max(room.left(), room.right() + 1 - at.width())),
         std::clamp(at.top(), room.top(), std::max(room.top(), room.bottom() + 1 - at.height())));
}

// refresh() follows form_show() so that the controls start from what the model holds at that
// point, whether or not it called changed itself. form_close() gets the result whichever way the
// dialog ended.
ModalResult ConnectionDialog::run() {
    model_.form_show();
    refresh();
    int code = exec();
    // Escape rejects the dialog: the same as the close box.
    if (code == QDialog::Rejected) code = static_cast<int>(ModalResult::closed);
    // The remaining codes come from done() in finish() or closeEvent(), which cast a ModalResult
    // to int, so casting back restores it.
    const auto result = static_cast<ModalResult>(code);
    model_.form_close(result);
    return result;
}

} // namespace varnok
