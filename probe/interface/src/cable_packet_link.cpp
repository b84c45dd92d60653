/*
 * Carries commands to a cable as USB packets or as programmer requests, and reads version, mode
 * and power information through them. Bytes gather in payload_ until the last one closes the
 * command; a programmer request then goes out at once, while a USB packet goes to pending_ and,
 * with batching on, later to batch_. Replies arrive in state_.reply_word, and
 * state_.link_good_count tells whether the exchange worked. Once that count is zero, USB traffic
 * stops until someone outside sets it again, so recovery has to run before more commands.
 * CableIdentification builds its commands on top of a channel with the same byte-by-byte calls.
 */
#include "probe/interface/cable_packet_link.h"

#include <algorithm>
#include <cctype>

#include "probe/interface/cable_framing.h"

namespace varnok {

namespace {

constexpr std::uint8_t kProgrammerBdmPacket = 0x15;
constexpr std::uint8_t kProgrammerEscapePacket = 0x08;
// An escape's sub-code travels to the programmer raised by this much.
constexpr std::uint8_t kProgrammerEscapeOffset = 100;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// ---------------------------------------------------------------- versions and models

std::string CableFirmwareVersion::shown() const {
    // "508" is shown as "5.08"; a text shorter than three characters is shown as it is.
    return text.size() >= 3 ? std::string{text[0], '.', text[1], text[2]} : text;
}

// The version is three ASCII digits: the high byte of the first word and both bytes of the second.
// Words 0x3541 and 0x3038 give '5', '0' and '8', so major 5, minor 8 and text "508"; the low byte
// of the first word is ignored.
CableFirmwareVersion cable_flash_version(std::uint16_t first, std::uint16_t second) {
    const char c0 = static_cast<char>(first >> 8), c1 = static_cast<char>(second >> 8),
               c2 = static_cast<char>(second & 0xFF);
    CableFirmwareVersion v;
    v.major = static_cast<std::uint8_t>(c0 - '0');
    v.minor = static_cast<std::uint8_t>((c1 - '0') * 10 + (c2 - '0'));
    v.text = std::string{c0, c1, c2};
    return v;
}

// Reads a text such as "5.08" as major 5 and minor 8, ignoring what follows the fourth character.
// A text of another shape, the empty one included, leaves the numbers at their defaults.
CableFirmwareVersion programmer_version(std::string_view text) {
    CableFirmwareVersion v;
    if (text.size() >= 4 && text[1] == '.' && is_digit(text[0]) && is_digit(text[2]) && is_digit(text[3])) {
        v.major = static_cast<std::uint8_t>(text[0] - '0');
        v.minor = static_cast<std::uint8_t>((text[2] - '0') * 10 + (text[3] - '0'));
    }
    // The text is rebuilt from the numbers so that it has the same three-digit form as
    // cable_flash_version gives, without the point.
    v.text = {static_cast<char>('0' + v.major % 10), static_cast<char>('0' + v.minor / 10),
              static_cast<char>('0' + v.minor % 10)};
    return v;
}

std::string_view cable_model_text(std::uint8_t major, std::string_view usb_model, bool knows_8_and_9) {
    // For a caller that knows them, majors 8 and 9 share the names of 6 and 7. Otherwise they fall
    // through to the general name.
    if ((major == 8 || major == 9) && knows_8_and_9) major = static_cast<std::uint8_t>(major - 2);
    switch (major) {
    case 2:
        return "KORDEL12 ";
    case 3:
    case 4:
        return "BDM ORVANE ";
    case 5:
        return usb_model;
    case 6:
        return "VORTRA PRO ";
    case 7:
        return "VORTRA MAX ";
    default:
        return "VNK Interface ";
    }
}

bool reference_board(const CablePacketLink& link) {
    if (!link.high_speed()) return false;
    std::string name = link.device_name();
    // The lambda takes an unsigned char because toupper is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name.find("REF") != std::string::npos;
}

// An empty result means that the link is neither a programmer nor USB. The programmer is tested
// first.
std::string firmware_image_pattern(const CablePacketLink& link, const FirmwareImagePatterns& patterns) {
    if (link.programmer()) return std::string(patterns.programmer);
    if (!link.usb()) return {};
    if (!link.high_speed()) return std::string(patterns.usb);
    return std::string(reference_board(link) ? patterns.usb_hs_ref : patterns.usb_hs);
}

// ---------------------------------------------------------------- the link

CablePacketLink::CablePacketLink(CableLinkState& state, CableTransferStats& stats, Clock& clock,
                                 CablePacketOptions options)
    : state_(state), stats_(stats), clock_(clock), options_(options) {}

// Keeps just the pointer that the link's kind can use, so the other methods can choose their path
// by testing programmer_ and usb_. Half-built and queued commands of the former link are dropped,
// but packets in unacked_ stay until begin_recovery or drop_queued takes them.
void CablePacketLink::attach(const CableLink& link) {
    usb_ = link.kind().usb_packets() ? link.usb : nullptr;
    programmer_ = link.kind().programmer_requests() ? link.programmer : nullptr;
    transport_ = link.transport;
    payload_.clear();
    pending_.clear();
    batch_.clear();
    reply_.clear();
    reply_pos_ = 0;
}

const CableKind& CablePacketLink::kind() const { return cable_kind(attached() ? transport_ : TransportKind::parallel); }

// Zero in link_good_count is the sign of a failed exchange that the rest of the class tests before
// it touches the cable.
void CablePacketLink::fail() {
    state_.link_good_count = 0;
    ++failures_;
}

// Clears the buffers alone. The good count is not restored here, and without it the USB side
// refuses to send.
void CablePacketLink::rearm() {
    payload_.clear();
    pending_.clear();
    batch_.clear();
    reply_.clear();
    reply_pos_ = 0;
}

// Unlike rearm, this also forgets the packets kept for resending, and it leaves the command being
// built and the last reply alone.
void CablePacketLink::drop_queued() {
    pending_.clear();
    batch_.clear();
    unacked_.clear();
}

void CablePacketLink::set_batching(bool on) {
    // Queued packets go out while batching is still on, so that none is left waiting behind
    // commands that are sent singly.
    if (!on && batching_) flush();
    batching_ = on;
}

// ---------------------------------------------------------------- USB packets

void CablePacketLink::commit_pending() {
    if (pending_.empty()) return;
    Packet packet = std::move(pending_);
    pending_.clear();
    // On a failed link the packet is dropped here; it is not added to unacked_.
    if (state_.link_good_count == 0) return;
    std::size_t bytes = packet.size();
    for (const auto& p : batch_)
        bytes += p.size();
    // A packet that would push the batch over its packet count or over the cable's transfer size
    // makes the batch go out first. An empty batch takes a packet of whatever size. If that
    // transfer fails, the new packet is dropped along with it.
    if (!batch_.empty() && (batch_.size() + 1 > kBatchMaxPackets || bytes > usb_->max_transfer_bytes()))
        if (!usb_transfer(batch_timeout_, false)) return;
    batch_timeout_ = batch_.empty() ? pending_timeout_ : std::max(batch_timeout_, pending_timeout_);
    batch_.push_back(std::move(packet));
}

// Sends the batch, and the pending packet if asked, in a single write and then collects one
// acknowledgement for each packet in order. With nothing to send it succeeds without touching the
// cable.
bool CablePacketLink::usb_transfer(std::uint32_t timeout_ms, bool with_pending) {
    UsbCableLink& usb = *usb_;
    std::vector<const Packet*> packets;
    for (const auto& p : batch_)
        packets.push_back(&p);
    // The pending packet goes last, so that its reply bytes come straight after the final
    // acknowledgement, where receive_reply looks for them.
    if (with_pending && !pending_.empty()) packets.push_back(&pending_);
    if (packets.empty()) return true;
    std::vector<std::uint8_t> bytes;
    for (const auto* p : packets)
        bytes.insert(bytes.end(), p->begin(), p->end());
    // The longest time-out in the transfer rules all of it. With 2000 ms from the batch and 500 ms
    // from this command, t is 2000: the write may take 2100 ms and each acknowledgement 2050 ms.
    const std::uint32_t t = std::max(timeout_ms, batch_.empty() ? 0u : batch_timeout_);

    // The index counts positions in packets. With three batched packets and a pending one, a
    // failure at 1 saves packets 1 and 2, since 0 was acknowledged; a failure at 3 is the pending
    // packet's own and saves nothing.
    auto fail_from = [&](std::size_t first_unacked) {
        // Batched packets whose callers already moved on are sent again after recovery;
        // the packet of the running command is repeated by its caller.
        for (std::size_t i = first_unacked; i < batch_.size(); ++i)
            unacked_.push_back(std::move(batch_[i]));
        batch_.clear();
        pending_.clear();
        fail();
        return false;
    };

    // A cable that left an exchange unanswered is silent until the link is armed again: the
    // commands after it in the same try do not wait for it once more each.
    if (state_.link_good_count == 0) return fail_from(0);
    // Bytes left over from an earlier exchange would be taken for this one's answer.
    if (usb.rx_count() > 0) usb.purge();
    // Counted before the write, so the statistics include transfers that fail.
    ++stats_.usb_writes;
    stats_.usb_packets += packets.size();
    stats_.bytes_sent += bytes.size();
    if (!usb.write(bytes, std::chrono::milliseconds(t + 100))) return fail_from(0);
    // Each packet's acknowledgement is polled for a second, or for the command's own time-out
    // (+ 50 ms) when that is longer: a command that takes longer than a second is acknowledged
    // late. Nothing by then: the exchange is unanswered (the back end's own read time-out,
    // seconds long, is not waited out on top).
    const auto ack_limit = std::max<std::chrono::nanoseconds>(std::chrono::seconds(1), std::chrono::milliseconds(t + 50));
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // The clock starts anew for each packet, so a long batch is not cut short by the time its
        // first packets took.
        const auto written = clock_.now();
        while (usb.rx_count() == 0 && usb.error_status() == 0 && clock_.now() - written < ack_limit)
            clock_.sleep_for(std::chrono::microseconds(100));
        if (usb.error_status() != 0 || usb.rx_count() == 0) return fail_from(i);
        std::uint8_t status = 0;
        // A status byte other than the acknowledgement counts as a failure just like silence does.
        if (usb.read(std::span(&status, 1)) != 1 || status != kCableAck) return fail_from(i);
    }
    batch_.clear();
    pending_.clear();
    return true;
}

// Waits until n bytes have arrived but leaves them unread. A time-out or a device error marks the
// link as failed.
bool CablePacketLink::wait_for_usb_bytes(std::size_t n) {
    UsbCableLink& usb = *usb_;
    // The exchange went unanswered already: no reply follows.
    if (state_.link_good_count == 0) return false;
    // Mostly the bytes are there already (a block's reply arrives whole): no clock to read.
    if (usb.rx_count() >= n && usb.error_status() == 0) return true;
    const auto start = clock_.now();
    // The reply's bytes follow the status byte; wait for them, but never run a recovery from
    // here: the caller's transfer check does that and repeats the whole command.
    while (usb.rx_count() < n && usb.error_status() == 0 && clock_.now() - start <= std::chrono::seconds(1))
        clock_.sleep_for(std::chrono::microseconds(100));
    if (usb.rx_count() < n || usb.error_status() != 0) {
        fail();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- one command

void CablePacketLink::put_byte(std::uint8_t b) {
    if (programmer_) {
        const std::size_t limit = options_.programmer_request_limit;
        // One place is kept for the byte that put_last_byte adds without a check. With a limit of
        // 64, put_byte lets the payload grow to 63 bytes and refuses the next; a limit of 0 means
        // none.
        if (limit != 0 && payload_.size() + 1 >= limit) {
            fail();
            payload_.clear();
            return;
        }
        payload_.push_back(b);
        return;
    }
    // A new command starts: the one before it took no reply.
    if (payload_.empty() && !pending_.empty()) commit_pending();
    payload_.push_back(b);
}

// Closes the command. A programmer request is exchanged right here, reply included. A USB packet
// is sent now when batching is off, and otherwise waits in pending_ until a reply is asked for,
// the next command starts or the link is flushed.
void CablePacketLink::put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) {
    if (programmer_) {
        payload_.push_back(b);
        programmer_transfer(timeout_ms);
        return;
    }
    if (!usb_) {
        payload_.clear();
        fail();
        return;
    }
    // A command of a single byte does not pass through put_byte, so the packet before it has to be
    // moved to the batch here as well, or it would be overwritten.
    if (payload_.empty() && !pending_.empty()) commit_pending();
    payload_.push_back(b);
    pending_ = usb_command_packet(payload_);
    pending_timeout_ = timeout_ms;
    payload_.clear();
    // The result is not passed on: a failure shows in link_good_count, which transfer_ok reads.
    if (!batching_) usb_transfer(timeout_ms, true);
}

void CablePacketLink::programmer_transfer(std::uint32_t timeout_ms) {
    // Set for each request, because each command brings its own time-out; 1000 ms becomes 1225 ms.
    programmer_->set_reply_timeouts(std::chrono::milliseconds(timeout_ms + 225));
    ++stats_.programmer_requests;
    reply_.clear();
    reply_pos_ = 0;
    std::uint8_t type = kProgrammerBdmPacket;
    // The span looks into payload_, which therefore must not be cleared or grow until transact has
    // returned.
    std::span<const std::uint8_t> stream(payload_);
    if (options_.framing == ProgrammerFraming::escape_command) {
        // An escape leaves its escape byte behind and travels as command 8 with the sub-code
        // raised; nothing else reaches such a programmer.
        if (payload_.size() < 2 || payload_[0] != options_.codes.escape) {
            payload_.clear();
            fail();
            return;
        }
        // With the escape byte first and sub-code 16 after it, the programmer receives packet type
        // 8 starting with 116.
        payload_[1] = static_cast<std::uint8_t>(payload_[1] + kProgrammerEscapeOffset);
        stream = stream.subspan(1);
        type = kProgrammerEscapePacket;
    }
    stats_.bytes_sent += stream.size();
    std::vector<std::uint8_t> reply;
    const bool ok = programmer_->transact(type, stream, reply);
    payload_.clear();
    if (take_programmer_reply(ok, reply)) {
        // A good reply makes the link good by itself, even after an earlier failure. The USB path
        // has no such step.
        state_.link_good_count = 65535;
        reply_ = std::move(reply);
    } else {
        fail();
    }
}

// Stores the next two reply bytes as a word, high byte first, so 0x12 and 0x34 give 0x1234. On
// failure reply_word keeps its former value, so the caller has to check the link.
void CablePacketLink::receive_reply() {
    if (programmer_) {
        if (reply_pos_ + 2 > reply_.size()) {
            // Moving to the end uses up a single leftover byte, so a later byte read fails too and
            // does not return half a word.
            reply_pos_ = reply_.size();
            fail();
            return;
        }
        state_.reply_word = std::uint32_t{reply_[reply_pos_]} << 8 | reply_[reply_pos_ + 1];
        reply_pos_ += 2;
        return;
    }
    if (!usb_) return;
    // The reply cannot come before its command has gone out, so asking for it is what sends a
    // waiting packet, with the batch ahead of it.
    if (!pending_.empty() && !usb_transfer(pending_timeout_, true)) return;
    if (!wait_for_usb_bytes(2)) return;
    std::uint8_t b[2];
    if (usb_->read(b) != 2) {
        fail();
        return;
    }
    state_.reply_word = std::uint32_t{b[0]} << 8 | b[1];
}

void CablePacketLink::receive_reply_byte() {
    if (programmer_) {
        if (reply_pos_ >= reply_.size()) {
            fail();
            return;
        }
        state_.reply_word = reply_[reply_pos_++];
        return;
    }
    if (!usb_) return;
    if (!pending_.empty() && !usb_transfer(pending_timeout_, true)) return;
    if (!wait_for_usb_bytes(1)) return;
    std::uint8_t b = 0;
    if (usb_->read(std::span(&b, 1)) != 1) {
        fail();
        return;
    }
    state_.reply_word = b;
}

// With batching on, true can mean that the command was just queued. Its failure then shows up at a
// later transfer, and the packet is kept in unacked_ for resending.
bool CablePacketLink::transfer_ok() {
    if (!usb_) return state_.link_good_count != 0;
    // The command took no reply: with batching it may wait for the next transfer.
    if (batching_ && !pending_.empty()) commit_pending();
    return state_.link_good_count != 0 && usb_->error_status() == 0;
}

void CablePacketLink::flush() {
    if (!usb_) return;
    // Moving the pending packet over may itself send a full batch, so both the batch and the link
    // are looked at again afterwards.
    commit_pending();
    if (batch_.empty() || state_.link_good_count == 0) return;
    usb_transfer(kFlushTimeoutMs, false);
}

// Hands the unacknowledged packets to the caller and turns batching off, so the commands of the
// recovery itself go out one at a time with an immediate result. Batching stays off until
// set_batching is called.
std::vector<CablePacketLink::Packet> CablePacketLink::begin_recovery() {
    std::vector<Packet> lost = std::move(unacked_);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    unacked_.clear();
    batching_ = false;
    payload_.clear();
    pending_.clear();
    batch_.clear();
    return lost;
}

// Puts the lost packets back as the batch, replacing what it held. With batching they leave with
// the next transfer; without it they are sent right away. The flag does not itself change
// batching_.
void CablePacketLink::resend_after_recovery(std::vector<Packet> lost, bool batching) {
    batch_ = std::move(lost);
    batch_timeout_ = kFlushTimeoutMs;
    if (!batching && !batch_.empty() && usb_) usb_transfer(kFlushTimeoutMs, false);
}

// ---------------------------------------------------------------- identification

void CableIdentification::command(std::span<const std::uint8_t> bytes, std::uint32_t timeout_ms) {
    // Taking the last byte of an empty span would be undefined.
    if (bytes.empty()) return;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        channel_.put_byte(bytes[i]);
    channel_.put_last_byte(bytes.back(), timeout_ms);
}

// Asks for two bytes at the address, sent high byte first: 0x1234 goes out as 0x12, 0x34 and the
// count 2. The whole exchange sits inside repeat, so a retry sends the command again before it
// reads.
std::uint16_t CableIdentification::read_word(std::uint16_t address, std::uint32_t timeout_ms) {
    std::uint16_t word = 0;
    const std::uint8_t bytes[] = {codes_.read_bytes, static_cast<std::uint8_t>(address >> 8),
                                  static_cast<std::uint8_t>(address), 2};
    channel_.repeat([&] {
        command(bytes, timeout_ms);
        word = channel_.receive_word();
    });
    return word;
}

// Reads two words with a single command, hence the count 4. There is no repeat here: the result
// tells the caller whether the one attempt worked, and the words mean nothing if it did not.
bool CableIdentification::read_version_words(std::uint16_t address, std::uint32_t timeout_ms,
                                             std::uint16_t& first, std::uint16_t& second) {
    const std::uint8_t bytes[] = {codes_.read_bytes, static_cast<std::uint8_t>(address >> 8),
                                  static_cast<std::uint8_t>(address), 4};
    command(bytes, timeout_ms);
    first = channel_.receive_word();
    second = channel_.receive_word();
    return channel_.link_good();
}

std::uint8_t CableIdentification::flash_checksum(std::uint32_t timeout_ms) {
    const std::uint8_t bytes[] = {codes_.escape, codes_.flash_checksum};
    command(bytes, timeout_ms);
    // The cable answers with a word, of which the low byte alone is kept.
    return static_cast<std::uint8_t>(channel_.receive_word());
}

void CableIdentification::start_firmware(std::uint32_t timeout_ms) {
    const std::uint8_t bytes[] = {codes_.escape, codes_.start_firmware};
    command(bytes, timeout_ms);
}

void CableIdentification::set_mode(std::uint8_t mode, std::uint32_t timeout_ms) {
    const std::uint8_t bytes[] = {codes_.escape, codes_.mode, mode};
    channel_.repeat([&] { command(bytes, timeout_ms); });
}

void CableIdentification::programmer_link_start(std::chrono::milliseconds reply_timeouts,
                                                const std::function<void()>& rearm,
                                                std::uint32_t start_timeout_ms) {
    if (!programmer_) return;
    programmer_->set_reply_timeouts(reply_timeouts);
    if (rearm) rearm();
    if (programmer_->is_serial() && programmer_->check_device_id() != 0)
        programmer_->restart_device(std::chrono::milliseconds(1500));
    // A start time-out of 0 asks for the preparation above without the link command.
    if (start_timeout_ms == 0) return;
    const std::uint8_t bytes[] = {codes_.escape, codes_.programmer_link};
    channel_.repeat([&] { command(bytes, start_timeout_ms); });
}

CableFirmwareVersion CableIdentification::programmer_firmware_version(bool& answered) {
    std::string text;
    // The programmer is asked only while the link is good, and 0 is its success code. Otherwise
    // answered is false and the version comes from an empty text.
    answered = channel_.link_good() && programmer_ && programmer_->firmware_version(text) == 0;
    return programmer_version(answered ? std::string_view(text) : std::string_view());
}

void CableIdentification::power_on(std::uint8_t supply_code, std::uint32_t timeout_ms) {
    const std::uint8_t bytes[] = {codes_.escape, codes_.relay_power_on, supply_code};
    channel_.repeat([&] { command(bytes, timeout_ms); });
}

void CableIdentification::power_off(std::uint32_t timeout_ms) {
    const std::uint8_t bytes[] = {codes_.escape, codes_.relay_power_off};
    channel_.repeat([&] { command(bytes, timeout_ms); });
}

} // namespace varnok
