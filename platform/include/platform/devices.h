#pragma once
// The device factories a program reaches hardware through, as one set: what a cable stack is
// built over. A member left null stands for the platform's own factory (the real hardware,
// or a simulator installed behind it); tests hand in a simulator's factories directly.
#include "platform/ftdi_device.h"
#include "platform/port_io.h"
#include "platform/serial_port.h"
#include "platform/udp_socket.h"
#include "platform/usb_bulk_device.h"

namespace varnok {

struct DeviceProviders {
    PortIoProvider* port_io = nullptr;
    FtdiProvider* ftdi = nullptr;
    UsbBulkProvider* usb_bulk = nullptr;
    SerialPortProvider* serial = nullptr;
    UdpSocketProvider* udp = nullptr;

    PortIoProvider& port_io_or_platform() const { return port_io ? *port_io : port_io_provider(); }
    FtdiProvider& ftdi_or_platform() const { return ftdi ? *ftdi : ftdi_provider(); }
    UsbBulkProvider& usb_bulk_or_platform() const { return usb_bulk ? *usb_bulk : usb_bulk_provider(); }
    SerialPortProvider& serial_or_platform() const { return serial ? *serial : serial_port_provider(); }
    UdpSocketProvider& udp_or_platform() const { return udp ? *udp : udp_socket_provider(); }
};

// Set while the installed devices are in-process ones (they answer at once) in front of a
// part that runs at its own clock in wall time (a simulator at the realtime pace): a host
// polling such a device for a change has to rest between polls, or it spins while the part
// works. False for real hardware, whose every transfer takes the wire's time anyway.
void set_installed_devices_keep_wall_time(bool on);
bool installed_devices_keep_wall_time();

} // namespace varnok
