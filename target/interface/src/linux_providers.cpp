/*
 * Passes the addresses of the two process-wide Linux providers to the platform's setters.
 */
#include "target/interface/linux_providers.h"

namespace varnok {

void install_linux_providers() {
    set_port_io_provider(&linux_port_io_provider());
    set_serial_port_provider(&linux_serial_provider());
}

} // namespace varnok
