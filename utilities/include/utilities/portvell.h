#pragma once
// Portvell, the parallel-port address utility: one dialog that shows which of LPT1 to LPT5
// the kernel lists and keeps base addresses for the others in the shared settings, where
// every program's port scan reads them. The dialog's model is the connection layer's; this
// is what the program puts behind it.
#include <string_view>

#include "platform/port_io.h"
#include "platform/shared_settings.h"
#include "probe/interface/address_dialogs.h"
#include "probe/interface/port_registry.h"

namespace varnok::utilities {

inline constexpr std::string_view kPortvellExplanation =
    "This dialog lets the Varnok programs use parallel ports given by their I/O base address, such as "
    "virtual ports or ports on PCI cards that the system does not list. The settings are stored in the "
    "shared settings (registry.ini) and used by all the Varnok programs.";

class Portvell {
public:
    // `ports` lists the kernel's parallel ports; `settings` is the shared registry.ini.
    Portvell(PortIoProvider& ports, SharedSettings& settings);

    ParallelAddressDialogModel& dialog() { return dialog_; }
    // Why the last write of the shared settings failed; empty when none did.
    const std::string& write_error() const { return write_error_; }

private:
    std::string write_error_;
    PortRegistry registry_;
    ParallelPortsLptSource source_;
    ParallelAddressDialogModel dialog_;
};

} // namespace varnok::utilities
