#pragma once
// The window that asks whether an ELF file is loaded at p_paddr or at p_vaddr: a view
// over LoadAddressDialogModel. It ends only through Yes or No.
#include <QDialog>
#include <functional>

#include "debuginfo/load_address_question.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace varnok::debuginfo {

class LoadAddressDialog final : public QDialog {
    Q_OBJECT
public:
    explicit LoadAddressDialog(QWidget* parent = nullptr);

    // Shows the Help message (caption, text). By default a message box with one OK
    // button; tests put their own here.
    using HelpPresenter = std::function<void(const QString& caption, const QString& text)>;
    void set_help_presenter(HelpPresenter presenter) { help_ = std::move(presenter); }

    const LoadAddressDialogModel& model() const { return model_; }
    // The answer as the window closed (Yes when it never was answered).
    LoadAddressAnswer answer() const { return model_.result(); }

    QPushButton* yes_button() const { return yes_; }
    QPushButton* no_button() const { return no_; }
    QPushButton* help_button() const { return help_button_; }
    QCheckBox* dont_ask_box() const { return dont_ask_; }

    // Escape and the window manager's close are ignored until Yes or No was pressed.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void help_button_click();

    LoadAddressDialogModel model_;
    HelpPresenter help_;
    QPushButton* yes_;
    QPushButton* no_;
    QPushButton* help_button_;
    QCheckBox* dont_ask_;
};

// Asks through a new LoadAddressDialog each time, modal over `parent`.
class QtLoadAddressQuestion final : public LoadAddressQuestion {
public:
    explicit QtLoadAddressQuestion(QWidget* parent = nullptr) : parent_(parent) {}
    LoadAddressAnswer ask() override;

private:
    QWidget* parent_;
};

}  // namespace varnok::debuginfo
