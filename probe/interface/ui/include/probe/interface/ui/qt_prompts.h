#pragma once
// Message boxes for the interface layer's questions, and the power-cycle window.
#include <QDialog>

#include "probe/interface/power_prompt.h"
#include "probe/interface/user_prompt.h"

class QLabel;
class QPushButton;

namespace varnok {

class QtUserPrompt final : public UserPrompt {
public:
    explicit QtUserPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    bool confirm(std::string_view caption, std::string_view text) override;
    void inform(std::string_view caption, std::string_view text) override;

private:
    QWidget* parent_;
};

// `Tbdcpowerdialogform`: always on top, OK only.
class PowerCycleDialog final : public QDialog, public PowerPrompt {
    Q_OBJECT
public:
    explicit PowerCycleDialog(QWidget* parent = nullptr);
    void show_power_dialog(std::uint8_t kind) override;
    const PowerDialogModel& model() const { return model_; }
    QPushButton* ok_button() const { return ok_; }

private:
    void refresh();
    PowerDialogModel model_;
    QLabel* label_;
    QLabel* picture_;
    QPushButton* ok_;
};

} // namespace varnok
