// The ColdFire V1 programs' own cable escapes: background line, target voltage, reset flag,
// and the power switched off at the end of a session.
#include "probe/coldfire/cfv1_cable_commands.h"

#include <string>
#include <string_view>

#include "base/kstring.h"
#include "probe/coldfire/cfv1_commands.h"

namespace varnok::coldfire {

using namespace cfv1;

// Only the name is converted, so the text searched for must already be upper case.
bool name_contains(std::string_view name, std::string_view what) {
    return upper_case(name).find(what) != std::string::npos;
}

void Cfv1CableCommands::cable_escape(std::uint8_t sub, bool long_timeout) {
    cable_.cable_put_byte(kEscape);
    if (long_timeout)
        cable_.cable_send_last_byte_long(sub);
    else
        cable_.cable_send_last_byte(sub);
}

// Same command as cf_cable_line_release; only the last byte differs, 0 here and 255 there.
void Cfv1CableCommands::cf_cable_line_low() {
    cable_.cable_put_byte(kEscape);
    cable_.cable_put_byte(7);
    cable_.cable_send_last_byte(0);
}

void Cfv1CableCommands::cf_cable_line_release() {
    cable_.cable_put_byte(kEscape);
    cable_.cable_put_byte(7);
    cable_.cable_send_last_byte(255);
}

void Cfv1CableCommands::cf_cable_clear_reset_flag() { cable_escape(9); }

std::uint8_t Cfv1CableCommands::cf_cable_read_target_voltage() {
    // Cables that cannot measure report full scale, which lets cf_cable_check_reset pass its
    // voltage test.
    if (!cable_.kind().target_voltage)
        return 255;
    std::uint16_t word = 0;
    cable_.until_answered([&] {
        cable_escape(2);
        word = cable_.cable_receive_word();
    });
    std::uint8_t value = static_cast<std::uint8_t>(word >> 8);
    // Newer cables need the high byte doubled: 0x6000 gives 96 * 2 = 192. From 0x8000 on, doubling
    // would overflow eight bits, so the result is held at 255.
    if (cable_.version().major > 4)
        value = word > 0x7FFF ? 255 : static_cast<std::uint8_t>(value * 2);
    return value;
}

int Cfv1CableCommands::cf_cable_check_reset() {
    // Full scale 255 counts as 5, in integer arithmetic: 51 gives 1 and passes, 50 gives 0 and
    // ends without asking for the reset state.
    if (cf_cable_read_target_voltage() * 5 / 255 < 1)
        return 0;
    cable_escape(6);
    const std::uint8_t low = static_cast<std::uint8_t>(cable_.cable_receive_word());
    if (!(low & 0x80))
        return 0;
    // Bit 7 alone (0x80) returns 2 and leaves the flag set; with bit 6 too (0xC0) the flag is
    // cleared and 1 returned.
    if (!(low & 0x40))
        return 2;
    cf_cable_clear_reset_flag();
    return 1;
}

void Cfv1CableCommands::cfv1_power_off_on_exit() {
    const CablePower& p = cable_.power();
    if (!p.use_relays || !p.power_off_on_exit || !cable_.link_good())
        return;
    // The name is consulted only for a windriver cable without power relays of its own kind.
    if (cable_.kind().power_relays || (cable_.windriver() && name_contains(cable_.description(), "MINI")))
        cable_.cable_power_off();
}

} // namespace varnok::coldfire
