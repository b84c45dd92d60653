#pragma once
// The serial port of the stand-alone programmer link: opens COMn with retries and messages,
// sets the baud rate on the programmer's divisor grid, reads and writes single characters
// with time-outs, drives RTS and DTR, and provides `delay_ms`.
//
// COMn is the device the serial provider puts there (a simulator's line), else the one the
// section "Serial Ports" of registry.ini names ("COM1=/dev/ttyUSB0"), else /dev/ttyS<n-1>.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/shared_settings.h"

namespace varnok {

namespace serial_status {
inline constexpr std::uint16_t ok = 0;
inline constexpr std::uint16_t not_open = 100;
inline constexpr std::uint16_t timeout = 1234;
} // namespace serial_status

// The device COMn stands for.
std::string com_device_path(int n, const SharedSettings* registry, const SerialPortProvider* provider = nullptr);

class SerialHolder {
public:
    using StatusLine = std::function<void(std::string_view)>;

    SerialHolder(SerialPortProvider& provider, Clock& clock, const SharedSettings* registry = nullptr,
                 StatusLine status = {});
    ~SerialHolder();
    SerialHolder(const SerialHolder&) = delete;
    SerialHolder& operator=(const SerialHolder&) = delete;

    std::string device_for(int n) const { return com_device_path(n, registry_, &provider_); }

    // Open COMn with RTS and DTR low.
    bool serial_open(int n, std::uint32_t baud, char parity, std::size_t out_size, std::size_t in_size,
                     int stop_bits, int data_bits);
    // Up to two attempts; each failure writes one status line.
    bool serial_open_with_retry(int n, std::uint32_t baud, char parity, bool raise_lines,
                                std::size_t out_size, std::size_t in_size, int stop_bits, int data_bits);
    void serial_close();
    bool serial_port_is_open() const;

    // b above 115200 becomes 115200; divisor := 115200 / b rounded to nearest (halves to
    // even); the rate is 115200 div divisor. 0 for b = 0 (no rate).
    static std::uint32_t rounded_baud(std::uint32_t b);
    // Sets the rounded rate; a rate the driver refuses closes the port.
    void set_baud_rounded(std::uint32_t b);
    bool set_baud(std::uint32_t b);
    std::uint32_t baud() const { return settings_.baud_rate; }

    void serial_write_char(std::uint8_t c);
    // Waits at most ticks x 55 ms x tick multiplier; false and status 1234 on a time-out.
    bool serial_read_char(std::uint8_t& c, std::uint32_t ticks);
    std::uint16_t serial_status() const { return status_; }

    bool serial_char_ready();
    bool serial_output_empty();
    // Wait until queued output has left (bounded by the driver).
    void serial_drain();
    void serial_purge_input();
    void serial_purge_output();
    bool serial_set_rts(bool on);
    bool serial_set_dtr(bool on);
    void serial_service() {}
    void delay_ms(std::uint32_t n);

    void set_character_delays(std::uint32_t char_delay, std::uint32_t cr_delay) {
        char_delay_ = char_delay;
        cr_delay_ = cr_delay;
    }
    void set_tick_multiplier(std::uint32_t m) { tick_multiplier_ = m == 0 ? 1 : m; }

    int com_number() const { return com_; }
    SerialPort* port() const { return port_.get(); }
    Clock& clock() const { return clock_; }

private:
    bool serial_open_once(int n, std::uint32_t baud, char parity, bool raise_lines, int stop_bits,
                          int data_bits, std::string& error);
    void status_line(std::string_view text) const;

    SerialPortProvider& provider_;
    Clock& clock_;
    const SharedSettings* registry_;
    StatusLine status_fn_;
    std::unique_ptr<SerialPort> port_;
    SerialSettings settings_;
    bool opened_ = false;
    int com_ = 0;
    std::uint16_t status_ = serial_status::not_open;
    std::uint32_t char_delay_ = 1;
    std::uint32_t cr_delay_ = 1;
    std::uint32_t tick_multiplier_ = 1;
};

} // namespace varnok
