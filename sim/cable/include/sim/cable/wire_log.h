#pragma once
// A record of the host's traffic with the simulated interfaces, for comparing what two builds
// of the host code send and receive. `VARNOK_SIM_WIRE_LOG=<file>` makes a simulator put its
// device factories behind recording ones: every frame the host writes to or reads from a
// device it opened through them is appended to the file as one line,
//   <device> <direction> <hex bytes>
// with ">" for host to device and "<" for device to host (parallel ports: one line per
// register access, the register named first). Settings that are not data (purges, time-outs,
// line states) are recorded with "=". Reads that bring nothing are left out: how often a
// host polls an empty line is not traffic.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/devices.h"

namespace varnok::sim::cable {

class WireLog {
public:
    // Appends to `path`; a file that cannot be opened is reported on standard error once and
    // nothing is recorded.
    explicit WireLog(const std::string& path);
    ~WireLog();
    WireLog(const WireLog&) = delete;
    WireLog& operator=(const WireLog&) = delete;

    // The log $VARNOK_SIM_WIRE_LOG names; nullptr when it is unset or empty.
    static std::shared_ptr<WireLog> from_environment();

    void frame(std::string_view device, char direction, std::span<const std::uint8_t> bytes);
    void note(std::string_view device, std::string_view text);

private:
    void line(std::string_view text);

    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

// Factories that hand out the devices of `inner` with their traffic recorded in `log`. The
// inner factories must outlive these.
class WireLoggedDevices {
public:
    WireLoggedDevices(const DeviceProviders& inner, std::shared_ptr<WireLog> log);
    ~WireLoggedDevices();
    DeviceProviders devices() const;

private:
    std::shared_ptr<WireLog> log_;
    std::unique_ptr<PortIoProvider> port_io_;
    std::unique_ptr<FtdiProvider> ftdi_;
    std::unique_ptr<UsbBulkProvider> usb_bulk_;
    std::unique_ptr<SerialPortProvider> serial_;
    std::unique_ptr<UdpSocketProvider> udp_;
};

} // namespace varnok::sim::cable
