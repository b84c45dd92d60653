#pragma once
// The load dialog's form (TLoadDialog1) over its presenter: the object file with its browse
// button, the RAM and flash choices with the algorithm file, the keep-open and run-to-main
// boxes, and the Load and Cancel buttons.
#include <QDialog>
#include <QPointer>

#include "session/hcs08/load_dialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace varnok::hcs08::ui {

class LoadDialogForm final : public QDialog {
    Q_OBJECT
public:
    explicit LoadDialogForm(QWidget* parent = nullptr);

    // Fills the controls from the presenter, runs the form and, on OK, writes them back.
    bool run(Hcs08LoadDialog& dialog);

    QLineEdit* file_box() const { return file1_; }
    QRadioButton* ram_button() const { return to_ram_; }
    QRadioButton* flash_button() const { return to_flash_; }
    QLineEdit* algorithm_box() const { return file4_; }
    QCheckBox* keep_open_box() const { return keep_open_; }
    QCheckBox* gotil_main_box() const { return gotil_main_; }
    QPushButton* load_button() const { return load_; }
    QPushButton* algorithm_browse_button() const { return browse4_; }
    QLabel* flash_note() const { return flash_note_; }

private:
    void from_controls(const LoadDialogControls& c);
    void to_controls(LoadDialogControls& c) const;
    void update_enables();

    Hcs08LoadDialog* dialog_ = nullptr;
    QLineEdit* file1_;
    QPushButton* browse1_;
    QGroupBox* options_;
    QRadioButton* to_ram_;
    QRadioButton* to_flash_;
    QLineEdit* file4_;
    QPushButton* browse4_;
    QCheckBox* keep_open_;
    QLabel* flash_note_;
    QCheckBox* gotil_main_;
    QPushButton* load_;
    QPushButton* cancel_;
};

// The view the presenter shows: the form, made when first needed.
class QtLoadDialogView final : public LoadDialogView {
public:
    explicit QtLoadDialogView(QWidget* parent = nullptr) : parent_(parent) {}
    // The form goes with the view, unless its parent window took it first.
    ~QtLoadDialogView() override { delete form_.data(); }
    QtLoadDialogView(const QtLoadDialogView&) = delete;
    QtLoadDialogView& operator=(const QtLoadDialogView&) = delete;
    bool show_modal(Hcs08LoadDialog& dialog) override;
    LoadDialogForm* form() const { return form_; }

private:
    QWidget* parent_;
    QPointer<LoadDialogForm> form_;
};

}  // namespace varnok::hcs08::ui
