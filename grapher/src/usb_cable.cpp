#include "grapher/usb_cable.h"

#include <algorithm>
#include <array>

#include "base/kstring.h"

namespace varnok::grapher {

namespace {

constexpr std::int32_t kFirstRetryPauseUs = 100;
constexpr std::int32_t kRetryPauseStepUs = 10;

// The texts after the first, second and third failed attempt, as users of the cables know them.
constexpr const char* kFailedAttempt[] = {"Failed 1st Open.", "Failed 2st Open.", "Failed 6th Open."};

bool cannot_recover(UsbStatus s) { return s == UsbStatus::no_device || s == UsbStatus::not_open; }

}  // namespace

UsbCableAccess::UsbCableAccess(UsbDriverLibrary& driver, Clock& clock) : driver_(driver), clock_(clock), timer_(clock) {}

UsbCableAccess::~UsbCableAccess() { device_close(); }

void UsbCableAccess::library_start() {
    driver_.load();
    device_close();
}

void UsbCableAccess::library_stop() {
    device_close();
    driver_.unload();
}

bool UsbCableAccess::device_held() const {
    std::lock_guard lock(device_mutex_);
    return device_ != nullptr;
}

void UsbCableAccess::device_close() {
    std::lock_guard lock(device_mutex_);
    if (device_) device_->close();
    device_.reset();
    lost_.store(false, std::memory_order_release);
}

void UsbCableAccess::note(UsbStatus status) {
    if (status == UsbStatus::no_device) lost_.store(true, std::memory_order_release);
}

bool UsbCableAccess::attempt_open(std::string_view serial) {
    const auto devices = driver_.enumerate(kCableVendorId, kDemoBoardProductId);
    for (const UsbDeviceInfo& info : devices) {
        auto opened = driver_.open(kCableVendorId, kDemoBoardProductId, info.index);
        if (!opened) continue;
        UsbBulkDevice& device = *opened.device;
        // A device is known by its place on the bus until its capture interface answers.
        std::string text = long_to_hex(static_cast<std::uint32_t>(info.bus) << 8 | info.address);
        if (device.set_interface(kCaptureInterface, kCaptureAlternate) == UsbStatus::ok &&
            device.clear_halt(kPipeOut) == UsbStatus::ok && device.clear_halt(kPipeIn) == UsbStatus::ok)
            text = std::string(kCaptureSerial);
        if (text != serial) {
            device.close();
            continue;
        }
        // Only a device whose interface could be selected counts as taken: one that refused
        // would fail every transfer while the open reported success.
        if (device.set_interface(kCaptureInterface, kCaptureAlternate) != UsbStatus::ok) {
            device.close();
            continue;
        }
        std::lock_guard lock(device_mutex_);
        device_ = std::move(opened.device);
        return true;
    }
    return false;
}

bool UsbCableAccess::device_open(std::string_view serial) {
    bool taken = false;
    for (int attempt = 0; attempt < kOpenAttempts && !taken; ++attempt) {
        device_close();
        halted_.store(false, std::memory_order_release);
        taken = driver_.loaded() && attempt_open(serial);
        if (!taken && attempt < 3) say(kFailedAttempt[attempt]);
        // A board that is just coming back on the bus (after a firmware update) needs a moment.
        if (!taken && attempt + 1 < kOpenAttempts && driver_.loaded()) clock_.sleep_for(attempt_pause_);
    }
    say(taken ? "WDUSB Device '" + std::string(serial) + "' Opened Properly"
              : "WDUSB Device DID NOT OPEN! (" + std::string(serial) + ")");
    return taken;
}

bool UsbCableAccess::pipe_write(std::span<const std::uint8_t> data) {
    if (data.size() > kTransferSize) return false;
    std::array<std::uint8_t, kTransferSize> transfer{};
    std::copy(data.begin(), data.end(), transfer.begin());
    const std::uint64_t start = timer_.read_microseconds();
    const std::uint64_t limit = static_cast<std::uint64_t>(kWriteTimeout.count()) * 1000;
    std::int32_t pause = kFirstRetryPauseUs;
    for (;;) {
        UsbTransfer t;
        {
            std::lock_guard lock(device_mutex_);
            if (!device_) return false;
            t = device_->bulk_write(kPipeOut, transfer, kWriteTimeout);
        }
        note(t.status);
        if (t.status == UsbStatus::ok) return t.transferred == transfer.size();
        // A time-out is final, and a device that is gone will not come back by retrying.
        if (t.status == UsbStatus::timeout || cannot_recover(t.status)) return false;
        if (timer_.read_microseconds() - start > limit) return false;
        timer_.delay_microseconds(pause);
        pause += kRetryPauseStepUs;
    }
}

PipeRead UsbCableAccess::pipe_read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
    PipeRead r;
    buffer = buffer.first(std::min(buffer.size(), kTransferSize));
    reads_in_progress_.fetch_add(1, std::memory_order_acq_rel);
    struct Ended {
        std::atomic<unsigned>& count;
        ~Ended() { count.fetch_sub(1, std::memory_order_acq_rel); }
    } ended{reads_in_progress_};
    const auto start = clock_.now();
    // Bounded by the number of slices too, so a clock that does not move cannot hold it.
    const auto slices = timeout / slice_ + 1;
    for (auto k = slices; k > 0; --k) {
        if (halted_.load(std::memory_order_acquire)) {
            r.halted = true;
            reads_halted_.fetch_add(1, std::memory_order_acq_rel);
            return r;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start);
        const auto wait = std::clamp(timeout - elapsed, std::chrono::milliseconds(1), slice_);
        UsbTransfer t;
        {
            std::lock_guard lock(device_mutex_);
            if (!device_) {
                r.status = UsbStatus::not_open;
                return r;
            }
            t = device_->bulk_read(kPipeIn, buffer, wait);
        }
        note(t.status);
        r.status = t.status;
        r.count = t.transferred;
        // Bytes that came in just as a slice ended are kept, never dropped.
        if (t.status == UsbStatus::timeout && t.transferred > 0) r.status = UsbStatus::ok;
        if (r.status != UsbStatus::timeout) return r;
        if (clock_.now() - start >= timeout) return r;
    }
    return r;
}

void UsbCableAccess::halt_transfer() { halted_.store(true, std::memory_order_release); }

void UsbCableAccess::resume_transfers() { halted_.store(false, std::memory_order_release); }

}  // namespace varnok::grapher
