#pragma once
// Register access to a parallel port: data (base), status (base + 1) and control (base + 2).
// The cable layer drives the handshake register by register; the simulator stands in for
// the port behind the same interface.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/open_result.h"

namespace varnok {

enum class ParallelRegister : std::uint8_t { data = 0, status = 1, control = 2 };

class PortIo {
public:
    virtual ~PortIo() = default;

    // Base address the port was opened at (data register).
    virtual std::uint16_t base_address() const = 0;

    // Take the port for this program (others cannot drive it meanwhile) and give it back.
    // Reads and writes of an unclaimed port do nothing and read 0xFF.
    virtual bool claim() = 0;
    virtual void release() = 0;
    virtual bool claimed() const = 0;

    virtual std::uint8_t read_register(ParallelRegister reg) = 0;
    virtual void write_register(ParallelRegister reg, std::uint8_t value) = 0;

    // Why the last claim or register access failed (empty after success).
    virtual const std::string& last_error() const = 0;

    // An in-process device (the simulator): what it is asked is done by the time the call
    // returns, and it needs no settling time. Host waits that only give real hardware time
    // to settle are left out for such a device; the commands it is sent stay the same.
    virtual bool answers_at_once() const { return false; }

    std::uint8_t read_data() { return read_register(ParallelRegister::data); }
    std::uint8_t read_status() { return read_register(ParallelRegister::status); }
    std::uint8_t read_control() { return read_register(ParallelRegister::control); }
    void write_data(std::uint8_t v) { write_register(ParallelRegister::data, v); }
    void write_control(std::uint8_t v) { write_register(ParallelRegister::control, v); }

    // Address form used by the cable layer: base, base + 1, base + 2 select the register;
    // any other address reads 0xFF and ignores writes.
    std::uint8_t in_byte(std::uint16_t address);
    void out_byte(std::uint16_t address, std::uint8_t value);
};

struct ParallelPortInfo {
    int number = 0;               // 1 for the first port (parport0)
    std::uint16_t base_address = 0;
    std::string device;           // e.g. "/dev/parport0", or a simulator name
};

// Lists and opens parallel ports. Code that uses ports takes a provider reference; programs
// pass `port_io_provider()`, tests pass their own.
class PortIoProvider {
public:
    virtual ~PortIoProvider() = default;
    virtual std::vector<ParallelPortInfo> list_ports() = 0;
    // Open the port at a base address (not yet claimed).
    virtual OpenResult<PortIo> open(std::uint16_t base_address) = 0;
};

// The real back end: parallel ports of the kernel's parport driver through ppdev. Port
// numbers and base addresses come from <proc_root>/parport<N>/base-addr (number N + 1), the
// device is <device_dir>/parport<N>; both folders are parameters for tests.
class PpdevPortIoProvider final : public PortIoProvider {
public:
    explicit PpdevPortIoProvider(std::filesystem::path proc_root = "/proc/sys/dev/parport",
                                 std::filesystem::path device_dir = "/dev");
    std::vector<ParallelPortInfo> list_ports() override;
    OpenResult<PortIo> open(std::uint16_t base_address) override;

private:
    std::filesystem::path proc_root_;
    std::filesystem::path device_dir_;
};

// The provider programs use: the installed one (simulator) or the real back end (ppdev).
PortIoProvider& port_io_provider();
// Install a provider (not owned; must outlive its use); nullptr restores the real back end.
void set_port_io_provider(PortIoProvider* provider);

} // namespace varnok
