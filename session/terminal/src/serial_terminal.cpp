/*
 * Carries bytes between a serial port and a TerminalScreen. Opening turns the COM number into a
 * device path and hands the port to port_, polling feeds the screen and sends its queued replies
 * back down the same line. port_ is the state they share: it is set just while the line is open,
 * and a failed read or write clears it, after which polling and sending return false until the
 * next open.
 */
#include "session/terminal/serial_terminal.h"

#include <array>
#include <chrono>

#include "probe/interface/serial_holder.h"

namespace varnok {

SerialSettings serial_settings(const SerialSetup& setup) {
    SerialSettings s;
    s.baud_rate = setup.baud;
    s.data_bits = setup.data_bits;
    s.parity = parity_from_letter(setup.parity);
    s.stop_bits = setup.stop_bits == 2 ? StopBits::two : StopBits::one;
    // A terminal raises its modem lines: targets with handshaking wait for them.
    s.dtr = true;
    s.rts = true;
    return s;
}

SerialTerminal::SerialTerminal(SerialPortProvider& provider, const SharedSettings* registry)
    : provider_(provider), registry_(registry) {}

SerialTerminal::~SerialTerminal() { close(); }

TerminalPort::Result SerialTerminal::open(const SerialSetup& setup) {
    close();
    // Stored before the open is tried, so after a failure caption() and device() still name the
    // port that was asked for.
    setup_ = setup;
    device_ = com_device_path(setup.com, registry_, &provider_);
    OpenResult<SerialPort> opened = provider_.open(device_, serial_settings(setup));
    if (!opened) return Result{false, true, opened.error};
    port_ = std::move(opened.device);
    port_->flush_input();
    return {};
}

TerminalPort::Result SerialTerminal::close() {
    if (!port_) return {};
    Result r;
    // Output still queued goes out first; a line that cannot take it is closed all the same.
    if (!port_->drain()) r = Result{false, false, port_->last_error()};
    port_->close();
    port_.reset();
    return r;
}

bool SerialTerminal::line_failed(std::string* error) {
    // The reason has to be copied out before the reset below destroys the port that holds it.
    if (error) *error = port_->last_error();
    port_->close();
    port_.reset();
    return false;
}

bool SerialTerminal::poll(std::string* error) {
    if (!port_) return false;
    bool any = false;
    std::array<std::uint8_t, 512> buffer{};
    // Bounded: a line that never stops talking cannot keep the window from its timer.
    for (int i = 0; i < 16; ++i) {
        const SerialRead r = port_->read(buffer, std::chrono::milliseconds(0));
        // line_failed returns false, so the result is `any`: bytes that reached the screen before
        // the failure are still reported although the port is now closed.
        if (r.error) return line_failed(error) || any;
        if (r.count == 0) break;
        screen_.feed(std::span(buffer.data(), r.count));
        any = true;
        // A read that leaves room in the buffer has emptied the line for now; at most 16 * 512 =
        // 8192 bytes are taken per call.
        if (r.count < buffer.size()) break;
    }
    if (const std::string replies = screen_.take_replies(); !replies.empty()) send(replies, error);
    return any;
}

bool SerialTerminal::send(std::string_view bytes, std::string* error) {
    if (!port_) return false;
    const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (port_->write(data) != data.size()) return line_failed(error);
    return true;
}

std::string SerialTerminal::caption() const {
    return "COM" + std::to_string(setup_.com % 10) + " : " + std::to_string(setup_.baud);
}

}  // namespace varnok
