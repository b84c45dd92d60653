/*
 * Hands out one process-wide NoUsbInterfaces object, built on the first call.
 */
#include "probe/usb/usb_interfaces.h"

namespace varnok {

NoUsbInterfaces& no_usb_interfaces() {
    static NoUsbInterfaces none;
    return none;
}

} // namespace varnok
