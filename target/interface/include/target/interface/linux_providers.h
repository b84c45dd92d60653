#pragma once
// Linux back ends for the hardware interfaces of the platform layer that this layer needs:
// parallel ports through ppdev, serial lines through termios (any rate through termios2,
// mark and space parity). Programs install them at start with install_linux_providers()
// unless the simulator supplies its own providers.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/port_io.h"
#include "platform/serial_port.h"

namespace varnok {

// Parallel ports of the kernel's parport driver. Port numbers and base addresses come from
// /proc/sys/dev/parport/parport<N>/base-addr (number N + 1), the device is /dev/parport<N>.
class PpdevPortIoProvider final : public PortIoProvider {
public:
    PpdevPortIoProvider(std::filesystem::path proc_root = "/proc/sys/dev/parport",
                        std::filesystem::path device_dir = "/dev");
    std::vector<ParallelPortInfo> list_ports() override;
    OpenResult<PortIo> open(std::uint16_t base_address) override;

private:
    std::filesystem::path proc_root_;
    std::filesystem::path device_dir_;
};

// Serial lines over termios. list_ports() names the UARTs the kernel found (/dev/ttyS<n>
// whose type is known) and the USB serial adapters (/dev/ttyUSB<n>, /dev/ttyACM<n>).
class TermiosSerialProvider final : public SerialPortProvider {
public:
    explicit TermiosSerialProvider(std::filesystem::path sys_tty = "/sys/class/tty");
    std::vector<std::string> list_ports() override;
    OpenResult<SerialPort> open(const std::string& device_path,
                                const SerialSettings& settings) override;

private:
    std::filesystem::path sys_tty_;
};

// Process-wide instances, and their installation as the platform's providers.
PpdevPortIoProvider& linux_port_io_provider();
TermiosSerialProvider& linux_serial_provider();
void install_linux_providers();

} // namespace varnok
