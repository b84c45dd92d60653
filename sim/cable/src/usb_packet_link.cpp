#include "sim/cable/usb_packet_link.h"

namespace varnok::sim::cable {

void UsbPacketLink::host_write(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    for (;;) {
        // Resynchronise on the packet header.
        std::size_t skip = 0;
        while (skip < pending_.size() && !(pending_[skip] == 0xAA && (skip + 1 >= pending_.size() || pending_[skip + 1] == 0x55)))
            ++skip;
        if (skip) {
            framing_errors_ += static_cast<unsigned>(skip);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(skip));
        }
        if (pending_.size() < 4)
            return;
        const std::size_t length = static_cast<std::size_t>(pending_[2] << 8 | pending_[3]);
        if (pending_.size() < 4 + length)
            return;
        const std::vector<std::uint8_t> payload(pending_.begin() + 4, pending_.begin() + 4 + static_cast<std::ptrdiff_t>(length));
        pending_.erase(pending_.begin(), pending_.begin() + 4 + static_cast<std::ptrdiff_t>(length));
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
        std::vector<std::uint8_t> out{0xEE};
        if (faults_.corrupt_status) {
            --faults_.corrupt_status;
            out[0] = 0xED;
        }
        out.insert(out.end(), reply->begin(), reply->end());
        if (faults_.short_replies && out.size() > 1) {
            --faults_.short_replies;
            out.pop_back();
        }
        to_host_.insert(to_host_.end(), out.begin(), out.end());
    }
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
