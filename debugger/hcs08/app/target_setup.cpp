/*
 * Makes the debug information the command loop's symbol resolver and returns a basic target layer.
 */
#include "target_setup.h"

namespace varnok::app {

std::unique_ptr<ui::TargetLayer> make_hcs08_target(ui::ShellServices& services, DebugInfo& debug_info) {
    services.loop.set_symbol_resolver(&debug_info);
    return std::make_unique<ui::BasicTargetLayer>();
}

} // namespace varnok::app
