// The parallel handshake, and the transport over the cable packet link.
#include "probe/hcs08/transport.h"

#include <algorithm>
#include <array>

#include "base/probe_host.h"

namespace varnok::hcs08::bdm {

namespace {

constexpr std::uint8_t kStatusAck = 0x08;  // status bit 3: the cable's acknowledge line
constexpr std::size_t kProgrammerRequestLimit = 8191;

// Reply decode of the parallel cable's nibbles: with i = first AND 0xF0 OR second >> 4,
// bits 0..7 of the byte are i's bits 5, 1, 0, 4, 2, 6, NOT 3 and NOT 7.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    // Index 1 shows the mapping: its bit 0 lands in bit 2 (0x04), and the two inverted bits, both
    // clear in the index, add 0xC0, giving 0xC4.
    std::array<std::uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        auto bit = [i](unsigned n) { return (i >> n) & 1u; };
        t[i] = static_cast<std::uint8_t>(bit(5) | bit(1) << 1 | bit(0) << 2 | bit(4) << 3 | bit(2) << 4 |
                                         bit(6) << 5 | (bit(3) ^ 1u) << 6 | (bit(7) ^ 1u) << 7);
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kReplyDecode = make_decode_table();
static_assert(kReplyDecode[0] == 0xC0 && kReplyDecode[1] == 0xC4 && kReplyDecode[0xFF] == 0x3F);

} // namespace

std::uint8_t parallel_reply_decode(std::uint8_t i) { return kReplyDecode[i]; }

// ---------------------------------------------------------------- parallel handshake

void ParallelTransport::attach(PortIo* port, bool pci_card) {
    port_ = port;
    pci_card_ = pci_card;
    // -1 means nothing has been written yet; read_register then gives 0xFF for that register.
    pci_data_shadow_ = pci_control_shadow_ = -1;
}

std::uint16_t ParallelTransport::base_address() const { return port_ ? port_->base_address() : 0; }

void ParallelTransport::pause_us(std::int32_t us) { state().timer().delay_microseconds(us); }

void ParallelTransport::settle_us(std::int32_t us) {
    // The slow handshake's rests let a real cable's lines settle; a simulated port has none.
    if (answers_at_once()) return;
    pause_us(us);
}

std::uint8_t ParallelTransport::read_register(std::uint16_t address) {
    if (!port_ || address < 65) return 0;
    // For this card, data and control are answered from the last value written, and other
    // registers come from the port with bit 7 inverted.
    if (pci_card_) {
        const std::uint16_t base = port_->base_address();
        if (address == base) return pci_data_shadow_ < 0 ? 0xFF : static_cast<std::uint8_t>(pci_data_shadow_);
        if (address == base + 2)
            return pci_control_shadow_ < 0 ? 0xFF : static_cast<std::uint8_t>(pci_control_shadow_);
        return static_cast<std::uint8_t>(port_->in_byte(address) ^ 0x80);
    }
    return port_->in_byte(address);
}

void ParallelTransport::write_register(std::uint16_t address, std::uint8_t value) {
    if (!port_ || address < 65) return;
    if (pci_card_) {
        const std::uint16_t base = port_->base_address();
        if (address == base) {
            pci_data_shadow_ = value;
            port_->out_byte(address, value);
        } else if (address == base + 2) {
            pci_control_shadow_ = value;
        }
        return;
    }
    port_->out_byte(address, value);
}

// Polls the acknowledge line until it equals want, counting link_good_count down from
// handshake_count. The count doubles as the link's state: when it ends at 0 the link has failed,
// and put_byte and put_last_byte return at once while it stays 0.
bool ParallelTransport::wait_status(bool want, bool count_per_32) {
    const auto status = static_cast<std::uint16_t>(port_->base_address() + 1);
    link().link_good_count = link().handshake_count;
    std::uint32_t polls = 0;
    for (;;) {
        if (((read_register(status) & kStatusAck) != 0) == want) return true;
        if (count_per_32 && (++polls % 32) != 0) continue;
        std::uint16_t& count = link().link_good_count;
        if (count == 0) return false;
        --count;
        // From 11 to 49151 each round sleeps 10 us and takes 10 off in all: 1000 becomes 999, then
        // 990. Counts outside that range step by 1 with no sleep, and the lower bound keeps the
        // subtraction from passing below 0.
        if (count >= 11 && count <= 49151) {
            pause_us(10);
            count = static_cast<std::uint16_t>(count - 9);
        }
        if (count == 0) return false;
    }
}

// Waits like wait_status, but the limit is time measured from start_us, so the handshake done
// before the call uses up part of timeout_ms.
bool ParallelTransport::completion_wait(bool want, std::uint32_t timeout_ms, std::uint64_t start_us) {
    const auto status = static_cast<std::uint16_t>(port_->base_address() + 1);
    std::uint16_t& count = link().link_good_count;
    count = link().handshake_count;
    const std::uint32_t divider = std::max<std::uint16_t>(1, link().reply_poll_divider);
    std::uint32_t polls = 0, steps = 0;
    bool expired = false;
    for (;;) {
        if (((read_register(status) & kStatusAck) != 0) == want) return true;
        if (++polls % divider != 0) continue;
        // After the limit passes, the line is polled for one more round of divider polls before
        // the link is marked failed, so an acknowledge that came during the last pause still
        // counts.
        if (expired) {
            count = 0;
            return false;
        }
        if (count > 0) --count;
        if (count >= 11 && count <= 49151) {
            pause_us(10);
            count = static_cast<std::uint16_t>(count - 9);
        }
        if (count == 0) count = 1000;  // the time-out, not the count, ends this wait
        // The timer is read once per 100 counted rounds, so the wait can overrun the limit a
        // little.
        if (++steps % 100 == 0 && state().timer().read_microseconds() - start_us > std::uint64_t{timeout_ms} * 1000)
            expired = true;
    }
}

// Each byte is one flip of control bit 0 (7 to 6, or 6 to 7) answered by a flip of the acknowledge
// line. Between bytes the acknowledge is the opposite of that bit, which is why the control
// register is read back to pick the branch.
void ParallelTransport::put_byte(std::uint8_t b) {
    if (!port_ || link().link_good_count == 0) return;
    const std::uint16_t base = port_->base_address();
    // The data must be on the port before bit 0 changes, as that change is what offers it to the
    // cable.
    write_register(base, b);
    if (link().slow_handshake) settle_us(5);
    if (read_register(static_cast<std::uint16_t>(base + 2)) & 1) {
        if (!wait_status(false, false)) return;
        write_register(static_cast<std::uint16_t>(base + 2), 6);
        wait_status(true, false);
    } else {
        if (!wait_status(true, false)) return;
        write_register(static_cast<std::uint16_t>(base + 2), 7);
        wait_status(false, false);
    }
}

// Works like put_byte but with control bit 1 at 0 (values 5 and 4), which sets the last byte
// apart. The second acknowledge may take far longer than an ordinary one, so it goes through
// completion_wait with timeout_ms.
void ParallelTransport::put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) {
    if (!port_ || link().link_good_count == 0) return;
    const std::uint64_t start = state().timer().read_microseconds();
    const std::uint16_t base = port_->base_address();
    const auto control = static_cast<std::uint16_t>(base + 2);
    write_register(base, b);
    if (read_register(control) & 1) {
        write_register(control, 5);
        if (!wait_status(false, false)) return;
        if (link().slow_handshake) settle_us(5);
        write_register(control, 4);
        if (!completion_wait(true, timeout_ms, start)) return;
    } else {
        write_register(control, 4);
        if (!wait_status(true, false)) return;
        if (link().slow_handshake) settle_us(5);
        write_register(control, 5);
        if (!completion_wait(false, timeout_ms, start)) return;
    }
    // Both branches meet here and end with control at 7 after a low acknowledge, the state
    // put_byte expects when bit 0 is set.
    write_register(control, 4);
    if (link().slow_handshake) settle_us(5);
    // Control bit 0 reads back at once on a real port; the bound only guards a broken one.
    for (int i = 0; i < 1000 && (read_register(control) & 1); ++i) pause_us(1);
    write_register(control, 6);
    if (!wait_status(false, true)) return;
    write_register(control, 7);
    if (link().slow_handshake) settle_us(5);
    pause_us(15);
}

// Each byte arrives as two nibbles in status bits 4 to 7: the first while the acknowledge is high,
// the second after control 6 has been answered by a low acknowledge. Writing 7 then moves on to
// the next byte.
void ParallelTransport::receive_reply() {
    if (!port_) return;
    const std::uint16_t base = port_->base_address();
    const auto status = static_cast<std::uint16_t>(base + 1);
    const auto control = static_cast<std::uint16_t>(base + 2);
    std::uint8_t bytes[2];
    for (std::uint8_t& out : bytes) {
        if (!wait_status(true, false)) return;
        const std::uint8_t first = read_register(status) & 0xF0;
        write_register(control, 6);
        if (!wait_status(false, false)) return;
        out = kReplyDecode[first | (read_register(status) >> 4)];
        write_register(control, 7);
    }
    // Set once both bytes are in; a wait that fails earlier leaves the old reply_word in place.
    link().reply_word = std::uint32_t{bytes[0]} << 8 | bytes[1];
}

// ---------------------------------------------------------------- USB and programmer

void PacketTransport::attach(const CableLink& link) {
    kind_ = &link.kind();
    link_.attach(link);
}

// Tries to take the whole request in one USB read; a return of 0 leaves the bytes to word-by-word
// reading. An odd size is rounded down, so 5 asks for 4.
std::size_t PacketTransport::take_waiting_words(std::span<std::uint8_t> out) {
    // A command still to send, or a programmer's reply, goes word by word through the link.
    UsbCableLink* usb = link_.usb();
    const std::size_t whole = out.size() / 2 * 2;
    if (usb == nullptr || !link_.link_good() || link_.has_queued() || whole == 0) return 0;
    if (usb->rx_count() < whole || usb->error_status() != 0) return 0;
    std::size_t got = usb->read(out.first(whole));
    if (got & 1) {
        // Half a word: the read of that word fails, as it would alone.
        link_.fail();
        --got;
    }
    // Leaves reply_word at the last word taken, as receiving the words one at a time would.
    if (got != 0) link_.state().reply_word = std::uint32_t{out[got - 2]} << 8 | out[got - 1];
    return got;
}

CablePacketOptions hcs08_packet_options() {
    CablePacketOptions o;
    o.framing = ProgrammerFraming::bdm_stream;
    o.programmer_request_limit = kProgrammerRequestLimit;
    o.codes.read_bytes = CableCommand::READ_BYTES;
    o.codes.escape = CableCommand::ESCAPE;
    o.codes.mode = Escape::MODE;
    o.codes.flash_checksum = Escape::VERSION_BYTE;
    o.codes.start_firmware = Escape::START_FIRMWARE;
    o.codes.relay_power_off = Escape::RELAY_POWER_OFF;
    o.codes.relay_power_on = Escape::RELAY_POWER_ON;
    o.codes.programmer_link = Escape::PROGRAMMER_LINK;
    return o;
}

} // namespace varnok::hcs08::bdm
