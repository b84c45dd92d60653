/*
 * Owns one serial port and hides its state from callers: reads, writes and line changes first
 * check that the port is open and otherwise do nothing, fail or record not_open. Opening resolves
 * a COM number to a device path, opens at 9600 baud and then switches to the requested speed
 * rounded to a divisor of 115200. Closing releases the device and may be repeated.
 */
#include "probe/interface/serial_holder.h"

#include "probe/interface/port_registry.h"

namespace varnok {

// Asks the provider first, then the registry, and an empty answer from either moves on to the
// next. The last resort counts from 0, so COM1 becomes /dev/ttyS0; numbers below 1 also end there.
std::string com_device_path(int n, const SharedSettings* registry, const SerialPortProvider* provider) {
    if (provider) {
        if (std::string path = provider->com_device(n); !path.empty()) return path;
    }
    const std::string name = "COM" + std::to_string(n);
    if (registry) {
        if (auto path = registry->read(kSerialPortsKey, name); path && !path->empty()) return *path;
    }
    return "/dev/ttyS" + std::to_string(n > 0 ? n - 1 : 0);
}

SerialHolder::SerialHolder(SerialPortProvider& provider, Clock& clock, const SharedSettings* registry,
                           StatusLine status)
    : provider_(provider), clock_(clock), registry_(registry), status_fn_(std::move(status)) {}

SerialHolder::~SerialHolder() { serial_close(); }

void SerialHolder::status_line(std::string_view text) const {
    if (status_fn_) status_fn_(text);
}

bool SerialHolder::serial_open(int n, std::uint32_t baud, char parity, std::size_t out_size,
                               std::size_t in_size, int stop_bits, int data_bits) {
    return serial_open_with_retry(n, baud, parity, false, out_size, in_size, stop_bits, data_bits);
}

bool SerialHolder::serial_open_once(int n, std::uint32_t baud, char parity, bool raise_lines,
                                    int stop_bits, int data_bits, std::string& error) {
    clock_.sleep_for(std::chrono::milliseconds(20));
    serial_close();
    SerialSettings s;
    // The port is opened at a fixed 9600; the requested rate follows in set_baud_rounded, once the
    // port is open.
    s.baud_rate = 9600;
    s.parity = parity_from_letter(parity);
    s.data_bits = data_bits;
    s.stop_bits = stop_bits >= 2 ? StopBits::two : StopBits::one;
    s.dtr = raise_lines;
    s.rts = raise_lines;
    com_ = n;
    auto opened = provider_.open(device_for(n), s);
    if (!opened) {
        error = opened.error;
        status_ = serial_status::not_open;
        return false;
    }
    port_ = std::move(opened.device);
    settings_ = s;
    // Must come before set_baud_rounded, because set_baud refuses to work unless
    // serial_port_is_open holds.
    opened_ = true;
    set_baud_rounded(baud);
    // A refused rate closes the port inside set_baud_rounded, so whether it is still open tells if
    // the rate was accepted.
    status_ = serial_port_is_open() ? serial_status::ok : serial_status::not_open;
    if (status_ != serial_status::ok) error = "the port did not accept the baud rate " + std::to_string(baud);
    return status_ == serial_status::ok;
}

// Makes two attempts, reporting each failure and pausing 100 ms after it, the last one included.
bool SerialHolder::serial_open_with_retry(int n, std::uint32_t baud, char parity, bool raise_lines,
                                          std::size_t, std::size_t, int stop_bits, int data_bits) {
    // Buffer sizes belong to the driver on Linux; they are accepted and not used.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string error;
        if (serial_open_once(n, baud, parity, raise_lines, stop_bits, data_bits, error)) return true;
        status_line("Failure to open COM" + std::to_string(n) + " (" + error + ").");
        serial_close();
        status_ = serial_status::not_open;
        clock_.sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void SerialHolder::serial_close() {
    if (port_) port_->close();
    port_.reset();
    opened_ = false;
}

bool SerialHolder::serial_port_is_open() const { return opened_ && port_ && port_->is_open(); }

// Picks the nearest whole divisor of 115200 and returns the rate it gives; exact ties go to the
// even divisor. For 50000 the quotient is 2 with remainder 15200, twice that is below 50000, so
// the result is 57600. For 76800 twice the remainder equals the rate and the quotient 1 is odd, so
// it becomes 2, again 57600. Rates above 115200 are capped, which keeps the divisor at 1 or more,
// and 0 stays 0.
std::uint32_t SerialHolder::rounded_baud(std::uint32_t b) {
    if (b == 0) return 0;
    if (b > 115200) b = 115200;
    std::uint32_t q = 115200 / b;
    const std::uint32_t twice_r = 2 * (115200 % b);
    if (twice_r > b || (twice_r == b && (q & 1u))) ++q;
    return 115200 / q;
}

// A rate that is 0 or refused leaves the port closed, not running at its old speed.
void SerialHolder::set_baud_rounded(std::uint32_t b) {
    const std::uint32_t rate = rounded_baud(b);
    if (rate == 0 || !set_baud(rate)) {
        status_line("Serial port COM" + std::to_string(com_) + " refused the baud rate " + std::to_string(b) + ".");
        serial_close();
    }
}

bool SerialHolder::set_baud(std::uint32_t b) {
    if (!serial_port_is_open()) return false;
    if (!port_->set_baud_rate(b)) return false;
    settings_.baud_rate = b;
    return true;
}

void SerialHolder::serial_write_char(std::uint8_t c) {
    if (!serial_port_is_open()) {
        status_ = serial_status::not_open;
        return;
    }
    const std::uint8_t byte[1] = {c};
    port_->write(byte);
    // Delays of 0 and 1 add no wait, and larger ones wait one millisecond less than their value.
    // After a carriage return both apply: delays of 5 and 10 wait 4 + 9 = 13 ms.
    if (char_delay_ > 1) delay_ms(char_delay_ - 1);
    if (c == 13 && cr_delay_ > 1) delay_ms(cr_delay_ - 1);
}

// Waits up to ticks times 55 ms times the multiplier. On failure c keeps its old value.
bool SerialHolder::serial_read_char(std::uint8_t& c, std::uint32_t ticks) {
    if (!serial_port_is_open()) {
        status_ = serial_status::not_open;
        return false;
    }
    // Discards errors recorded earlier, so that the status set below belongs to this byte.
    port_->take_line_errors();
    std::uint8_t byte[1] = {0};
    // The product is formed in 64 bits, so a large tick count does not wrap into a short wait.
    const auto r = port_->read(byte, std::chrono::milliseconds(std::uint64_t{ticks} * 55 * tick_multiplier_));
    if (r.count == 1) {
        c = byte[0];
        const std::uint32_t line_error = port_->take_line_errors();
        // A line error does not fail the call: the byte is still delivered and only status_ shows
        // the error.
        status_ = line_error == 0 || line_error == 9 ? serial_status::ok : static_cast<std::uint16_t>(line_error);
        return true;
    }
    status_ = serial_status::timeout;
    return false;
}

bool SerialHolder::serial_char_ready() { return serial_port_is_open() && port_->input_waiting() > 0; }

// A closed port counts as empty, so a loop waiting for this cannot hang on it.
bool SerialHolder::serial_output_empty() { return !serial_port_is_open() || port_->output_waiting() == 0; }

void SerialHolder::serial_drain() {
    if (serial_port_is_open()) port_->drain();
}

void SerialHolder::serial_purge_input() {
    if (!serial_port_is_open()) return;
    std::uint8_t sink[256];
    // Bounded: a line that keeps talking cannot hold us here.
    for (int i = 0; i < 64 && port_->input_waiting() > 0; ++i) port_->read(sink, std::chrono::milliseconds(0));
    port_->flush_input();
}

void SerialHolder::serial_purge_output() {
    if (serial_port_is_open()) port_->flush_output();
}

// The wanted state is stored even when the port is closed, but the next successful open replaces
// it with its own settings.
bool SerialHolder::serial_set_rts(bool on) {
    settings_.rts = on;
    return serial_port_is_open() && port_->set_rts(on);
}

bool SerialHolder::serial_set_dtr(bool on) {
    settings_.dtr = on;
    return serial_port_is_open() && port_->set_dtr(on);
}

void SerialHolder::delay_ms(std::uint32_t n) {
    if (n == 0) return;
    clock_.sleep_for(std::chrono::milliseconds(n));
}

} // namespace varnok
