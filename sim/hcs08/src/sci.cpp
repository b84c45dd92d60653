/*
 * Models a serial port as two byte queues: writes to the data register go to sent_ until
 * take_sent() collects them, and receive() fills received_, which reads of the data register
 * empty. The public calls lock mutex_, so the line side can run on another thread than the CPU.
 */
#include "sim/hcs08/sci.h"

namespace varnok::sim::hcs08 {

namespace {
// Bytes the line holds each way before the oldest are lost (nobody reads them).
constexpr std::size_t kReceiveLimit = 4096;
}  // namespace

void Sci::reset() {
    std::lock_guard lock(mutex_);
    regs_ = {};
    regs_[sci_reg::BDL] = 0x04;
    // sent_ is left alone, so output from before a reset can still be collected.
    received_.clear();
    last_read_ = 0;
}

// Takes no lock; the caller must hold mutex_. Transmitting is instant, so TDRE and TC are always
// set.
std::uint8_t Sci::status() const {
    std::uint8_t s = sci_reg::kTdre | sci_reg::kTc;
    if (!received_.empty()) s |= sci_reg::kRdrf;
    return s;
}

std::uint8_t Sci::peek_register(unsigned offset) const {
    std::lock_guard lock(mutex_);
    if (offset == sci_reg::S1) return status();
    if (offset == sci_reg::D) return received_.empty() ? last_read_ : received_.front();
    return offset < regs_.size() ? regs_[offset] : 0;
}

std::uint8_t Sci::read_register(unsigned offset) {
    // peek_register() locks for itself, so hand over before taking the mutex here.
    if (offset != sci_reg::D) return peek_register(offset);
    std::lock_guard lock(mutex_);
    if (!received_.empty()) {
        last_read_ = received_.front();
        received_.pop_front();
    }
    return last_read_;
}

void Sci::write_register(unsigned offset, std::uint8_t value) {
    std::lock_guard lock(mutex_);
    if (offset == sci_reg::D) {
        if (regs_[sci_reg::C2] & sci_reg::kTe) {
            // Nobody listening: the line keeps the newest bytes only.
            if (sent_.size() >= kReceiveLimit) sent_.pop_front();
            sent_.push_back(value);
        }
        return;
    }
    if (offset == sci_reg::S1) return;  // read-only
    if (offset < regs_.size()) regs_[offset] = value;
    if (offset == sci_reg::C2 && !(value & sci_reg::kRe)) received_.clear();
}

std::vector<std::uint8_t> Sci::take_sent() {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out(sent_.begin(), sent_.end());
    sent_.clear();
    return out;
}

void Sci::receive(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!(regs_[sci_reg::C2] & sci_reg::kRe)) return;  // the receiver is off: the bytes are lost
    // A full queue refuses new bytes and keeps the waiting ones.
    for (std::uint8_t b : bytes)
        if (received_.size() < kReceiveLimit) received_.push_back(b);
}

std::size_t Sci::received_waiting() const {
    std::lock_guard lock(mutex_);
    return received_.size();
}

} // namespace varnok::sim::hcs08
