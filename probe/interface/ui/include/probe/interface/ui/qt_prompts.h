#pragma once
// Message boxes for the interface layer's questions, and the power-cycle window.
#include <QDialog>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string_view>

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
class PowerCycleDialog final : public QDialog {
    Q_OBJECT
public:
    explicit PowerCycleDialog(QWidget* parent = nullptr);
    // Returns once the window is closed.
    void show_power_dialog(std::uint8_t kind);
    const PowerDialogModel& model() const { return model_; }
    QPushButton* ok_button() const { return ok_; }

private:
    void refresh();
    PowerDialogModel model_;
    QLabel* label_;
    QLabel* picture_;
    QPushButton* ok_;
};

// The power-cycle prompt of a windowed program: the window asks. Without a display nobody can
// answer, so the answer is "not cycled" at once (with a line saying why) instead of a wait
// that never ends.
class PowerCyclePrompt final : public PowerPrompt {
public:
    // Without a display the reason is a status line, and the question with its answer goes to
    // `err` (standard error when null) as every other unanswered question does.
    PowerCyclePrompt(bool headless, std::function<void(std::string_view)> status, std::ostream* err = nullptr);
    ~PowerCyclePrompt() override;
    bool power_cycle() override;
    // The window once it has been shown (on a display only).
    PowerCycleDialog* dialog() const { return dialog_.get(); }

private:
    bool headless_;
    std::function<void(std::string_view)> status_;
    std::ostream* err_;
    std::unique_ptr<PowerCycleDialog> dialog_;
};

} // namespace varnok
