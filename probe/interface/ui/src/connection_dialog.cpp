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
#include <QScrollArea>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace varnok {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

void show_label(QLabel* label, const DialogLabel& l) {
    label->setText(q(l.text));
    label->setVisible(l.visible);
    label->setEnabled(l.enabled);
    const char* color = l.color == TextColor::navy ? "navy" : l.color == TextColor::maroon ? "maroon" : nullptr;
    label->setStyleSheet(color ? QString("color: %1;").arg(color) : QString());
}

void fill(QComboBox* box, const std::vector<std::string>& items, int index) {
    box->clear();
    for (const auto& item : items) box->addItem(q(item));
    box->setCurrentIndex(index);
}

} // namespace

ConnectionDialog::ConnectionDialog(ConnectionDialogModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(q(connection_text::caption));
    setModal(true);
    // In its fullest form the dialog is taller than a small screen: the groups scroll, the
    // buttons stay below them.
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    groups_ = new QWidget(scroll);
    auto* top = new QVBoxLayout(groups_);
    top->setContentsMargins(0, 0, 0, 0);
    error_label_ = new QLabel(this);
    error_label_->setWordWrap(true);
    top->addWidget(error_label_);

    auto* iface = new QGroupBox(tr("Interface"), this);
    auto* form = new QFormLayout(iface);
    interface_box_ = new QComboBox(iface);
    interface_label_ = new QLabel(iface);
    auto* type_row = new QHBoxLayout;
    type_row->addWidget(interface_box_);
    type_row->addWidget(interface_label_);
    form->addRow(tr("Interface Type :"), type_row);
    port_box_ = new QComboBox(iface);
    port_value_label_ = new QLabel(iface);
    help_link_ = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(tr("Help")), iface);
    scanning_label_ = new QLabel(QStringLiteral("SCANNING"), iface);
    auto* port_row = new QHBoxLayout;
    port_row->addWidget(port_box_, 1);
    port_row->addWidget(port_value_label_, 1);
    port_row->addWidget(help_link_);
    port_row->addWidget(scanning_label_);
    form->addRow(tr("Port :"), port_row);
    add_button_ = new QPushButton(iface);
    refresh_button_ = new QPushButton(QStringLiteral("Refresh List"), iface);
    auto* buttons_row = new QHBoxLayout;
    buttons_row->addWidget(add_button_);
    buttons_row->addWidget(refresh_button_);
    form->addRow(buttons_row);
    top->addWidget(iface);

    auto* cable = new QGroupBox(tr("Cable"), this);
    auto* cable_form = new QFormLayout(cable);
    cable_detected_ = new QLabel(cable);
    cable_version_ = new QLabel(cable);
    voltage_ = new QLabel(cable);
    voltage_caption_ = new QLabel(tr("MCU Voltage :"), cable);
    reset_line_ = new QLabel(cable);
    cable_form->addRow(tr("Cable Detected :"), cable_detected_);
    cable_form->addRow(tr("Cable Flash Version :"), cable_version_);
    cable_form->addRow(voltage_caption_, voltage_);
    cable_form->addRow(tr("MCU Reset Line :"), reset_line_);
    demo_label_ = new QLabel(q(connection_text::embedded), cable);
    demo_link_ = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(tr("More information")), cable);
    cable_form->addRow(demo_label_, demo_link_);
    cpu_label_ = new QLabel(cable);
    cable_form->addRow(tr("CPU :"), cpu_label_);
    top->addWidget(cable);

    speed_group_ = new QGroupBox(tr("BDM Communication Speed"), this);
    auto* speed_form = new QFormLayout(speed_group_);
    io_delay_ = new QSpinBox(speed_group_);
    io_delay_->setRange(0, kMaxIoDelayCount);
    io_delay_caption_ = new QLabel(speed_group_);
    speed_form->addRow(io_delay_caption_, io_delay_);
    speed_label_ = new QLabel(speed_group_);
    speed_box_ = new QComboBox(speed_group_);
    speed_form->addRow(speed_label_, speed_box_);
    speed_note_ = new QLabel(speed_group_);
    speed_note_->setWordWrap(true);
    speed_form->addRow(speed_note_);
    top->addWidget(speed_group_);

    frequency_group_ = new QGroupBox(q(connection_text::frequency_group), this);
    auto* frequency_form = new QVBoxLayout(frequency_group_);
    frequency_auto_ = new QRadioButton(q(connection_text::frequency_auto), frequency_group_);
    frequency_given_ = new QRadioButton(q(connection_text::frequency_given), frequency_group_);
    frequency_field_ = new QLineEdit(frequency_group_);
    frequency_field_->setMaxLength(static_cast<int>(ConnectionDialogModel::kFrequencyDigits));
    frequency_field_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")),
                                                                   frequency_field_));
    auto* given_row = new QHBoxLayout;
    given_row->addWidget(frequency_given_);
    given_row->addWidget(frequency_field_);
    given_row->addWidget(new QLabel(q(connection_text::frequency_decimal), frequency_group_));
    frequency_form->addWidget(frequency_auto_);
    frequency_form->addLayout(given_row);
    top->addWidget(frequency_group_);

    reset_group_ = new QGroupBox(this);
    auto* reset_row = new QHBoxLayout(reset_group_);
    reset_delay_box_ = new QCheckBox(tr("Delay after Reset and before communicating to target for"), reset_group_);
    reset_delay_ = new QSpinBox(reset_group_);
    reset_delay_->setRange(0, 65535);
    reset_row->addWidget(reset_delay_box_);
    reset_row->addWidget(reset_delay_);
    reset_row->addWidget(new QLabel(tr("milliseconds (decimal)."), reset_group_));
    top->addWidget(reset_group_);

    unsecure_box_ = new QCheckBox(q(connection_text::unsecure), this);
    top->addWidget(unsecure_box_);

    trim_group_ = new QGroupBox(tr("Trim Options"), this);
    auto* trim_form = new QGridLayout(trim_group_);
    trim_box_ = new QCheckBox(q(connection_text::trim_checkbox), trim_group_);
    trim_field_ = new QLineEdit(trim_group_);
    trim_field_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,6}(\\.[0-9]{0,2})?")), trim_field_));
    trim_range_ = new QLabel(trim_group_);
    trim_default_ = new QLabel(trim_group_);
    trim_form->addWidget(trim_box_, 0, 0);
    trim_form->addWidget(trim_field_, 0, 1);
    trim_form->addWidget(new QLabel(tr("Hz"), trim_group_), 0, 2);
    trim_form->addWidget(trim_range_, 1, 0);
    trim_form->addWidget(trim_default_, 1, 1, 1, 2);
    top->addWidget(trim_group_);

    power_group_ = new QGroupBox(tr("Target Power"), this);
    auto* power_form = new QFormLayout(power_group_);
    relay_box_ = new QCheckBox(tr("Programmer supplies target power"), power_group_);
    power_off_box_ = new QCheckBox(tr("Switch power off on exit"), power_group_);
    voltage_box_ = new QComboBox(power_group_);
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
    top->addWidget(power_group_);

    note_label_ = new QLabel(this);
    note_label_->setWordWrap(true);
    top->addWidget(note_label_);
    adapter_button_ = new QPushButton(QStringLiteral("Socket Programming Adapter Settings ..."), this);
    top->addWidget(adapter_button_);

    auto* actions = new QHBoxLayout;
    connect_ = new QPushButton(QStringLiteral("&Connect (Reset)"), this);
    hotsync_ = new QPushButton(QStringLiteral("&Hotsync"), this);
    abort_ = new QPushButton(QStringLiteral("&Abort"), this);
    connect_->setDefault(true);
    actions->addWidget(connect_);
    actions->addWidget(hotsync_);
    actions->addWidget(abort_);
    scroll->setWidget(groups_);
    outer->addWidget(scroll, 1);
    outer->addLayout(actions);
    show_dialog_box_ = new QCheckBox(
        QStringLiteral("Show this dialog before attempting to contact target (Otherwise only display on Error)"), this);
    outer->addWidget(show_dialog_box_);

    model_.changed = [this] { refresh(); };
    model_.open_url = [](std::string_view url) { QDesktopServices::openUrl(QUrl(q(url))); };
    model_.inform = [this](std::string_view text) { QMessageBox::information(this, tr("Information"), q(text)); };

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
    connect(trim_field_, &QLineEdit::editingFinished, this, [this] { take_trim_field(); });
    connect(relay_box_, &QCheckBox::clicked, this, [this](bool on) { model_.relay_checkbox_click(on); });
    connect(help_link_, &QLabel::linkActivated, this, [this] { model_.help_faq_link_click(); });
    connect(demo_link_, &QLabel::linkActivated, this, [this] { model_.demoboard_label2_click(); });
    connect(adapter_button_, &QPushButton::clicked, this, [this] { model_.show_connections_button_click(); });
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

ConnectionDialog::~ConnectionDialog() {
    model_.changed = nullptr;
    model_.open_url = nullptr;
    model_.inform = nullptr;
}

void ConnectionDialog::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    const ConnectionDialogModel& m = model_;
    setWindowTitle(q(m.caption));
    show_label(error_label_, m.error_label);
    fill(interface_box_, m.interface_items, m.interface_index);
    interface_box_->setVisible(!m.interface_as_label);
    interface_label_->setVisible(m.interface_as_label);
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
    for (QWidget* w : {static_cast<QWidget*>(cable_detected_), static_cast<QWidget*>(cable_version_)})
        w->setVisible(m.cable_labels_visible);
    voltage_->setVisible(m.voltage_visible && m.cable_labels_visible);
    voltage_caption_->setVisible(m.voltage_visible && m.cable_labels_visible);
    demo_label_->setVisible(m.demo_labels_visible);
    demo_link_->setVisible(m.demo_labels_visible);
    cpu_label_->setText(m.cpu_items.empty() ? QString() : q(m.cpu_items[static_cast<std::size_t>(std::max(m.cpu_index, 0))]));
    show_label(note_label_, m.note_label);
    speed_group_->setVisible(m.speed_group_visible);
    io_delay_caption_->setText(q(m.io_delay_caption));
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
    trim_field_->setText(QString::number(m.trim_value, 'f', 2));
    trim_range_->setText(q(m.trim_range_text));
    trim_default_->setText(q(m.trim_default_text));
    frequency_auto_->setChecked(m.frequency_index != 1);
    frequency_given_->setChecked(m.frequency_index == 1);
    frequency_field_->setText(q(m.frequency_text));
    reset_group_->setTitle(q(m.reset_group_caption));
    reset_delay_box_->setChecked(m.reset_delay_checked);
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
    refreshing_ = false;
}

// Copy what the user edited into the model before a handler reads it.
void ConnectionDialog::collect() {
    model_.reset_delay_checked = reset_delay_box_->isChecked();
    model_.reset_delay_text = std::to_string(reset_delay_->value());
    model_.power_off_on_exit_checked = power_off_box_->isChecked();
    model_.voltage_index = voltage_box_->currentIndex();
    model_.power_down_delay = power_down_->value();
    model_.power_up_delay = power_up_->value();
    model_.show_dialog_checked = show_dialog_box_->isChecked();
    model_.port_index = port_box_->currentIndex();
    model_.io_delay_field = io_delay_->value();
    if (model_.speed_group_visible) model_.speed_index = speed_box_->currentIndex();
    model_.frequency_index = frequency_given_->isChecked() ? 1 : 0;
    model_.frequency_text = frequency_field_->text().toStdString();
    model_.unsecure_checked = unsecure_box_->isChecked();
    model_.trim_edit_enabled = trim_box_->isChecked();
    // Last: a changed trim field is range checked (which refreshes the controls).
    take_trim_field();
}

void ConnectionDialog::take_trim_field() {
    if (refreshing_ || !model_.trim_group_visible) return;
    const QString text = trim_field_->text();
    if (text == QString::number(model_.trim_value, 'f', 2)) return;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Nothing readable is out of range too: the default comes back with the message.
    model_.custom_trim_editbox_exit(ok ? value : -1.0);
}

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

void ConnectionDialog::closeEvent(QCloseEvent* event) {
    // The window's close box: modal result 2.
    collect();
    event->accept();
    done(static_cast<int>(ModalResult::closed));
}

void ConnectionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const QScreen* shown_on = screen();
    if (!shown_on) return;
    const QRect room = shown_on->availableGeometry();
    // The whole form when it fits, else as much as the screen holds (the groups scroll).
    const int frame = frameGeometry().height() - height();
    const int wanted = height() - groups_->parentWidget()->height() + groups_->sizeHint().height();
    resize(std::min(std::max(width(), sizeHint().width()), room.width()),
           std::max(minimumSizeHint().height(), std::min(wanted, room.height() - frame)));
    const QRect at = frameGeometry();
    move(std::clamp(at.left(), room.left(), std::max(room.left(), room.right() + 1 - at.width())),
         std::clamp(at.top(), room.top(), std::max(room.top(), room.bottom() + 1 - at.height())));
}

ModalResult ConnectionDialog::run() {
    model_.form_show();
    refresh();
    int code = exec();
    // Escape rejects the dialog: the same as the close box.
    if (code == QDialog::Rejected) code = static_cast<int>(ModalResult::closed);
    const auto result = static_cast<ModalResult>(code);
    model_.form_close(result);
    return result;
}

} // namespace varnok
