/*
 * Lets tests run the cable layer with no hardware by playing both of its neighbours, the link
 * below and the user above. On the USB side a packet enters through write, which keeps its payload
 * and queues an acknowledge byte and one scripted reply in rx; read then drains that queue. The
 * programmer side has no queue: one transact call records the stream and hands back a whole reply.
 * FakeRig joins these to a real CableLayer and Cfv1Probe on a virtual clock and attaches one of
 * the two links. Replies and answers must be scripted before the call that uses them.
 */
#pragma once
// A USB cable and a programmer that record what the layer sends and answer from a script,
// and a host that records what the layer shows and asks.
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "probe/coldfire/cable_layer.h"
#include "probe/coldfire/cfv1_parts.h"
#include "probe/coldfire/cfv1_probe.h"

namespace varnok::coldfire::testing {

using Bytes = std::vector<std::uint8_t>;

class RecordingUsb final : public UsbCableLink {
public:
    // The payload leaves out the four header bytes, so AA 55 00 02 07 02 is kept as {7, 2}.
    struct Sent {
        Bytes payload;
        std::chrono::milliseconds timeout;
    };
    std::vector<Sent> sent;
    // Reply bytes for the next packets (after 0xEE); missing replies answer 0xEE and zeros
    // enough for any command.
    std::deque<Bytes> replies;
    // When false, a packet is still recorded, but nothing is queued and the next scripted reply
    // stays for a later packet.
    bool acknowledge = true;
    std::uint8_t ack = 0xEE;
    bool windriver_backend = false;
    std::string name = "VNK USB CFV1";
    std::uint32_t error = 0;
    bool write_fails = false;

    bool write(std::span<const std::uint8_t> packet, std::chrono::milliseconds timeout) override {
        if (write_fails)
            return false;
        // The length is big-endian and excludes the header: 00 02 is right for a packet of six
        // bytes. A mismatch is only counted, so the test must check bad_packets itself.
        if (packet.size() < 4 || packet[0] != 0xAA || packet[1] != 0x55 ||
            static_cast<std::size_t>(packet[2] << 8 | packet[3]) != packet.size() - 4)
            bad_packets++;
        sent.push_back({Bytes(packet.begin() + 4, packet.end()), timeout});
        if (!acknowledge)
            return true;
        rx.push_back(ack);
        Bytes reply = replies.empty() ? Bytes(4096, 0) : replies.front();
        if (!replies.empty())
            replies.pop_front();
        // Appended, not replaced: bytes an earlier command left unread come out first until
        // purge() drops them.
        rx.insert(rx.end(), reply.begin(), reply.end());
        return true;
    }
    std::size_t rx_count() override { return rx.size(); }
    std::size_t read(std::span<std::uint8_t> buffer) override {
        // A read takes what is there and does not wait; on an empty queue it returns 0.
        const std::size_t n = std::min(buffer.size(), rx.size());
        std::copy_n(rx.begin(), n, buffer.begin());
        rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    void purge() override { rx.clear(); }
    std::uint32_t error_status() const override { return error; }
    bool high_speed() const override { return windriver_backend; }
    bool mini() const override { return false; }
    std::string device_name() const override { return name; }
    bool answers_at_once() const override { return at_once; }

    bool at_once = false;  // an in-process cable (the simulator's)
    std::deque<std::uint8_t> rx;
    unsigned bad_packets = 0;
};

class RecordingProgrammer final : public ProgrammerSession {
public:
    std::vector<std::pair<std::uint8_t, Bytes>> sent;
    std::deque<Bytes> replies; // full replies, 0xEE included
    std::string version = "6.25";
    bool serial = false;
    int id_result = 0;
    int restarts = 0;
    std::chrono::milliseconds timeouts{0};

    bool transact(std::uint8_t type, std::span<const std::uint8_t> stream, Bytes& reply) override {
        sent.emplace_back(type, Bytes(stream.begin(), stream.end()));
        if (replies.empty()) {
            // Unlike the USB cable, which puts its acknowledge byte first, the default reply here
            // ends with 0xEE.
            reply = Bytes(4096, 0);
            reply.push_back(0xEE);
        } else {
            reply = replies.front();
            replies.pop_front();
        }
        return true;
    }
    void set_reply_timeouts(std::chrono::milliseconds t) override { timeouts = t; }
    bool is_serial() const override { return serial; }
    int check_device_id() override { return id_result; }
    void restart_device(std::chrono::milliseconds) override { ++restarts; }
    int firmware_version(std::string& text) override {
        text = version;
        return version_result;
    }
    int version_result = 0; // 0: the version was read
};

class RecordingHost final : public Cfv1Host, public CableMessages {
public:
    std::vector<std::string> lines;
    std::string text;
    std::deque<bool> answers;
    std::vector<std::string> questions;
    int power_prompts = 0;
    int key_after_polls = -1; // a key press after this many polls (-1: never)

    void status_line(std::string_view t) override { lines.emplace_back(t); }
    void status_text(std::string_view t) override { text += t; }
    bool ask_yes_no(std::string_view q) override {
        questions.emplace_back(q);
        // A question with no scripted answer is still recorded and gets a no.
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    bool power_cycle() override { return ++power_prompts, true; }
    bool key_waiting() override {
        if (key_after_polls < 0)
            return false;
        // The count drops after the comparison. Starting at 2, the polls give false, false, true,
        // and the count is then -1, so the key is seen once.
        return key_after_polls-- == 0;
    }
    bool has_line(std::string_view t) const {
        for (const auto& l : lines)
            if (l.find(t) != std::string::npos)
                return true;
        return false;
    }
};

// The layer on a recording cable.
struct FakeRig {
    // Members are built in the order declared, and the timer, the cable and the probe each take
    // objects from above them. Moving one up would hand it something not yet constructed.
    VirtualClock clock;
    HiresTimer timer{clock};
    RecordingHost host;
    FailExportOnLinkDown policy;
    CableLayer cable{timer, policy, host};
    RecordingUsb usb;
    RecordingProgrammer programmer;
    Cfv1Probe probe;

    explicit FakeRig(Cfv1Options options = Cfv1Options::programmer(), bool over_programmer = false)
        : probe(cable, options, host) {
        if (over_programmer)
            cable.attach_programmer(programmer);
        else
            cable.attach_usb(usb);
    }
    Cfv1Parts& parts() { return probe.parts(); }
    Bytes last() const { return usb.sent.empty() ? Bytes{} : usb.sent.back().payload; }
    std::vector<Bytes> payloads() const {
        std::vector<Bytes> out;
        for (const auto& s : usb.sent)
            out.push_back(s.payload);
        return out;
    }
};

} // namespace varnok::coldfire::testing
