#pragma once
// Real back ends implemented in this library (internal header).
#include "platform/udp_socket.h"

namespace varnok {

UdpSocketProvider& posix_udp_provider();

} // namespace varnok
