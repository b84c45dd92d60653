#pragma once
// Small fakes for the interface tests: a parallel port that logs register traffic, a serial
// line whose far end is a function, a USB back end with fixed lists, a temporary config folder.
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/port_io.h"
#include "platform/serial_port.h"
#include "platform/shared_settings.h"
#include "probe/usb/usb_interfaces.h"
#include "testing/temp_dir.h"

namespace varnok::test {


struct StatusLines {
    std::vector<std::string> lines;
    // The returned function holds a pointer to this object, so the object must stay in place and
    // outlive whoever keeps the sink.
    auto sink() {
        return [this](std::string_view s) { lines.emplace_back(s); };
    }
    // Looks for the text inside single lines; a phrase split over two lines is not found.
    bool contains(std::string_view part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// ---------------------------------------------------------------- parallel port

struct FakeParallelState {
    // Register writes in the order they were made, kept across separately opened ports.
    std::vector<std::pair<ParallelRegister, std::uint8_t>> writes;
    std::uint8_t status = 0x78;
    int opens = 0;
    int claims = 0;
    int releases = 0;
    bool refuse_claim = false;
};

class FakePortIo final : public PortIo {
public:
    FakePortIo(std::uint16_t base, FakeParallelState& state) : base_(base), state_(state) {}
    std::uint16_t base_address() const override { return base_; }
    // A refusal leaves claimed_ as it was and is not counted. Successful claims are counted each
    // time, even when the port is already claimed.
    bool claim() override {
        if (state_.refuse_claim) {
            error_ = "Device or resource busy";
            return false;
        }
        ++state_.claims;
        claimed_ = true;
        return true;
    }
    void release() override {
        // Only a release that ends a claim counts, so a repeated release does not raise the
        // number.
        if (claimed_) ++state_.releases;
        claimed_ = false;
    }
    bool claimed() const override { return claimed_; }
    // Status alone can be set by a test. Other registers read as 0, so a value written to one
    // cannot be read back.
    std::uint8_t read_register(ParallelRegister reg) override {
        return reg == ParallelRegister::status ? state_.status : 0;
    }
    void write_register(ParallelRegister reg, std::uint8_t value) override { state_.writes.emplace_back(reg, value); }
    const std::string& last_error() const override { return error_; }

private:
    std::uint16_t base_;
    FakeParallelState& state_;
    bool claimed_ = false;
    std::string error_;
};

class FakeParallelProvider final : public PortIoProvider {
public:
    std::vector<ParallelPortInfo> ports;
    FakeParallelState state;
    std::vector<ParallelPortInfo> list_ports() override { return ports; }
    // The address must match a listed port exactly, and failed opens are not counted.
    OpenResult<PortIo> open(std::uint16_t base) override {
        for (const auto& p : ports)
            if (p.base_address == base) {
                ++state.opens;
                return OpenResult<PortIo>::success(std::make_unique<FakePortIo>(base, state));
            }
        return OpenResult<PortIo>::failure("no port at that address");
    }
};

// ---------------------------------------------------------------- serial line

// The far end: gets every byte the host writes, may queue bytes for the host.
using SerialPeer = std::function<void(std::uint8_t byte, std::deque<std::uint8_t>& to_host)>;

struct FakeSerialState {
    std::vector<std::uint8_t> sent;
    std::deque<std::uint8_t> to_host;
    // Every read adds its timeout here, including reads that are satisfied at once, so a test can
    // check how long the caller was willing to wait.
    std::vector<std::chrono::milliseconds> read_timeouts;
    std::uint32_t baud = 0;
    bool refuse_baud_above = false;
    // The highest rate accepted; the default lets every 32-bit rate through.
    std::uint32_t max_baud = 0xFFFFFFFF;
    int opens = 0;
    bool rts = false;
    bool dtr = false;
};

// The port keeps a reference to the provider's peer, not a copy, so a test may change the far end
// after the port has been opened.
class FakeSerialPort final : public SerialPort {
public:
    FakeSerialPort(std::string path, FakeSerialState& state, SerialPeer& peer, VirtualClock& clock)
        : path_(std::move(path)), state_(state), peer_(peer), clock_(clock) {}
    const std::string& device_path() const override { return path_; }
    bool is_open() const override { return open_; }
    bool configure(const SerialSettings& s) override { return set_baud_rate(s.baud_rate); }
    bool set_baud_rate(std::uint32_t b) override {
        // A rate equal to the limit is accepted. A refused rate leaves the previous one in the
        // state.
        if (b > state_.max_baud) {
            error_ = "rate refused";
            return false;
        }
        state_.baud = b;
        return true;
    }
    bool set_dtr(bool on) override {
        state_.dtr = on;
        return true;
    }
    bool set_rts(bool on) override {
        state_.rts = on;
        return true;
    }
    std::size_t write(std::span<const std::uint8_t> data) override {
        for (auto b : data) {
            state_.sent.push_back(b);
            // The peer runs once per byte, before the next byte is logged, and can queue its
            // answer as soon as it has seen a whole command. Without a peer the bytes are only
            // logged.
            if (peer_) peer_(b, state_.to_host);
        }
        return data.size();
    }
    // Takes what is queued and never blocks for more. If 3 bytes are wanted, 2 are queued and the
    // timeout is 50 ms, the result has count 2 and timed_out set, and the full 50 ms is slept on
    // the virtual clock. An empty buffer never times out.
    SerialRead read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        state_.read_timeouts.push_back(timeout);
        SerialRead r;
        while (r.count < buffer.size() && !state_.to_host.empty()) {
            buffer[r.count++] = state_.to_host.front();
            state_.to_host.pop_front();
        }
        if (r.count < buffer.size()) {
            r.timed_out = true;
            clock_.sleep_for(timeout);
        }
        return r;
    }
    std::size_t input_waiting() override { return state_.to_host.size(); }
    std::size_t output_waiting() override { return 0; }
    bool drain() override { return true; }
    void flush_input() override { state_.to_host.clear(); }
    void flush_output() override {}
    std::uint32_t take_line_errors() override { return 0; }
    const std::string& last_error() const override { return error_; }
    // Bytes still queued stay in the shared state, so a port opened next from the same provider
    // would read them.
    void close() override { open_ = false; }

private:
    std::string path_;
    FakeSerialState& state_;
    SerialPeer& peer_;
    VirtualClock& clock_;
    bool open_ = true;
    std::string error_;
};

class FakeSerialProvider final : public SerialPortProvider {
public:
    explicit FakeSerialProvider(VirtualClock& clock) : clock_(clock) {}
    std::vector<std::string> devices;   // what list_ports() reports and open() accepts
    FakeSerialState state;
    SerialPeer peer;
    std::vector<std::string> opened_paths;
    std::vector<std::string> list_ports() override { return devices; }
    OpenResult<SerialPort> open(const std::string& path, const SerialSettings& s) override {
        // Recorded before the lookup, so paths that fail to open are listed too.
        opened_paths.push_back(path);
        if (std::find(devices.begin(), devices.end(), path) == devices.end())
            return OpenResult<SerialPort>::failure("No such file or directory");
        // Counted once the device is found, so an open that then fails on a refused rate is still
        // included.
        ++state.opens;
        auto port = std::make_unique<FakeSerialPort>(path, state, peer, clock_);
        if (!port->configure(s)) return OpenResult<SerialPort>::failure("rate refused");
        return OpenResult<SerialPort>::success(std::move(port));
    }

private:
    VirtualClock& clock_;
};

// ---------------------------------------------------------------- USB back end

class FakeUsb final : public UsbInterfaces {
public:
    // Callers number cables and programmers from 1, so cable 1 is element 0 here; numbers out of
    // range give an empty text.
    std::vector<std::pair<std::string, std::string>> cables;  // name, serial
    std::vector<std::string> programmers;                     // identification texts
    int refreshes = 0;
    // Zero means that no cable is open, which also makes open_cable_description return an empty
    // text.
    int opened_cable = 0;
    std::string opened_programmer;
    bool programmer_opens = true;
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)> programmer_peer;
    std::vector<std::uint8_t> pending;

    void refresh() override { ++refreshes; }
    int cable_count() const override { return static_cast<int>(cables.size()); }
    std::string cable_name(int k) const override {
        return k >= 1 && k <= cable_count() ? cables[static_cast<std::size_t>(k - 1)].first : "";
    }
    std::string cable_serial(int k) const override {
        return k >= 1 && k <= cable_count() ? cables[static_cast<std::size_t>(k - 1)].second : "";
    }
    int programmer_count() const override { return static_cast<int>(programmers.size()); }
    std::string programmer_id_text(int j) const override {
        return j >= 1 && j <= programmer_count() ? programmers[static_cast<std::size_t>(j - 1)] : "";
    }
    void release_all() override {}
    bool open_cable(int k) override {
        // A bad number leaves the cable opened earlier selected.
        if (k < 1 || k > cable_count()) return false;
        opened_cable = k;
        return true;
    }
    void select_none() override { opened_cable = 0; }
    std::string open_cable_description() const override { return cable_name(opened_cable); }
    bool mini_cable() const override { return false; }
    // The data is dropped; success depends only on a cable being open.
    bool cable_write(std::span<const std::uint8_t>, std::chrono::milliseconds) override { return opened_cable != 0; }
    std::size_t cable_rx_count() override { return 0; }
    std::size_t cable_read(std::span<std::uint8_t>) override { return 0; }
    void cable_purge() override {}
    std::uint32_t cable_error_status() const override { return 0; }
    bool open_programmer(const std::string& id) override {
        // The text is not compared with the programmers list: any non-empty one opens while
        // programmer_opens is true.
        if (!programmer_opens || id.empty()) return false;
        opened_programmer = id;
        return true;
    }
    void close_programmer() override { opened_programmer.clear(); }
    bool programmer_write_frame(std::span<const std::uint8_t> payload) override {
        if (opened_programmer.empty() || !programmer_peer) return false;
        // The peer answers at once, and its answer replaces the previous one even if that was
        // never read.
        pending = programmer_peer(std::vector<std::uint8_t>(payload.begin(), payload.end()));
        return true;
    }
    bool programmer_read_frame(std::vector<std::uint8_t>& payload, std::chrono::milliseconds) override {
        // The answer is copied, not used up, so a second read without a write in between gives the
        // same frame. It is copied even when the result is false because no programmer is open.
        payload = pending;
        return !opened_programmer.empty();
    }
};

} // namespace varnok::test
