#pragma once
// When the library's block reads and writes may use the cable's block escapes: the firmware
// can (3.20 and later), the target is halted and not secured, and a write stays clear of the
// direct-page registers 0x10-0x4F. Firmware 5 writes without the halted test, firmware 6.25
// and later without the halted and the security test.
//
// Whether the target is halted is asked once and then known until something may have
// started, reset or powered it (the library tells forget()), so a run of block reads on a
// halted target costs the cable no more status reads than the debugger's reads do.
#include <cstddef>
#include <cstdint>

#include "probe/hcs08/hcs08_cable_control.h"
#include "probe/hcs08/hcs08_extension.h"
#include "probe/hcs08/policies.h"
#include "probe/interface/debug_target.h"

namespace varnok::tavrin {

class LibraryBlockRules final : public hcs08::bdm::BlockPolicy {
public:
    // `target` answers the halted test (the controller's status register), `cable` what the
    // firmware can, `extension` the security test.
    LibraryBlockRules(TargetOperations& target, hcs08::bdm::Hcs08CableControl& cable,
                      hcs08::bdm::Hcs08Extension& extension)
        : target_(target), cable_(cable), extension_(extension) {}

    bool use_blocks(std::uint16_t address, std::size_t count, bool write) override;

    // A status read showed the target halted in background, or not.
    void saw_halted(bool halted) { known_halted_ = halted; }
    void forget() { known_halted_ = false; }
    bool known_halted() const { return known_halted_; }

private:
    TargetOperations& target_;
    hcs08::bdm::Hcs08CableControl& cable_;
    hcs08::bdm::Hcs08Extension& extension_;
    bool known_halted_ = false;
};

}  // namespace varnok::tavrin
