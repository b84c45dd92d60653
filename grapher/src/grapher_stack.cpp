/*
 * Builds the driver, cable, binder, demo and session from one set of options. Each takes
 * references to earlier ones, so the class must declare them in this order.
 */
#include "grapher/grapher_stack.h"

namespace varnok::grapher {

std::string firmware_library_beside(const std::filesystem::path& program_dir) {
    return (program_dir / std::string(kFirmwareLibraryFile)).string();
}

// prompts must be set; a null clock or serial falls back to the system one.
GrapherStack::GrapherStack(const GrapherOptions& o)
    : driver_(o.usb_locator),
      usb_(driver_, o.clock ? *o.clock : system_clock()),
      binder_([prompts = o.prompts](std::string_view text) { prompts->error(text); }),
      demo_(usb_, binder_, *o.prompts, o.firmware_library),
      session_(o.variant, GrapherSession::Services{o.serial ? *o.serial : serial_port_provider(), o.registry, demo_,
                                                   o.clock ? *o.clock : system_clock()}) {}

}  // namespace varnok::grapher
