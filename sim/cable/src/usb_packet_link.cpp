#include "sim/cable/usb_packet_link.h"

namespace varnok::sim::cable {

void UsbPacketLink::host_write(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    // The packets are carried out where they lie; what they took goes from the front once,
    // after the last whole packet.
    std::size_t pos = 0;
    const std::size_t size = pending_.size();
    for (;;) {
        // Resynchronise on the packet header.
        std::size_t skip = 0;
        while (pos + skip < size &&
               !(pending_[pos + skip] == 0xAA && (pos + skip + 1 >= size || pending_[pos + skip + 1] == 0x55)))
            ++skip;
        framing_errors_ += static_cast<unsigned>(skip);
        pos += skip;
        if (size - pos < 4)
            break;
        const std::size_t length = static_cast<std::size_t>(pending_[pos + 2] << 8 | pending_[pos + 3]);
        if (size - pos < 4 + length)
            break;
        const std::span<const std::uint8_t> payload(pending_.data() + pos + 4, length);
        pos += 4 + length;
        ++packets_;
        // A GO since the last packet arrived (in it or by another way to the target) set the
        // target running: this packet is the host's first look at the run.
        const unsigned runs = core_.host_runs();
        const bool run_started = runs != runs_seen_;
        runs_seen_ = runs;
        if (faults_.lost_after_go && run_started)
            strike_planned_loss();
        if (faults_.dead)
            continue;
        const auto reply = core_.answer(payload);
        if ((faults_.lost_after_flash_programs != 0 && core_.flash_programs() >= faults_.lost_after_flash_programs) ||
            (faults_.lost_after_flash_erases != 0 && core_.flash_erases() >= faults_.lost_after_flash_erases))
            strike_planned_loss();
        if (faults_.drop_replies) {
            --faults_.drop_replies;
            continue;
        }
        if (!reply)
            continue;
        std::uint8_t status = 0xEE;
        if (faults_.corrupt_status) {
            --faults_.corrupt_status;
            status = 0xED;
        }
        std::span<const std::uint8_t> data(*reply);
        if (faults_.short_replies && !data.empty()) {
            --faults_.short_replies;
            data = data.first(data.size() - 1);
        }
        to_host_.push_back(status);
        to_host_.append(data);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void UsbPacketLink::strike_planned_loss() {
    if (loss_struck_)
        return;
    faults_.dead = true;
    loss_struck_ = dead_by_loss_ = true;
}

void UsbPacketLink::host_opened() {
    if (!dead_by_loss_)
        return;
    dead_by_loss_ = false;
    faults_.dead = false;
    pending_.clear();
    to_host_.clear();
}

} // namespace varnok::sim::cable
