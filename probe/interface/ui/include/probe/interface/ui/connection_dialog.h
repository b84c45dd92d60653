/*
 * Declares a modal Qt window that shows and edits the state of a connection model it holds by
 * reference. A caller constructs it over a model and calls run(), or hands runner() to code that
 * should open the window later without knowing its type; both give back a ModalResult instead of
 * QDialog's integer code. The accessors hand out the individual controls, so other code can read
 * or operate them directly. The model has to outlive the window, and the window has to outlive any
 * function obtained from runner().
 */
#pragma once
// The connection dialog window over ConnectionDialogModel: every control shows the model's
// state, every action goes to the model's handler, and the modal result is the model's.
#include <QDialog>

#include "probe/interface/connection_dialog_model.h"

// Forward declarations are enough because this header only passes pointers around; code that calls
// into a control has to include that widget's own header.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace varnok {

class ConnectionDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ConnectionDialog(ConnectionDialogModel& model, QWidget* parent = nullptr);
    ~ConnectionDialog() override;

    // form_show, the modal loop, form_close; the result the model settled on.
    ModalResult run();
    // For ConnectionDialogModel::show_connection_problem_dialog.
    std::function<ModalResult()> runner() {
        // Captures the bare this pointer, so the function must not be called once the dialog is
        // destroyed. Each call runs this same window again rather than making a new one.
        return [this] { return run(); };
    }

    QPushButton* connect_button() const { return connect_; }
    QPushButton* hotsync_button() const { return hotsync_; }
    QPushButton* abort_button() const { return abort_; }
    // "Add LPT Port" or "Specify IP".
    QPushButton* add_button() const { return add_button_; }
    QComboBox* port_box() const { return port_box_; }
    // Beside the port box: what is wrong with the chosen port, or why none is listed.
    QLabel* port_note_label() const { return port_value_label_; }
    QComboBox* interface_box() const { return interface_box_; }
    QComboBox* speed_box() const { return speed_box_; }
    QGroupBox* frequency_group() const { return frequency_group_; }
    QRadioButton* frequency_auto() const { return frequency_auto_; }
    QRadioButton* frequency_given() const { return frequency_given_; }
    QLineEdit* frequency_field() const { return frequency_field_; }
    QCheckBox* show_dialog_box() const { return show_dialog_box_; }
    QSpinBox* io_delay_field() const { return io_delay_; }
    QCheckBox* reset_delay_box() const { return reset_delay_box_; }
    QSpinBox* reset_delay_field() const { return reset_delay_; }
    QGroupBox* speed_group() const { return speed_group_; }
    QCheckBox* unsecure_box() const { return unsecure_box_; }
    QGroupBox* trim_group() const { return trim_group_; }
    QCheckBox* trim_box() const { return trim_box_; }
    QLineEdit* trim_field() const { return trim_field_; }
    QGroupBox* power_group() const { return power_group_; }
    QLabel* cpu_label() const { return cpu_label_; }
    QLabel* note_label() const { return note_label_; }
    // The accessor and the field have different names: the heading is the label kept in
    // error_label_, just as faq_link() returns help_link_.
    QLabel* heading_label() const { return error_label_; }
    QPushButton* adapter_button() const { return adapter_button_; }
    QLabel* faq_link() const { return help_link_; }
    QLabel* cable_detected_label() const { return cable_detected_; }

protected:
    // Qt calls this when the window is asked to close, for instance from its title bar, a way out
    // that uses none of the dialog's buttons.
    void closeEvent(QCloseEvent* event) override;
    // Sizes the dialog to its controls and keeps its title bar on the screen.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void collect();
    void take_trim_field();
    void finish(ModalResult result);

    // A reference, so the window is tied to one model for its whole life and cannot be pointed at
    // another.
    ConnectionDialogModel& model_;
    bool refreshing_ = false;
    // The control pointers from here on have no initializer, so the constructor has to set each
    // one before an accessor or an event handler reads it.
    QLabel* error_label_;
    QComboBox* interface_box_;
    QLabel* interface_label_;
    QComboBox* port_box_;
    QLabel* port_value_label_;
    QLabel* help_link_;
    QLabel* scanning_label_;
    QPushButton* add_button_;
    QPushButton* refresh_button_;
    QLabel* cable_detected_caption_;
    QLabel* cable_detected_;
    QLabel* cable_version_caption_;
    QLabel* cable_version_;
    QLabel* voltage_;
    QLabel* voltage_caption_;
    QLabel* reset_line_caption_;
    QLabel* reset_line_;
    QLabel* demo_label_;
    QLabel* demo_link_;
    QLabel* cpu_label_;
    QLabel* note_label_;
    QGroupBox* speed_group_;
    QSpinBox* io_delay_;
    QLabel* io_delay_caption_;
    QLabel* io_delay_after_;
    QCheckBox* unsecure_box_;
    QGroupBox* trim_group_;
    QCheckBox* trim_box_;
    QLineEdit* trim_field_;
    QLabel* trim_range_;
    QLabel* trim_default_;
    QLabel* speed_label_;
    QComboBox* speed_box_;
    QLabel* speed_note_;
    QGroupBox* frequency_group_;
    QRadioButton* frequency_auto_;
    QRadioButton* frequency_given_;
    QLineEdit* frequency_field_;
    QGroupBox* reset_group_;
    QCheckBox* reset_delay_box_;
    QSpinBox* reset_delay_;
    QGroupBox* power_group_;
    QCheckBox* relay_box_;
    QCheckBox* power_off_box_;
    QComboBox* voltage_box_;
    QSpinBox* power_down_;
    QSpinBox* power_up_;
    QCheckBox* show_dialog_box_;
    QPushButton* adapter_button_;
    QPushButton* connect_;
    QPushButton* hotsync_;
    QPushButton* abort_;
};

} // namespace varnok
