/*
 * Turns the host's register writes into command payloads for a fake cable and hands the cable's
 * answer back through the status register. Each change of control bit 0 in the idle phase takes
 * one byte from the data register, so the host has to write the data before it strobes. The last
 * byte runs the command; the host's alternating 6 and 7 on control then draw the reply out, two
 * nibbles per byte, until the queue is empty and the port is idle again. Block transfers take
 * their address from H:X in the fake cable, state that both classes share.
 */
#pragma once
// The parallel cable's register handshake in front of the fake cable: strobes on control
// bit 0 collect a command (bit 1 low marks its last byte), replies come back as nibbles on
// status bits 7-4, paced by the host's control writes.
#include <deque>

#include "claimed_port_io.h"
#include "fake_cable.h"

namespace varnok::hcs08::bdm::testing {

class FakeParallelPort final : public varnok::test::ClaimedPortIo {
public:
    explicit FakeParallelPort(FakeCable& cable) : cable_(cable) {}
    bool dead = false;  // a cable that never acknowledges
    int strobes = 0;

    std::uint8_t read_register(ParallelRegister reg) override {
        switch (reg) {
        case ParallelRegister::data: return data_;
        case ParallelRegister::control: return control_;
        // Only status reads change on a dead cable: strobes are still counted and commands still
        // run, but ack, bit 3, reads low.
        case ParallelRegister::status: return dead ? 0x00 : status_;
        }
        return 0xFF;
    }

    void write_register(ParallelRegister reg, std::uint8_t v) override {
        if (reg == ParallelRegister::data) {
            data_ = v;
            return;
        }
        if (reg != ParallelRegister::control) return;
        const std::uint8_t old = control_;
        control_ = v;
        if (!(v & 0x04)) {  // wake: the cable starts over
            phase_ = Phase::idle;
            command_.clear();
            replies_.clear();
            set_ack(!(v & 1));
            return;
        }
        switch (phase_) {
        case Phase::idle:
            // Either edge of bit 0 is a strobe, and ack answers with its inverse: from 7 to 6 ack
            // goes high, from 6 back to 7 it goes low.
            if ((old ^ v) & 1) {
                ++strobes;
                command_.push_back(data_);
                if (v & 0x02) {
                    set_ack(!(v & 1));
                } else {
                    execute();
                    set_ack(!(v & 1));
                    phase_ = Phase::post;
                }
            }
            return;
        case Phase::post:
            if (v == 6) set_ack(false);
            if (v == 7) start_reply_byte();
            return;
        case Phase::reply:
            if (v == 6) {
                status_ = static_cast<std::uint8_t>((encoded_ & 0x0F) << 4);  // second nibble, ack low
            } else if (v == 7) {
                start_reply_byte();
            }
            return;
        }
    }

private:
    enum class Phase { idle, post, reply };

    void set_ack(bool on) { status_ = static_cast<std::uint8_t>((status_ & ~0x08) | (on ? 0x08 : 0)); }

    // Reorders the bits for the status lines and inverts bits 6 and 7. 0x81 encodes to 0x28: the
    // high nibble goes out first as status 0x28 with ack high, the low nibble next as 0x80 with
    // ack low.
    static std::uint8_t encode(std::uint8_t b) {
        auto bit = [b](int n) { return (b >> n) & 1; };
        return static_cast<std::uint8_t>(bit(2) | bit(1) << 1 | bit(4) << 2 | (bit(6) ^ 1) << 3 | bit(3) << 4 |
                                         bit(0) << 5 | bit(5) << 6 | (bit(7) ^ 1) << 7);
    }

    void start_reply_byte() {
        if (replies_.empty()) {
            phase_ = Phase::idle;
            status_ = 0;  // idle: ack = NOT control bit 0 (control is 7)
            return;
        }
        phase_ = Phase::reply;
        encoded_ = encode(replies_.front());
        replies_.pop_front();
        status_ = static_cast<std::uint8_t>((encoded_ & 0xF0) | 0x08);
    }

    void execute() {
        std::vector<std::uint8_t> cmd = std::move(command_);
        command_.clear();
        const std::uint16_t hx = static_cast<std::uint16_t>(cable_.h << 8 | cable_.x);
        if (block_armed_) {
            // Data of an armed block write: from H:X + 1 upward, H:X following.
            block_armed_ = false;
            std::vector<std::uint8_t> p(4 + cmd.size());
            p[0] = 0x07;
            p[1] = 0x04;
            p[2] = static_cast<std::uint8_t>(hx >> 8);
            p[3] = static_cast<std::uint8_t>(hx);
            std::copy(cmd.begin(), cmd.end(), p.begin() + 4);
            cable_.respond(p);
            // With H:X at 0x007F, 16 bytes are addressed to 0x0080 through 0x008F and H:X ends at
            // 0x008F, so the next block carries straight on.
            const auto nhx = static_cast<std::uint16_t>(hx + cmd.size());
            cable_.h = static_cast<std::uint8_t>(nhx >> 8);
            cable_.x = static_cast<std::uint8_t>(nhx);
            return;
        }
        if (cmd == std::vector<std::uint8_t>{0x07, 0x04}) {
            block_armed_ = true;
            return;
        }
        if (cmd.size() == 4 && cmd[0] == 0x07 && cmd[1] == 0x05)
            cmd = {0x07, 0x05, static_cast<std::uint8_t>(hx >> 8), static_cast<std::uint8_t>(hx), cmd[2], cmd[3]};
        const std::vector<std::uint8_t> answer = cable_.respond(cmd);
        // A lost answer has not even a status byte to skip, so begin() + 1 would run past the end.
        // The host gets its ack but no reply nibbles.
        if (answer.empty()) return;
        replies_.assign(answer.begin() + 1, answer.end());  // no status byte on this cable
    }

    FakeCable& cable_;
    std::uint8_t data_ = 0, control_ = 7, status_ = 0, encoded_ = 0;
    Phase phase_ = Phase::idle;
    std::vector<std::uint8_t> command_;
    std::deque<std::uint8_t> replies_;
    bool block_armed_ = false;
};

} // namespace varnok::hcs08::bdm::testing
