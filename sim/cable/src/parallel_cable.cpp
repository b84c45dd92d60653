/*
 * Plays the cable's side of a parallel-port handshake, driven by the host's register accesses.
 * Control writes step a phase machine: a wake restarts the core, strobes collect command bytes,
 * the core carries out the finished command, and its reply goes back as two status nibbles per
 * byte. The host must write the data register before the control write that strobes it, because
 * the data is sampled at that moment.
 */
#include "sim/cable/parallel_cable.h"

namespace varnok::sim::cable {

ParallelCable::ParallelCable(CableCore& core, std::uint16_t base_address) : core_(core), base_(base_address) {}

bool ParallelCable::claim() {
    claimed_ = true;
    error_.clear();
    return true;
}

// Scrambles the byte into the bit order the status nibbles carry, with bits 6 and 7 inverted, and
// returns the high and low halves. For 0xAA, i becomes 0x5A, giving {5, 0xA}, so the status
// register shows 0x58 and then 0xA0.
std::pair<std::uint8_t, std::uint8_t> ParallelCable::encode(std::uint8_t b) {
    auto bit = [&](int n) { return (b >> n) & 1; };
    const unsigned i = bit(0) << 5 | bit(1) << 1 | bit(2) << 0 | bit(3) << 4 | bit(4) << 2 | bit(5) << 6 |
                       (bit(6) ^ 1) << 3 | (bit(7) ^ 1) << 7;
    return {static_cast<std::uint8_t>(i >> 4), static_cast<std::uint8_t>(i & 0x0F)};
}

std::uint8_t ParallelCable::read_register(ParallelRegister reg) {
    if (!claimed_)
        return 0xFF;
    switch (reg) {
    case ParallelRegister::data: return data_;
    case ParallelRegister::status: return status_;
    case ParallelRegister::control: return control_;
    }
    return 0xFF;
}

void ParallelCable::write_register(ParallelRegister reg, std::uint8_t value) {
    if (!claimed_)
        return;
    if (reg == ParallelRegister::data) {
        data_ = value;
        return;
    }
    if (reg != ParallelRegister::control)
        return;
    const std::uint8_t old = control_;
    control_ = static_cast<std::uint8_t>(value & 0x0F);
    // While disconnected, the control value is still kept, but the handshake does not advance and
    // status_ stays as it was.
    if (!disconnected_)
        on_control(old, control_);
}

void ParallelCable::show_first_nibble() {
    status_ = static_cast<std::uint8_t>(encode(reply_.front()).first << 4 | 0x08);
    second_nibble_shown_ = false;
}

void ParallelCable::on_control(std::uint8_t old_value, std::uint8_t value) {
    if (!(value & 0x04)) {
        // Wake: the cable restarts and forgets any command or reply in progress.
        phase_ = Phase::Waking;
        command_.clear();
        reply_.clear();
        return;
    }
    switch (phase_) {
    case Phase::Waking:
        wake_data_ = data_;
        // The data byte at the end of the wake selects the firmware: 0xAA the updated one.
        core_.restart(wake_data_ == 0xAA);
        phase_ = Phase::Idle;
        set_ack(!(value & 0x01));
        status_ &= 0x0F;
        return;
    case Phase::Idle:
        // Either edge of control bit 0 strobes a byte: 0x06 to 0x07 takes one and 0x07 back to
        // 0x06 the next. Bit 1 set means more bytes follow; bit 1 clear marks the last one.
        if (!((old_value ^ value) & 0x01))
            return; // no strobe
        command_.push_back(data_);
        if (value & 0x02) {
            set_ack(!(value & 0x01));
            return;
        }
        {
            ++commands_;
            const auto reply = core_.execute(command_);
            command_.clear();
            if (!reply)
                return; // no completion: the host's wait runs out
            for (std::uint16_t w : *reply) {
                reply_.push_back(static_cast<std::uint8_t>(w >> 8));
                reply_.push_back(static_cast<std::uint8_t>(w));
            }
            set_ack(!(value & 0x01)); // completion
            phase_ = Phase::Post;
            post_six_seen_ = false;
        }
        return;
    case Phase::Post:
        // A 0x07 counts only after a 0x06 in this phase, so a stray 0x07 straight after the
        // command does not start the reply.
        if (value == 0x06) {
            set_ack(false);
            post_six_seen_ = true;
        } else if (value == 0x07 && post_six_seen_) {
            if (reply_.empty()) {
                phase_ = Phase::Idle;
                set_ack(false);
            } else {
                phase_ = Phase::Reply;
                show_first_nibble();
            }
        }
        return;
    case Phase::Reply:
        // Within a reply 0x06 asks for the second nibble and 0x07 for the next byte. The flag
        // makes a repeated write of either value do nothing, so no byte is skipped.
        if (value == 0x06 && !second_nibble_shown_) {
            status_ = static_cast<std::uint8_t>(encode(reply_.front()).second << 4);
            second_nibble_shown_ = true;
        } else if (value == 0x07 && second_nibble_shown_) {
            reply_.pop_front();
            if (reply_.empty()) {
                phase_ = Phase::Idle;
                status_ = 0x00;
            } else {
                show_first_nibble();
            }
        } else if (value != 0x07 && value != 0x06) {
            violations_.push_back("control written while reply bytes were pending");
        }
        return;
    }
}

OpenResult<PortIo> SimPortIoProvider::open(std::uint16_t base_address) {
    if (base_address != base_)
        return OpenResult<PortIo>::failure("No simulated parallel port at this address.");
    return OpenResult<PortIo>::success(std::make_unique<ParallelCable>(core_, base_));
}

} // namespace varnok::sim::cable
