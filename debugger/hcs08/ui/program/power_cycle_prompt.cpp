#include "power_cycle_prompt.h"

#include <iostream>

#include "probe/interface/power_prompt.h"
#include "probe/interface/ui/qt_prompts.h"

namespace varnok::app {

PowerCyclePrompt::PowerCyclePrompt(bool headless, std::function<void(std::string_view)> status, std::ostream* err)
    : headless_(headless), status_(std::move(status)), err_(err) {}

PowerCyclePrompt::~PowerCyclePrompt() = default;

bool PowerCyclePrompt::power_cycle() {
    if (headless_) {
        (err_ ? *err_ : std::cerr) << kPowerCycleCaption << ": " << kPowerCycleUnanswered
                                   << " - no display to ask, not cycled." << std::endl;
        if (status_) status_(kPowerCycleUnanswered);
        return false;
    }
    // Centred on the screen and on top of every window, so it has no parent.
    if (!dialog_) dialog_ = std::make_unique<PowerCycleDialog>();
    dialog_->show_power_dialog(kPowerCyclePrompt);
    return true;
}

}  // namespace varnok::app
