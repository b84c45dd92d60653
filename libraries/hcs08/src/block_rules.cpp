#include "block_rules.h"

#include "probe/hcs08/hcs08_register_numbers.h"

namespace varnok::tavrin {

bool LibraryBlockRules::use_blocks(std::uint16_t address, std::size_t count, bool write) {
    if (!cable_.identity().cable_block_capable || count == 0) return false;
    // The direct-page registers are written one by one: a block escape would also write
    // the registers between the ones meant.
    if (write && address <= 0x4F && address + count - 1 > 0x0F) return false;
    const std::uint8_t major = cable_.identity().cable_version_major;
    const std::uint8_t minor = cable_.identity().cable_version_minor;
    const bool late_firmware = major == 6 && minor >= 25;
    const bool skip_halted = write && (major == 5 || late_firmware);
    const bool skip_security = write && late_firmware;
    if (!skip_halted) {
        if (!known_halted_) {
            const auto status = target_.read_debug_register(hcs08::hcs08_debug_register::kBdcscr);
            known_halted_ = status && (*status & hcs08::bdcscr::BDMACT) != 0;
        }
        if (!known_halted_) return false;
    }
    return skip_security || !extension_.target_is_secured();
}

}  // namespace varnok::tavrin
