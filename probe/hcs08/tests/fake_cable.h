#pragma once
// A byte-level fake of a USB debug cable with a small HCS08 target behind it, for the packet
// layer's tests. It decodes the packets the layer writes, answers with the status byte and
// reply words a cable sends, and can be told to misbehave: drop or corrupt a reply, fall
// silent, reset the target behind the host's back, hold a secured or unpowered target.
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "probe/interface/cable_link.h"

namespace varnok::hcs08::bdm::testing {

enum class Fault { none, drop_status, bad_status, short_reply, drop_reply, silent, extra_byte };

class FakeCable final : public UsbCableLink {
public:
    // ---- personality ----
    int major = 5, minor = 10;
    bool hs = false;           // high-speed cable
    bool is_mini = false;
    std::string name = "VNK USB HCS08 cable";
    std::uint32_t timer_hz = 60000000;
    std::uint32_t base_hz() const { return hs ? 120000000u : 100000000u; }

    // ---- target ----
    std::array<std::uint8_t, 65536> mem{};
    std::uint8_t a = 0, h = 0, x = 0, ccr = 0x68;
    std::uint16_t pc = 0, sp = 0xFF, bkpt = 0;
    std::uint8_t bdcscr = 0x80 | 0x40;  // enabled and active
    bool running = false;
    int halt_after_polls = -1;   // status reads before a running target halts; -1 never
    int polls_while_running = 0;
    int trace_count = 0;
    bool powered = true;
    bool sync_answers = true;  // false: the target gives no SYNC until its power is cycled
    bool secured = false;
    bool reset_seen = false;
    // Clocks: the BDC clock is the bus clock with CLKSW set, the alternate clock without.
    double nominal_bus_hz = 8000000;
    double alt_hz = 4000000;
    std::uint16_t trim_address = 0x003A, trim_control_address = 0x003B;
    std::uint8_t ftrim_mask = 0x01;
    // A divider that misses the BDC clock by more than this turns reads into garbage.
    double divider_tolerance = 0.10;
    std::uint16_t divider = 0xFFFF;  // never set: the first command finds it stale
    bool check_divider = true;

    double bus_hz() const {
        const int trim = mem[trim_address];
        const double half = (mem[trim_control_address] & ftrim_mask) ? 0.5 : 0.0;
        return nominal_bus_hz * (1.0 + 0.003 * (0x80 - trim - half));
    }
    double bdc_hz() const { return (bdcscr & 0x08) ? bus_hz() : alt_hz; }
    bool divider_ok() const {
        if (!check_divider) return true;
        const double shift = static_cast<double>(base_hz()) / (divider + 1.0);
        return std::fabs(shift - bdc_hz()) / bdc_hz() <= divider_tolerance;
    }

    // ---- faults ----
    Fault fault = Fault::none;
    int fault_at_packet = -1;  // packet number (from 1) the fault hits
    std::size_t cut_read_over = 0;  // the next read asking more gets this many bytes; 0: none
    bool silent_now = false;
    std::uint64_t packets = 0, writes = 0;
    std::vector<std::vector<std::uint8_t>> log;  // payloads received
    int stale_divider_reads = 0;
    int eval_power_cycles = 0;

    void reset_target() {
        bdcscr = 0xC0;
        running = false;
        pc = static_cast<std::uint16_t>(mem[0xFFFE] << 8 | mem[0xFFFF]);
        sp = 0xFF;
        ccr = 0x68;
        h = 0;
        reset_seen = true;
    }
    // Reset behind the host's back: the target runs with the BDC disabled.
    void reset_behind_back() {
        reset_target();
        bdcscr = 0x00;
        running = true;
        halt_after_polls = -1;
    }

    // ---- UsbCableLink ----
    bool write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
        ++writes;
        std::size_t pos = 0;
        while (pos + 4 <= bytes.size()) {
            const std::size_t n = (std::size_t{bytes[pos + 2]} << 8) | bytes[pos + 3];
            std::vector<std::uint8_t> payload(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4 + n));
            pos += 4 + n;
            answer(payload);
        }
        return true;
    }
    std::size_t rx_count() override { return rx.size(); }
    std::size_t read(std::span<std::uint8_t> buffer) override {
        std::size_t n = 0;
        if (cut_read_over != 0 && buffer.size() > cut_read_over) {
            // Once: a read that hands over fewer bytes than were waiting.
            buffer = buffer.first(cut_read_over);
            cut_read_over = 0;
        }
        while (n < buffer.size() && !rx.empty()) {
            buffer[n++] = rx.front();
            rx.pop_front();
        }
        return n;
    }
    void purge() override { rx.clear(); }
    std::uint32_t error_status() const override { return 0; }
    bool high_speed() const override { return hs; }
    bool mini() const override { return is_mini; }
    std::string device_name() const override { return name; }
    std::size_t max_transfer_bytes() const override { return hs ? 1273 : 1500; }

    std::deque<std::uint8_t> rx;

    // One command payload in, its whole answer out (status byte first); empty when lost.
    std::vector<std::uint8_t> respond(const std::vector<std::uint8_t>& payload) {
        std::deque<std::uint8_t> saved;
        saved.swap(rx);
        answer(payload);
        std::vector<std::uint8_t> out(rx.begin(), rx.end());
        rx.swap(saved);
        return out;
    }

private:
    void word(std::vector<std::uint8_t>& out, std::uint16_t w) {
        out.push_back(static_cast<std::uint8_t>(w >> 8));
        out.push_back(static_cast<std::uint8_t>(w));
    }
    std::uint8_t peek(std::uint16_t addr) const {
        if (secured && addr >= 0x80 && !(addr >= 0x1800 && addr < 0x1850)) return 0;
        return mem[addr];
    }
    // A BDC command on a target whose clock the cable no longer matches.
    bool garbled() {
        if (!divider_ok()) {
            ++stale_divider_reads;
            return true;
        }
        return false;
    }

    void answer(const std::vector<std::uint8_t>& p) {
        ++packets;
        log.push_back(p);
        if (silent_now) return;
        const bool hit = fault != Fault::none && static_cast<std::int64_t>(packets) == fault_at_packet;
        if (hit && fault == Fault::silent) {
            silent_now = true;
            return;
        }
        if (hit && fault == Fault::drop_status) return;
        std::vector<std::uint8_t> out;
        execute(p, out);
        if (hit && fault == Fault::drop_reply) return;  // not even the status byte: the whole answer is lost
        rx.push_back(hit && fault == Fault::bad_status ? 0xED : 0xEE);
        if (hit && fault == Fault::short_reply && !out.empty()) out.pop_back();
        for (auto b : out) rx.push_back(b);
        if (hit && fault == Fault::extra_byte) rx.push_back(0x5A);
    }

    void sync_reply(std::vector<std::uint8_t>& out) {
        const bool answers = powered && sync_answers;
        if (major * 100 + minor >= 330) {
            word(out, static_cast<std::uint16_t>(timer_hz >> 16));
            word(out, static_cast<std::uint16_t>(timer_hz));
            if (!answers) {
                word(out, 0);
                word(out, 0);
                word(out, 0xFFFF);
                return;
            }
            const auto width = static_cast<std::uint32_t>(std::lround(timer_hz * 127.5 / bdc_hz()));
            const std::uint32_t start = 1000, end = start + width;
            word(out, static_cast<std::uint16_t>(start));
            word(out, static_cast<std::uint16_t>(end));
            const std::uint32_t over = end >> 16;
            // Seven bits of overflow count: a longer pulse is reported as no SYNC.
            word(out, static_cast<std::uint16_t>(over == 1 ? 0x8000 : over > 0x7F ? 0xFFFF : over << 8));
        } else {
            word(out, answers ? static_cast<std::uint16_t>(std::lround(1600000.0 * 127.5 / bdc_hz())) : 0);
        }
    }

    std::uint8_t best_trim(int lo, int hi, std::uint32_t ticks) {
        int best = lo;
        double best_err = 1e30;
        const std::uint8_t saved = mem[trim_address];
        for (int t = lo; t <= hi; ++t) {
            mem[trim_address] = static_cast<std::uint8_t>(t);
            const double err = std::fabs(timer_hz * 127.5 / bus_hz() - ticks);
            if (err < best_err) {
                best_err = err;
                best = t;
            }
        }
        mem[trim_address] = saved;
        return static_cast<std::uint8_t>(best);
    }

    void execute(const std::vector<std::uint8_t>& p, std::vector<std::uint8_t>& out) {
        if (p.empty()) return;
        auto u16 = [&](std::size_t i) { return static_cast<std::uint16_t>(p.at(i) << 8 | p.at(i + 1)); };
        const bool active = (bdcscr & 0x40) != 0;
        switch (p[0]) {
        case 0x01:  // reset with divider
            divider = u16(1);
            if (powered) reset_target();
            word(out, 0);
            return;
        case 0x02:
            return;
        case 0x04: {
            const std::uint16_t addr = u16(1);
            for (int i = 0; i < p.at(3); i += 2) word(out, cable_word(static_cast<std::uint16_t>(addr + i)));
            return;
        }
        case 0x07:
            escape(p, out);
            return;
        // ---- BDC commands ----
        case 0x90:
            if (bdcscr & 0x80) {
                bdcscr |= 0x40;
                running = false;
            }
            return;
        case 0x08:
            if (active) {
                bdcscr &= static_cast<std::uint8_t>(~0x40);
                running = true;
                polls_while_running = 0;
            }
            return;
        case 0x10:
            if (active) {
                ++trace_count;
                pc = static_cast<std::uint16_t>(pc + 1);
            }
            return;
        case 0xE0: {
            const bool bad = garbled();
            word(out, static_cast<std::uint16_t>((bad ? 0xA5 : peek(u16(1))) << 8));
            return;
        }
        case 0xC0:
            if (!garbled() && !(secured && u16(1) >= 0x80 && !(u16(1) >= 0x1800 && u16(1) < 0x1850)))
                mem[u16(1)] = p.at(3);
            return;
        case 0xE2: word(out, garbled() ? 0xA5A5 : bkpt); return;
        case 0xC2: if (!garbled()) bkpt = u16(1); return;
        case 0xE4: {
            if (running && halt_after_polls >= 0 && ++polls_while_running > halt_after_polls) {
                running = false;
                bdcscr |= 0x40;
            }
            word(out, static_cast<std::uint16_t>((garbled() ? 0xA5 : bdcscr) << 8));
            return;
        }
        case 0xC4:
            if (!garbled()) bdcscr = static_cast<std::uint8_t>((bdcscr & 0x40) | (p.at(1) & 0xB8));
            return;
        case 0x68: word(out, active ? static_cast<std::uint16_t>(a << 8) : 0xFFFF); return;
        case 0x69: word(out, active ? static_cast<std::uint16_t>(ccr << 8) : 0xFFFF); return;
        case 0x6B: word(out, active ? pc : 0xFFFF); return;
        case 0x6F: word(out, active ? sp : 0xFFFF); return;
        case 0x6C: word(out, active ? static_cast<std::uint16_t>(h << 8 | x) : 0xFFFF); return;
        case 0x48: if (active) a = p.at(1); return;
        case 0x49: if (active) ccr = static_cast<std::uint8_t>(p.at(1) | 0x60); return;
        case 0x4C: if (active) { h = p.at(1); x = p.at(2); } return;
        case 0x4B: if (active) pc = u16(1); return;
        case 0x4F: if (active) sp = u16(1); return;
        default: return;
        }
    }

    std::uint16_t cable_word(std::uint16_t addr) const {
        // Firmware version text "d.dd" as "d" at +0, then the two minor digits; the word at
        // the end of the firmware block is not blank.
        if (addr == 0x4058 || addr == 0x8058)
            return static_cast<std::uint16_t>(('0' + major) << 8 | '.');
        if (addr == 0x405A || addr == 0x805A)
            return static_cast<std::uint16_t>(('0' + minor / 10) << 8 | ('0' + minor % 10));
        if (addr == 0x7FFE) return 0x0012;
        if (addr == 0x4000) return 0xFFFF;
        return 0x0000;
    }

    void escape(const std::vector<std::uint8_t>& p, std::vector<std::uint8_t>& out) {
        auto u16 = [&](std::size_t i) { return static_cast<std::uint16_t>(p.at(i) << 8 | p.at(i + 1)); };
        auto u24 = [&](std::size_t i) { return static_cast<std::uint32_t>(p.at(i) << 16 | p.at(i + 1) << 8 | p.at(i + 2)); };
        switch (p.at(1)) {
        case 0: divider = u16(2); word(out, 0); return;
        case 1: sync_reply(out); return;
        case 2: {
            const int v = powered ? 168 : 0;  // 3.3 V
            word(out, static_cast<std::uint16_t>((major >= 5 ? v / 2 : v) << 8));
            return;
        }
        case 3: return;
        case 4: {
            const std::uint16_t start = u16(2);
            if (secured) return;  // a secured target ignores block writes
            for (std::size_t i = 4; i < p.size(); ++i) mem[static_cast<std::uint16_t>(start + 1 + (i - 4))] = p[i];
            return;
        }
        case 5: {
            const std::uint16_t start = u16(2), len = u16(4);
            for (std::uint16_t i = 0; i < len; i += 2) {
                const std::uint8_t b0 = secured ? 0xA5 : mem[static_cast<std::uint16_t>(start + 1 + i)];
                const std::uint8_t b1 = secured ? 0xA5 : mem[static_cast<std::uint16_t>(start + 2 + i)];
                out.push_back(b0);
                out.push_back(b1);
            }
            return;
        }
        case 6: word(out, static_cast<std::uint16_t>((powered ? 0x80 : 0) | (reset_seen ? 0x40 : 0))); return;
        case 7: return;
        case 9: reset_seen = false; return;
        case 16: return;
        case 19: if (powered) reset_target(); return;
        case 32: return;
        case 33:  // evaluation board power back on, background line held low
            if (powered) {
                sync_answers = true;
                reset_target();
            }
            ++eval_power_cycles;
            return;
        case 21: word(out, 0x0012); return;
        case 23: {
            if (major * 100 + minor < 408) return;
            const std::uint8_t t = best_trim(0, 255, u24(6));
            mem[trim_address] = t;
            word(out, static_cast<std::uint16_t>(t << 8));
            return;
        }
        case 24: divider = u16(2); if (powered) reset_target(); word(out, 0); return;
        case 25: {
            if (major * 100 + minor < 408) return;
            const std::uint8_t t = best_trim(u16(9), u16(11), u24(6));
            mem[trim_address] = t;
            word(out, static_cast<std::uint16_t>(t << 8));
            return;
        }
        default: return;
        }
    }
};

} // namespace varnok::hcs08::bdm::testing
