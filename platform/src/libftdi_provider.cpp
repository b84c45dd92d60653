// FTDI-style cables through libftdi1. The library reads in USB packets; we keep our own
// receive queue so the cable layer can ask how many bytes wait, as its protocol expects.
#include <ftdi.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "platform/ftdi_device.h"
#include "platform/text.h"

namespace varnok {

// Finds FTDI-style USB cables by vendor and product id and drives an opened one through a libftdi
// context. Listing uses a short-lived context; opening by serial number makes a fresh one, whose
// ownership passes to the device object. Received bytes move from the library into a queue in that
// object: a read serves its caller from the queue and refills it until its deadline, and the byte
// count query refills it once before answering. Closing frees the context and nulls the pointer,
// after which calls that need the cable answer not_open.
std::vector<UsbIdPair> default_ftdi_ids() {
    return {{0x0403, 0x6001}, {0x0403, 0x6010}, {0x0403, 0x6011}, {0x0403, 0x6014}, {0x0403, 0x6015}};
}

// Words are split at commas, blanks and semicolons, and empty words are skipped, so an empty text
// gives an empty list and no error. One bad word discards the ids gathered before it and is named
// in the message. "0403:6001, 0403:6010" gives two pairs.
std::vector<UsbIdPair> parse_usb_id_list(std::string_view text, std::string* error) {
    std::vector<UsbIdPair> ids;
    auto fail = [&](std::string_view word) {
        if (error) *error = "Not a USB id (vvvv:pppp in hexadecimal): \"" + std::string(word) + "\"";
        ids.clear();
        return ids;
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of(", ;", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(pos, end - pos);
        // For the last word this goes one past the end of the text, which ends the loop.
        pos = end + 1;
        if (word.empty()) continue;
        const std::size_t colon = word.find(':');
        // One to four digits on each side keep a value within 16 bits, so the casts below lose
        // nothing. In "0403:6001" the colon is at 4 and 9 - 4 - 1 = 4 characters follow it;
        // "10403:6001" has its colon at 5 and is refused.
        if (colon == std::string_view::npos || colon == 0 || colon > 4 || word.size() - colon - 1 == 0 ||
            word.size() - colon - 1 > 4)
            return fail(word);
        std::uint32_t parts[2] = {0, 0};
        for (int p = 0; p < 2; ++p) {
            const std::string_view digits = p == 0 ? word.substr(0, colon) : word.substr(colon + 1);
            const auto value = text::parse_hex(digits);
            if (!value) return fail(word);
            parts[p] = *value;
        }
        ids.emplace_back(static_cast<std::uint16_t>(parts[0]), static_cast<std::uint16_t>(parts[1]));
    }
    if (error) error->clear();
    return ids;
}

namespace {

// Frees the context on every way out of a scope. Copying is disabled because two owners would free
// the same context twice. ftdi_new() can give null, so users test ctx first.
struct FtdiContext {
    ftdi_context* ctx = ftdi_new();
    ~FtdiContext() {
        if (ctx) ftdi_free(ctx);
    }
    FtdiContext() = default;
    FtdiContext(const FtdiContext&) = delete;
    FtdiContext& operator=(const FtdiContext&) = delete;
};

// Takes ownership of a context that is already open on a cable; a null ctx_ is the closed state.
class LibftdiDevice final : public FtdiDevice {
public:
    LibftdiDevice(ftdi_context* ctx, FtdiDeviceInfo info) : ctx_(ctx), info_(std::move(info)) {}
    ~LibftdiDevice() override { close(); }

    const FtdiDeviceInfo& info() const override { return info_; }
    bool is_open() const override { return ctx_ != nullptr; }

    FtdiStatus set_baud_rate(std::uint32_t baud) override {
        if (!ctx_) return FtdiStatus::not_open;
        return status(ftdi_set_baudrate(ctx_, static_cast<int>(baud)));
    }
    FtdiStatus set_latency_timer(std::chrono::milliseconds latency) override {
        if (!ctx_) return FtdiStatus::not_open;
        // Tested before the narrowing cast, where 256 would turn into 0 and 257 into 1.
        if (latency.count() < 1 || latency.count() > 255) return FtdiStatus::invalid_parameter;
        return status(ftdi_set_latency_timer(ctx_, static_cast<unsigned char>(latency.count())));
    }
    FtdiStatus set_bit_mode(std::uint8_t pin_mask, FtdiBitMode mode) override {
        if (!ctx_) return FtdiStatus::not_open;
        return status(ftdi_set_bitmode(ctx_, pin_mask, static_cast<unsigned char>(mode)));
    }
    FtdiStatus set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) override {
        if (!ctx_) return FtdiStatus::not_open;
        // The read limit stays here because read() applies it to the whole call, while pump() sets
        // the library's own read timeout for each round. Only the write limit is handed to the
        // library.
        read_timeout_ = read;
        ctx_->usb_write_timeout = static_cast<int>(write.count());
        return FtdiStatus::ok;
    }
    FtdiStatus set_dtr(bool on) override {
        if (!ctx_) return FtdiStatus::not_open;
        return status(ftdi_setdtr(ctx_, on ? 1 : 0));
    }
    FtdiStatus set_rts(bool on) override {
        if (!ctx_) return FtdiStatus::not_open;
        return status(ftdi_setrts(ctx_, on ? 1 : 0));
    }

    FtdiTransfer write(std::span<const std::uint8_t> data) override {
        if (!ctx_) return {FtdiStatus::not_open, 0};
        const int n = ftdi_write_data(ctx_, data.data(), static_cast<int>(data.size()));
        if (n < 0) return {FtdiStatus::io_error, 0};
        const auto count = static_cast<std::size_t>(n);
        // A short count without a library error is reported as a timeout, with the number of bytes
        // taken.
        return {count == data.size() ? FtdiStatus::ok : FtdiStatus::timeout, count};
    }

    // Tries to fill the whole buffer. Queued bytes go out first, which keeps them in order of
    // arrival, and a request the queue already covers causes no USB traffic. On timeout or error
    // the bytes copied so far are in the buffer and counted in the result.
    FtdiTransfer read(std::span<std::uint8_t> buffer) override {
        if (!ctx_) return {FtdiStatus::not_open, 0};
        const auto deadline = std::chrono::steady_clock::now() + read_timeout_;
        std::size_t got = 0;
        for (;;) {
            while (got < buffer.size() && !queue_.empty()) {
                buffer[got++] = queue_.front();
                queue_.pop_front();
            }
            if (got == buffer.size()) return {FtdiStatus::ok, got};
            // Checked after the queue is drained: with a read timeout of 0 the call still hands
            // over what is queued, then returns without asking the chip.
            if (std::chrono::steady_clock::now() >= deadline) return {FtdiStatus::timeout, got};
            // Short rounds bring the loop back to the deadline check often.
            if (!pump(std::chrono::milliseconds(20))) return {FtdiStatus::io_error, got};
        }
    }

    FtdiTransfer queue_status() override {
        if (!ctx_) return {FtdiStatus::not_open, 0};
        if (!pump(std::chrono::milliseconds(1))) return {FtdiStatus::io_error, queue_.size()};
        return {FtdiStatus::ok, queue_.size()};
    }

    FtdiStatus purge(bool receive, bool transmit) override {
        if (!ctx_) return FtdiStatus::not_open;
        int rc = 0;
        if (receive && transmit)
            rc = ftdi_tcioflush(ctx_);
        else if (receive)
            rc = ftdi_tciflush(ctx_);
        else if (transmit)
            rc = ftdi_tcoflush(ctx_);
        // Received bytes wait in the chip and in our queue; flushing only the chip would let the
        // next read() return old data.
        if (receive) queue_.clear();
        return status(rc);
    }
    FtdiStatus reset() override {
        if (!ctx_) return FtdiStatus::not_open;
        queue_.clear();
        return status(ftdi_usb_reset(ctx_));
    }
    FtdiTransfer read_user_area(std::span<std::uint8_t>) override { return {FtdiStatus::unsupported, 0}; }

    // A second call does nothing, which the destructor relies on after an explicit close. The USB
    // side is closed first because that call still needs the context.
    void close() override {
        if (!ctx_) return;
        ftdi_usb_close(ctx_);
        ftdi_free(ctx_);
        ctx_ = nullptr;
        queue_.clear();
    }

private:
    static FtdiStatus status(int rc) { return rc < 0 ? FtdiStatus::io_error : FtdiStatus::ok; }

    // Move what the chip holds into our queue, waiting at most `wait` for a packet.
    bool pump(std::chrono::milliseconds wait) {
        std::uint8_t chunk[4096];
        // The library's timeout is borrowed for this one call and put back even when the read
        // fails. The wait is at least 1 ms, since libusb underneath takes 0 as no limit.
        const int saved = ctx_->usb_read_timeout;
        ctx_->usb_read_timeout = static_cast<int>(std::max<std::int64_t>(1, wait.count()));
        const int n = ftdi_read_data(ctx_, chunk, sizeof chunk);
        ctx_->usb_read_timeout = saved;
        // Zero bytes is a success: an idle cable is no error, and read() judges by its deadline.
        if (n < 0) return false;
        queue_.insert(queue_.end(), chunk, chunk + n);
        return true;
    }

    ftdi_context* ctx_;
    FtdiDeviceInfo info_;
    // Bytes taken from the library but not yet handed to a caller, oldest in front.
    std::deque<std::uint8_t> queue_;
    std::chrono::milliseconds read_timeout_{3000};
};

} // namespace

LibftdiProvider::LibftdiProvider(std::vector<UsbIdPair> ids) : ids_(std::move(ids)) {}

// Goes through the id pairs in their given order, and the index runs on across them: after two
// cables of the first pair, the next pair starts at 2.
std::vector<FtdiDeviceInfo> LibftdiProvider::list_devices() {
    std::vector<FtdiDeviceInfo> out;
    FtdiContext c;
    if (!c.ctx) return out;
    for (const auto& [vid, pid] : ids_) {
        ftdi_device_list* list = nullptr;
        const int n = ftdi_usb_find_all(c.ctx, &list, vid, pid);
        if (n <= 0) {
            if (list) ftdi_list_free(&list);
            continue;
        }
        for (ftdi_device_list* d = list; d; d = d->next) {
            char description[256] = {0};
            char serial[256] = {0};
            FtdiDeviceInfo info;
            info.index = static_cast<int>(out.size());
            info.vendor_id = vid;
            info.product_id = pid;
            // A cable whose strings cannot be read is still listed, only without them.
            if (ftdi_usb_get_strings(c.ctx, d->dev, nullptr, 0, description, sizeof description, serial,
                                     sizeof serial) == 0) {
                info.description = description;
                info.serial = serial;
            }
            out.push_back(std::move(info));
        }
        ftdi_list_free(&list);
    }
    return out;
}

OpenResult<FtdiDevice> LibftdiProvider::open_by_serial(const std::string& serial) {
    for (const FtdiDeviceInfo& info : list_devices()) {
        if (info.serial != serial) continue;
        ftdi_context* ctx = ftdi_new();
        if (!ctx) return OpenResult<FtdiDevice>::failure("The FTDI library could not start.");
        if (ftdi_usb_open_desc(ctx, info.vendor_id, info.product_id, nullptr, serial.c_str()) != 0) {
            // Copied before the free, because the message is fetched from the context.
            std::string why = ftdi_get_error_string(ctx);
            ftdi_free(ctx);
            return OpenResult<FtdiDevice>::failure("USB cable " + serial + " could not be opened: " + why);
        }
        // From here the device object frees the context, in its close().
        return OpenResult<FtdiDevice>::success(std::make_unique<LibftdiDevice>(ctx, info));
    }
    return OpenResult<FtdiDevice>::failure("No USB cable found with serial number " + serial + ".");
}

OpenResult<FtdiDevice> LibftdiProvider::open_by_index(int index) {
    const auto devices = list_devices();
    if (index < 0 || static_cast<std::size_t>(index) >= devices.size())
        return OpenResult<FtdiDevice>::failure("No USB cable found.");
    return open_by_serial(devices[static_cast<std::size_t>(index)].serial);
}

} // namespace varnok
