#pragma once
// A serial line: any baud rate the driver can make (not only the standard ones), mark and
// space parity, modem lines, reads with a time-out.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/open_result.h"

namespace varnok {

enum class Parity : std::uint8_t { none, odd, even, mark, space };
enum class StopBits : std::uint8_t { one, one_and_half, two };

struct SerialSettings {
    std::uint32_t baud_rate = 9600;
    int data_bits = 8;          // 5 to 8
    Parity parity = Parity::none;
    StopBits stop_bits = StopBits::one;
    bool dtr = false;           // line states set at open
    bool rts = false;
};

// Parity from the letters settings files use: "E", "O", "M", "S" (any case); else none.
Parity parity_from_letter(char letter);

struct SerialRead {
    std::size_t count = 0;      // bytes placed in the buffer
    bool timed_out = false;     // fewer bytes than asked for arrived in time
    bool error = false;         // the line failed (device gone); see last_error()
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    virtual const std::string& device_path() const = 0;
    virtual bool is_open() const = 0;

    // Each returns false and sets last_error() when the driver refuses.
    virtual bool configure(const SerialSettings& settings) = 0;
    virtual bool set_baud_rate(std::uint32_t baud_rate) = 0;
    virtual bool set_dtr(bool on) = 0;
    virtual bool set_rts(bool on) = 0;

    // Queue bytes for sending; returns how many were accepted.
    virtual std::size_t write(std::span<const std::uint8_t> data) = 0;
    // Read up to buffer.size() bytes, waiting at most `timeout` in all.
    virtual SerialRead read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;

    virtual std::size_t input_waiting() = 0;
    virtual std::size_t output_waiting() = 0;
    // Block until queued output has gone out.
    virtual bool drain() = 0;
    virtual void flush_input() = 0;
    virtual void flush_output() = 0;

    // Framing, parity and overrun errors since the previous call (0 when not known).
    virtual std::uint32_t take_line_errors() = 0;

    virtual const std::string& last_error() const = 0;
    virtual void close() = 0;
};

class SerialPortProvider {
public:
    virtual ~SerialPortProvider() = default;
    // Serial devices present (e.g. "/dev/ttyS0", "/dev/ttyUSB0").
    virtual std::vector<std::string> list_ports() = 0;
    virtual OpenResult<SerialPort> open(const std::string& device_path,
                                        const SerialSettings& settings) = 0;
    // The device this provider itself puts behind COMn (a simulator's line), ahead of any
    // mapping the user made; empty for none.
    virtual std::string com_device(int /*n*/) const { return {}; }
};

// The real back end: serial lines over the Linux tty driver (termios2, so any baud rate the
// chip can make, and mark and space parity). list_ports() names the UARTs the kernel found
// (a tty whose UART type is known, e.g. /dev/ttyS0) and the USB serial adapters
// (/dev/ttyUSB<n>, /dev/ttyACM<n>); the tty class folder is a parameter for tests.
class TermiosSerialProvider final : public SerialPortProvider {
public:
    explicit TermiosSerialProvider(std::filesystem::path sys_tty = "/sys/class/tty");
    std::vector<std::string> list_ports() override;
    OpenResult<SerialPort> open(const std::string& device_path,
                                const SerialSettings& settings) override;

private:
    std::filesystem::path sys_tty_;
};

SerialPortProvider& serial_port_provider();
// Install a provider (not owned); nullptr restores the real back end (TermiosSerialProvider).
void set_serial_port_provider(SerialPortProvider* provider);

} // namespace varnok
