#pragma once
// The power-cycle prompt of every family and program: the user switches the target's power off
// and on while the cable holds the background line low, so the chip starts in background mode.
#include <cstdint>
#include <string_view>

#include "probe/interface/user_prompt.h"

namespace varnok {

namespace power_text {
inline constexpr std::string_view caption = "Power Cycle Dialog";
inline constexpr std::string_view label =
    "The target MCU is not responding. Please turn MCU power off (Under 0.1v), turn MCU power on, and then "
    "click OK.";
inline constexpr std::string_view message_box =
    "The target MCU is not responding. Please turn MCU power off (Under 0.1v), turn MCU power on, and then "
    "click OK. This will attempt to enter debug mode through a power on reset sequence (BKGD currently is "
    "driven low).";
// What a program without a display says instead of asking.
inline constexpr std::string_view unanswered =
    "The target MCU is not responding: turn its power off (under 0.1v) and on again, then reconnect.";
} // namespace power_text

inline constexpr std::uint8_t kPowerCyclePrompt = 2;

// Returns once the user has answered: true when the power was switched off and on, false when
// nobody could be asked (the target is then left as it was).
class PowerPrompt {
public:
    virtual ~PowerPrompt() = default;
    virtual bool power_cycle() = 0;
};

// The window's state (`Tbdcpowerdialogform`).
struct PowerDialogModel {
    std::string_view caption;
    std::string_view label;
    bool powerdown_image = false;
    bool powerup_image = false;
    bool powerdownandup_image = false;

    void prepare(std::uint8_t kind);
    // OK: hide the pictures so the next showing starts clean.
    void ok_click();
};

// Before the windows exist (and in programs without windows): an information box.
class MessageBoxPowerPrompt final : public PowerPrompt {
public:
    explicit MessageBoxPowerPrompt(UserPrompt& prompt) : prompt_(prompt) {}
    bool power_cycle() override;

private:
    UserPrompt& prompt_;
};

} // namespace varnok
