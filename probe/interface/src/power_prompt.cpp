/*
 * Presents the power-cycle request either as a dialog model with texts and image flags or as a
 * message box that answers true once inform returns.
 */
#include "probe/interface/power_prompt.h"

namespace varnok {

void PowerDialogModel::prepare(std::uint8_t) {
    caption = power_text::caption;
    label = power_text::label;
    powerdown_image = false;
    powerup_image = false;
    powerdownandup_image = true;
}

void PowerDialogModel::ok_click() { powerdown_image = powerup_image = powerdownandup_image = false; }

bool MessageBoxPowerPrompt::power_cycle() {
    prompt_.inform("Information", power_text::message_box);
    return true;
}

} // namespace varnok
