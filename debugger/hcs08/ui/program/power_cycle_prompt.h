#pragma once
// The debugger's target power-cycle prompt: when a powered target will not enter background
// mode, the connection holds the background line low and this window asks the person to switch
// the target's power off and on. Without a display nobody can answer, so the answer is "not
// cycled" at once (with a line saying why) instead of a wait that never ends.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string_view>

#include "probe/hcs08/policies.h"

namespace varnok {
class PowerCycleDialog;
}  // namespace varnok

namespace varnok::app {

class PowerCyclePrompt final : public hcs08::bdm::PowerPrompt {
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

inline constexpr std::string_view kPowerCycleCaption = "Power Cycle Dialog";
inline constexpr std::string_view kPowerCycleUnanswered =
    "The target MCU is not responding: turn its power off (under 0.1v) and on again, then reconnect.";

}  // namespace varnok::app
