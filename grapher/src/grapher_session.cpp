/*
 * Runs one graphing session over a serial port or the demo USB cable, from opening the port to
 * losing or closing it. start_clicked opens through open_com_port, tick then pulls received bytes
 * from both sources and hands them to feed, and key_press sends the other way. close_clicked and
 * lose_port both release the ports through close_ports and restore the idle controls through
 * to_closed_state. port_open_ records whether the last open succeeded, and the code that releases
 * the ports has to clear it, since close_ports does not.
 */
#include "grapher/grapher_session.h"

#include <array>

#include "base/kstring.h"
#include "probe/interface/serial_holder.h"

namespace varnok::grapher {

namespace {

constexpr GrapherIdentity kZindel{
    "Serial Port Graphing Utility v1.00",
    "ZIRARE Tool Kit Link  (Latest Utilities)",
    "https://www.varnok.example/zirare/utilities",
    "https://www.varnok.example/",
    "https://www.zirare.example/",
    {"X", "Y", "Z", "W"},
    {"A", "B", "C", "D"},
};

constexpr GrapherIdentity kTilmora{
    "ZIRARE Accelerometer Demo application v1.00",
    "ZIRARE Developers Tool Kit Link",
    "https://www.varnok.example/zirare/developers",
    "https://www.varnok.example/",
    "https://www.zirare.example/",
    {"X Axis", "Y Axis", "Z Axis", "CPU Load"},
    {"X", "Y", "Z", "C"},
};

}  // namespace

const GrapherIdentity& grapher_identity(GrapherVariant variant) {
    return variant == GrapherVariant::tilmora ? kTilmora : kZindel;
}

std::uint32_t effective_baud(std::uint32_t baud) { return SerialHolder::rounded_baud(baud); }

// The variant picks both the displayed texts and the line forms that lines_ recognises, so the two
// stay matched for the life of the session.
GrapherSession::GrapherSession(GrapherVariant variant, Services services)
    : identity_(grapher_identity(variant)), services_(services), lines_(variant) {}

GrapherSession::~GrapherSession() { close_ports(); }

std::string GrapherSession::char_count_text() const {
    return long_to_text(static_cast<std::int32_t>(lines_.shown_char_count()));
}

std::string GrapherSession::com_device(int n) const { return com_device_path(n, services_.registry); }

void GrapherSession::form_show() {
    // Repeated show events must not start the demo service again.
    if (shown_) return;
    shown_ = true;
    services_.demo.start();
}

void GrapherSession::form_close() {
    port_open_ = false;
    if (com_) com_->close();
    com_.reset();
    services_.demo.close();
    services_.demo.stop();
}

// Releases both sources whichever is in use, so callers need not know. The null test on com_ lets
// it run again when nothing is held.
void GrapherSession::close_ports() {
    if (com_) com_->close();
    com_.reset();
    services_.demo.close();
}

bool GrapherSession::open_com_port(int port, std::uint32_t baud, char parity, bool rts_dtr, std::size_t /*out_size*/,
                                   std::size_t /*in_size*/, int stop_bits, int data_bits) {
    // Cleared before anything can fail, because start_clicked judges the outcome by this flag and
    // not by the return value.
    port_open_ = false;
    const std::uint32_t rate = effective_baud(baud);
    close_ports();
    usb_port_ = port == kUsbPortNumber;
    if (usb_port_) {
        port_open_ = services_.demo.open(rate, parity, data_bits);
        return port_open_;
    }
    SerialSettings s;
    // The port opens at a plain 9600 and gets the wanted rate afterwards. A rate the port refuses
    // therefore costs only a warning, while the open itself still succeeds.
    s.baud_rate = 9600;
    s.parity = parity_from_letter(parity);
    s.data_bits = data_bits;
    s.stop_bits = stop_bits == 2 ? StopBits::two : StopBits::one;
    s.rts = s.dtr = rts_dtr;
    // The tty driver keeps its own buffers; the requested sizes have nothing to set.
    auto opened = services_.serial.open(com_device(port), s);
    if (!opened) {
        status_ = "Failed to Open COM" + std::to_string(port) + ": " + opened.error;
        return false;
    }
    com_ = std::move(opened.device);
    com_number_ = port;
    port_open_ = true;
    if (!com_->set_baud_rate(rate)) warning_ = " The port refused " + std::to_string(rate) + " baud: " + com_->last_error();
    return true;
}

void GrapherSession::start_clicked() {
    start_enabled_ = false;
    status_ = kStatusAttempting;
    warning_.clear();
    // The open below can hold up this call, so the attempting text has to be painted first to be
    // seen at all.
    if (repaint) repaint();
    // A selection outside the list becomes the USB entry. It is stored back so that the failure
    // test at the end sees the same choice.
    if (port_index < 0 || port_index > kUsbPortIndex) port_index = kUsbPortIndex;
    if (baud_index >= 0 && baud_index < static_cast<int>(kBaudRates.size()))
        open_com_port(port_index + 1, kBaudRates[static_cast<std::size_t>(baud_index)], 'N', true, 1024, 1024, 1, 8);
    if (port_open_) {
        status_ = std::string(kStatusOpen) + warning_;
        start_enabled_ = false;
        close_enabled_ = true;
        boxes_enabled_ = false;
        return;
    }
    start_enabled_ = true;
    // A failed serial open keeps the more exact text that open_com_port left in status_; only the
    // USB entry gets a fixed one.
    if (port_index == kUsbPortIndex) status_ = kStatusUsbFailed;
}

void GrapherSession::to_closed_state() {
    start_enabled_ = true;
    close_enabled_ = false;
    boxes_enabled_ = true;
    // Drops a half-received line. Left in place, "0123,04" would be joined to the first
    // 21-character line of the next connection, making 28 characters that match no word form.
    lines_.clear_line_buffer();
}

void GrapherSession::close_clicked() {
    port_open_ = false;
    close_ports();
    // The wait comes before the start button is enabled again, so a new open cannot be requested
    // until the settle time has passed.
    services_.clock.sleep_for(kCloseSettle);
    to_closed_state();
    status_.clear();
}

// Takes the text by value because callers build it from com_->last_error(), and com_ is gone once
// close_ports has run. Callers must not touch com_ afterwards.
void GrapherSession::lose_port(std::string status) {
    port_open_ = false;
    close_ports();
    to_closed_state();
    status_ = std::move(status);
}

void GrapherSession::feed(char c) {
    terminal_.put(c);
    lines_.process_char(c);
}

void GrapherSession::tick() {
    std::uint8_t byte = 0;
    // The budget is tested before rx_get, so no byte is taken from the queue and then left unfed.
    for (std::size_t n = 0; n < kTickBudget && services_.demo.rx_get(byte); ++n) feed(static_cast<char>(byte));
    if (com_) {
        std::array<std::uint8_t, 4096> buffer{};
        std::size_t taken = 0;
        // The budget is checked between reads only, so one tick may pass it by up to 4095 bytes.
        while (taken < kTickBudget) {
            const SerialRead r = com_->read(buffer, std::chrono::milliseconds(0));
            // Bytes are fed before the error is looked at, so data that arrived with the failure
            // still reaches the screen and the graphs.
            for (std::size_t i = 0; i < r.count; ++i) feed(static_cast<char>(buffer[i]));
            taken += r.count;
            if (r.error) {
                // The device went away (an adapter unplugged, the other end closed).
                lose_port("Lost COM" + std::to_string(com_number_) + ": " + com_->last_error());
                return;
            }
            // A read that does not fill the buffer means the port is drained for now; a full one
            // may have more behind it.
            if (r.count < buffer.size()) break;
        }
        // A line whose other end hung up reads as empty without waiting; a short wait now and
        // then lets the port report it.
        if (taken == 0 && (!last_probe_ || services_.clock.now() - *last_probe_ >= kHangupProbeInterval)) {
            last_probe_ = services_.clock.now();
            const SerialRead r = com_->read(buffer, kHangupProbeWait);
            for (std::size_t i = 0; i < r.count; ++i) feed(static_cast<char>(buffer[i]));
            if (r.error) {
                lose_port("Lost COM" + std::to_string(com_number_) + ": " + com_->last_error());
                return;
            }
        }
    }
    // Tested after the receive loop, so waiting bytes are fed first, up to the budget. lose_port
    // clears port_open_, which keeps the loss from being reported on every tick.
    if (port_open_ && usb_port_ && services_.demo.device_lost()) lose_port(std::string(kStatusUsbLost));
}

void GrapherSession::key_press(char ch) {
    if (com_) {
        const auto byte = static_cast<std::uint8_t>(ch);
        com_->write(std::span(&byte, 1));
    }
    services_.demo.write_char(static_cast<std::uint8_t>(ch));
}

}  // namespace varnok::grapher
