#pragma once
// The ColdFire V2/V3/V4 layer on fakes: a parallel port with a target that answers each
// 17-bit packet from a script (bit by bit, as the cable sees it), a PCI card, and the
// recording USB cable and programmer of the cable-layer tests.
#include <unistd.h>
#include <deque>
#include <string>
#include <vector>

#include "claimed_port_io.h"
#include "fake_cable.h"
#include "probe/coldfire/v234_parts.h"
#include "probe/coldfire/v234_probe.h"

namespace varnok::coldfire::testing {

struct Answer {
    bool s = false;
    std::uint16_t data = 0xFFFF;
};
inline constexpr Answer kComplete{false, 0xFFFF};
inline constexpr Answer kNotReady{true, 0x0000};
inline constexpr Answer kBusError{true, 0x0001};
inline constexpr Answer kIllegal{true, 0xFFFF};
inline constexpr Answer ok(std::uint16_t data) { return {false, data}; }

// A parallel port whose target shifts one scripted answer per packet (S first, then 16 bits
// while the host's word comes in) and records the words, DSACK pulses and data-register
// writes. Once the script is used up it answers `otherwise`.
class ScriptedBdmPort final : public varnok::test::ClaimedPortIo {
public:
    std::deque<Answer> answers;
    Answer otherwise = kComplete;
    std::vector<std::uint16_t> words;
    std::vector<std::uint8_t> data_writes;
    unsigned dsacks = 0;
    unsigned edges = 0;
    bool freeze = true;
    bool power = true;

    std::uint8_t read_register(ParallelRegister reg) override {
        switch (reg) {
        case ParallelRegister::data: return data_;
        case ParallelRegister::control: return control_;
        case ParallelRegister::status:
            return static_cast<std::uint8_t>((dso_ ? 0 : 0x80) | (freeze ? 0x40 : 0) | (power ? 0x10 : 0) | 0x07);
        }
        return 0xFF;
    }
    void write_register(ParallelRegister reg, std::uint8_t value) override {
        if (reg == ParallelRegister::control) {
            control_ = value;
            return;
        }
        if (reg != ParallelRegister::data)
            return;
        const std::uint8_t old = data_;
        data_ = value;
        data_writes.push_back(value);
        if (!(old & 0x40) && (value & 0x40))
            ++dsacks;
        if (!(old & 0x02) && (value & 0x02))
            rising_edge();
    }

private:
    void rising_edge() {
        ++edges;
        if (bit_ == 0) {
            Answer a = otherwise;
            if (!answers.empty()) {
                a = answers.front();
                answers.pop_front();
            }
            out_ = (a.s ? 1u << 16 : 0u) | a.data;
            in_ = 0;
        }
        in_ = in_ << 1 | (data_ & 1);
        dso_ = (out_ >> (16 - bit_)) & 1;
        if (++bit_ == 17) {
            bit_ = 0;
            words.push_back(static_cast<std::uint16_t>(in_));
        }
    }

    std::uint8_t data_ = 0xFF, control_ = 0;
    unsigned bit_ = 0;
    std::uint32_t in_ = 0, out_ = 0;
    bool dso_ = true;
};

// The PCI card: its shifter (region 3: command written, status read) and its port register
// (region 4).
class FakePciCard final : public PciRegionIo {
public:
    std::vector<std::uint32_t> commands;
    std::vector<std::uint32_t> port_writes;
    unsigned busy_polls = 1;  // status reads with bit 20 set before each packet is done
    Answer answer = ok(0x1234);
    unsigned polls = 0;

    bool mapped(int region) const override { return region == 3 || region == 4; }
    std::uint32_t read32(int region) override {
        if (region == 4)
            return (answer.data & 1u) << 31; // the sixteenth bit on the DSO line
        ++polls;
        if (busy_left_ > 0) {
            --busy_left_;
            return 1u << 20;
        }
        return (answer.s ? 1u << 15 : 0u) | ((answer.data >> 1) & 0x7FFFu);
    }
    void write32(int region, std::uint32_t value) override {
        if (region == 3) {
            commands.push_back(value);
            busy_left_ = busy_polls;
        } else {
            port_writes.push_back(value);
        }
    }

private:
    unsigned busy_left_ = 0;
};

class V234Host final : public Cfv234Host, public CableMessages {
public:
    std::vector<std::string> lines;
    std::vector<int> errors;
    std::int64_t key_at_poll = -1; // a key waits from this poll on (-1: never)
    std::int64_t polls = 0;

    void status_line(std::string_view t) override { lines.emplace_back(t); }
    void status_text(std::string_view t) override { lines.emplace_back(t); }
    void target_error(int n) override { errors.push_back(n); }
    bool key_waiting() override {
        ++polls;
        return key_at_poll >= 0 && polls >= key_at_poll;
    }
    bool has_line(std::string_view t) const {
        for (const auto& l : lines)
            if (l.find(t) != std::string::npos)
                return true;
        return false;
    }
};

enum class Path { parallel, pci, usb, programmer };

// The layer of one build on one fake path.
struct V234FakeRig {
    VirtualClock clock;
    HiresTimer timer{clock};
    V234Host host;
    FailExportOnLinkDown policy;
    V234Options options;
    CableLayer cable;
    ScriptedBdmPort port;
    FakePciCard card;
    RecordingUsb usb;
    RecordingProgrammer programmer;
    TraceFile trace{TraceOptions{"DEBUGBREVIK"}};
    Cfv234Probe probe;

    explicit V234FakeRig(Path path = Path::parallel, V234Options o = V234Options::programmer())
        : options(o), cable(timer, policy, host, o.cable), probe(cable, o, host, &trace) {
        CableLink link;
        switch (path) {
        case Path::parallel: link.port = &port; break;
        case Path::pci:
            link.transport = TransportKind::pci_card;
            link.pci = &card;
            break;
        case Path::usb:
            link.transport = TransportKind::usb_cable;
            link.usb = &usb;
            break;
        case Path::programmer:
            link.transport = TransportKind::usb_programmer;
            link.programmer = &programmer;
            break;
        }
        parts().packets().set_link(link);
    }
    Cfv234Parts& parts() { return probe.parts(); }
    void tracing() {
        trace.open(std::filesystem::temp_directory_path() / ("v234_fake_trace_" + std::to_string(::getpid()) + ".txt"));
    }
    bool traced(std::string_view text) const {
        for (const auto& e : trace.entries())
            if (e.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The payloads sent (USB) or the streams with their type (programmer), in order.
    std::vector<Bytes> sent() const {
        std::vector<Bytes> out;
        for (const auto& s : usb.sent)
            out.push_back(s.payload);
        for (const auto& p : programmer.sent)
            out.push_back(p.second);
        return out;
    }
    void clear() {
        usb.sent.clear();
        programmer.sent.clear();
        port.words.clear();
        port.data_writes.clear();
        port.dsacks = 0;
    }
};

} // namespace varnok::coldfire::testing
