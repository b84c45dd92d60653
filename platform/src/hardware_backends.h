#pragma once
// Real back ends implemented in this library (internal header).
#include "platform/serial_port.h"
#include "platform/udp_socket.h"

namespace varnok {

SerialPortProvider& termios_serial_provider();
UdpSocketProvider& posix_udp_provider();

} // namespace varnok
