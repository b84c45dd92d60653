/*
 * Simulates a board whose target program prints text on a serial line that a host captures through
 * USB bulk transfers. No thread produces the text: a read works out from the clock how many
 * characters the target has sent since capture began and generates just those. Host commands
 * arrive through the device's write, change the board's state and may queue replies, which reads
 * hand out before captured text. A device needs its interface claimed before transfers work, and
 * it stays tied to the plug-in it was opened on. One mutex guards the board's state; helpers that
 * take no lock expect their caller to hold it.
 */
#include "sim/demoboard/demo_board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace varnok::sim::demoboard {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint8_t kLead = 0xAA;
constexpr std::uint8_t kStatusOverrun = 0x01;
constexpr std::uint8_t kStatusFraming = 0x02;
constexpr auto kFrame = std::chrono::milliseconds(1);

int wave(double phase, double centre, double amplitude) {
    return static_cast<int>(std::lround(centre + amplitude * std::sin(2 * kPi * phase)));
}

std::string format_line(const char* format, int a, int b, int c, int d) {
    char text[48];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

}  // namespace

// The result depends only on the program and the line number, so a test can rebuild the expected
// text and the board can skip lines without generating them. Values stay within the width of their
// hex fields, which fixes the line length: 21 characters for waves and counter, 14 for
// accelerometer and bars. fill_capture relies on this to turn lost characters into lost lines.
std::string program_line(DemoProgram program, std::uint64_t k) {
    const double t = static_cast<double>(k);
    switch (program) {
    case DemoProgram::waves: {
        const int sine = wave(t / 200.0, 32768, 30000);
        const int period = 150, step = static_cast<int>(k % period);
        // Climbs for 75 lines and falls for 75, by 760 a line: step 0 gives 4000, step 75 the peak
        // of 61000, step 149 gives 4760.
        const int triangle = 4000 + (step < period / 2 ? step : period - step) * 57000 / (period / 2);
        const int square = (k / 50) % 2 ? 52000 : 12000;
        // The remainder peaks at 249, so dividing by 249 ends the ramp exactly on 65535, the most
        // four hex digits hold. The largest product, 16,318,215, still fits an int.
        const int saw = static_cast<int>(k % 250) * 65535 / 249;
        return format_line("%04X,%04X,%04X,%04X\r\n", sine, triangle, square, saw);
    }
    case DemoProgram::accelerometer: {
        const int x = wave(t / 120.0, 128, 60);
        // A quarter turn ahead of x, so the pair traces a circle: at k = 0, x is 128 and y is 188.
        const int y = wave(t / 120.0 + 0.25, 128, 60);
        // The remainder runs from 0 to 8, which makes a small repeatable jitter between 196 and
        // 204.
        const int z = 200 + static_cast<int>((k * 37) % 9) - 4;
        const int load = wave(t / 500.0, 40, 25);
        return format_line("W%02XZ%02XY%02XX%02X\r\n", load, z, y, x);
    }
    case DemoProgram::bars: {
        const int a = wave(t / 90.0, 128, 120), b = wave(t / 70.0, 128, 100);
        const int c = wave(t / 50.0, 128, 80), d = wave(t / 30.0, 128, 60);
        return format_line("A%02XB%02XC%02XD%02X\r\n", a, b, c, d);
    }
    case DemoProgram::counter:
        // The mask wraps each value into four digits: at k = 30000, 3 * k is 90000 and prints as
        // 5F90.
        return format_line("%04X,%04X,%04X,%04X\r\n", static_cast<int>(k & 0xFFFF), static_cast<int>((3 * k) & 0xFFFF),
                           static_cast<int>((5 * k) & 0xFFFF), static_cast<int>((7 * k) & 0xFFFF));
    case DemoProgram::silent: return {};
    }
    return {};
}

std::optional<DemoProgram> program_from_name(std::string_view name) {
    if (name == "waves") return DemoProgram::waves;
    if (name == "accelerometer") return DemoProgram::accelerometer;
    if (name == "bars") return DemoProgram::bars;
    if (name == "counter") return DemoProgram::counter;
    if (name == "silent") return DemoProgram::silent;
    return std::nullopt;
}

// ---------------------------------------------------------------- the board

DemoBoard::DemoBoard(DemoBoardConfig config) : config_(config) {}

bool DemoBoard::present() const {
    std::lock_guard lock(mutex_);
    return config_.plugged;
}

unsigned DemoBoard::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

// The generation stays as it is, because a cleared plugged flag already fails every transfer. The
// notification lets a read waiting on the condition variable end now instead of at its deadline.
void DemoBoard::unplug() {
    std::lock_guard lock(mutex_);
    config_.plugged = false;
    capturing_ = false;
    wake_.notify_all();
}

// The new generation keeps devices opened before the unplugging dead after the board returns; only
// a fresh open picks it up. Plugging in a board that is already plugged changes nothing, so its
// open devices keep working.
void DemoBoard::plug() {
    std::lock_guard lock(mutex_);
    if (config_.plugged) return;
    config_.plugged = true;
    ++generation_;
    replies_.clear();
    wake_.notify_all();
}

void DemoBoard::set_firmware(std::uint8_t version) {
    std::lock_guard lock(mutex_);
    config_.firmware = version;
}

std::uint8_t DemoBoard::firmware() const {
    std::lock_guard lock(mutex_);
    return config_.firmware;
}

// A line already being printed is finished first, and the new program carries on from the current
// line number, not from zero.
void DemoBoard::set_program(DemoProgram program) {
    std::lock_guard lock(mutex_);
    config_.program = program;
    wake_.notify_all();
}

// The text waits until the current line has ended and then goes out ahead of the program's next
// line. It reaches the host only through a running capture.
void DemoBoard::target_send(std::string_view text) {
    std::lock_guard lock(mutex_);
    inserted_.emplace_back(text);
    wake_.notify_all();
}

// The bytes go out as one raw transfer, without the two-byte capture header, ahead of captured
// text and even when no capture is running.
void DemoBoard::inject_transfer(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(bytes));
    wake_.notify_all();
}

bool DemoBoard::capturing() const {
    std::lock_guard lock(mutex_);
    return capturing_;
}

std::vector<std::string> DemoBoard::command_log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::string DemoBoard::target_received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::uint64_t DemoBoard::lines_sent() const {
    std::lock_guard lock(mutex_);
    return lines_sent_;
}

std::uint64_t DemoBoard::overruns() const {
    std::lock_guard lock(mutex_);
    return overruns_;
}

// A character takes ten bit times, so 115,200 baud gives 86,805 ns. The lower bound of 1 avoids a
// division by zero.
std::chrono::nanoseconds DemoBoard::char_time() const {
    return std::chrono::nanoseconds(10'000'000'000LL / std::max<std::uint32_t>(config_.target_baud, 1));
}

// Compares the rate, parity and data bits the host chose with those of the target. The rate may be
// off by 3 %: divisor 16 gives 117,187.5 baud, 1.7 % above 115,200, and matches. Divisor 0, as
// before the first set-line, never matches and must not reach the division.
bool DemoBoard::line_matches() const {
    if (divisor_ == 0) return false;
    const double host = static_cast<double>(kSerialClock) / divisor_;
    const double target = config_.target_baud;
    const char parity = (flags_ & 0x0F) == 2 ? 'E' : (flags_ & 0x0F) == 3 ? 'O' : 'N';
    const int bits = (flags_ & 0x10) ? 9 : 8;
    return std::abs(host - target) / target <= 0.03 && parity == config_.target_parity && bits == config_.target_data_bits;
}

// chars_taken_ counts characters delivered, lost or passed over while idle, so what remains is
// what the host has yet to account for. If time for 30 characters has passed and 20 are taken, 10
// are due.
std::size_t DemoBoard::due_chars(Time now) const {
    if (!capturing_ || now < capture_start_) return 0;
    const auto sent = static_cast<std::uint64_t>((now - capture_start_) / char_time());
    return sent > chars_taken_ ? static_cast<std::size_t>(sent - chars_taken_) : 0;
}

// Takes a new line only when the current one is used up, which is why inserted text never splits a
// program line. An empty line_ afterwards tells the caller that there was nothing to send.
char DemoBoard::next_char() {
    if (line_pos_ >= line_.size()) {
        line_pos_ = 0;
        if (!inserted_.empty()) {
            line_ = std::move(inserted_.front());
            inserted_.pop_front();
        } else {
            line_ = program_line(config_.program, next_line_);
            if (line_.empty()) return 0;
            ++next_line_;
            ++lines_sent_;
        }
        if (line_.empty()) return 0;
    }
    return line_[line_pos_++];
}

// Builds one transfer: a status byte, the total length, then the characters that are due and fit.
// The buffer must hold at least 3 bytes, which host_read checks. Returns 0 when there are no
// characters, so a bare header is never sent.
std::size_t DemoBoard::fill_capture(std::span<std::uint8_t> buffer, Time now) {
    std::size_t due = due_chars(now);
    std::uint8_t status = 0;
    if (due > config_.fifo_size) {
        // The board's buffer overflowed: the oldest characters are gone.
        std::size_t lost = due - config_.fifo_size;
        chars_taken_ += lost;
        due = config_.fifo_size;
        // Whole lost lines are skipped so that the text resumes near where the target would be:
        // 2,100 lost characters of a 21-character program skip 100 lines. The minimum of 1 covers
        // the silent program, whose line is empty.
        const std::size_t line_length = std::max<std::size_t>(program_line(config_.program, next_line_).size(), 1);
        line_.clear();
        line_pos_ = 0;
        next_line_ += lost / line_length;
        lines_sent_ += lost / line_length;
        ++overruns_;
        overrun_pending_ = true;
    }
    if (overrun_pending_) status |= kStatusOverrun;
    const bool noise = !line_matches();
    if (noise) status |= kStatusFraming;
    const std::size_t room = buffer.size() - 2;
    std::size_t n = 0;
    while (n < std::min(due, room)) {
        const char c = next_char();
        if (line_.empty()) {
            // Nothing to send: the line stayed idle for the time that passed.
            chars_taken_ += due - n;
            // Lowering due keeps the sum right: with 10 due and 4 sent, 6 are added here and 4
            // after the loop. Without this, text sent after a quiet spell would arrive in one
            // burst.
            due = n;
            break;
        }
        if (noise) {
            // One xorshift step for each character. Its state must not be zero, since it would
            // then stay zero. The real character has already been consumed, so the program
            // advances as usual under the noise.
            noise_ ^= noise_ << 13;
            noise_ ^= noise_ >> 17;
            noise_ ^= noise_ << 5;
            buffer[2 + n] = static_cast<std::uint8_t>(noise_);
        } else {
            buffer[2 + n] = static_cast<std::uint8_t>(c);
        }
        ++n;
    }
    chars_taken_ += n;
    // Leaving before the flag is cleared keeps a pending overrun for the next transfer that
    // carries characters.
    if (n == 0) return 0;
    overrun_pending_ = false;
    buffer[0] = status;
    buffer[1] = static_cast<std::uint8_t>(n + 2);
    return n + 2;
}

// Commands start with the lead byte and a command code; trailing padding is not looked at. A known
// command that is too short is logged as unknown and changes nothing.
void DemoBoard::handle(std::span<const std::uint8_t> data) {
    if (data.size() < 2 || data[0] != kLead) {
        log_.emplace_back("ignored");
        return;
    }
    char text[40];
    switch (data[1]) {
    case 0x05:
        if (data.size() < 6) break;
        // The divisor arrives high byte first: 0x01, 0x00 means 256.
        divisor_ = static_cast<std::uint16_t>(data[3] << 8 | data[4]);
        flags_ = data[5];
        std::snprintf(text, sizeof text, "set-line %u %u", divisor_, flags_);
        log_.emplace_back(text);
        // A second set-line during a capture changes the settings but keeps the start time and
        // count, so no characters are repeated or dropped.
        if (!capturing_) {
            capturing_ = true;
            capture_start_ = now();
            chars_taken_ = 0;
        }
        return;
    case 0x03:
        log_.emplace_back("end-capture");
        capturing_ = false;
        return;
    case 0x02:
        log_.emplace_back("version");
        replies_.push_back({config_.firmware, 0x02});
        return;
    case 0x04:
        if (data.size() < 4 || data[2] != 0x01) break;
        std::snprintf(text, sizeof text, "send %02X", data[3]);
        log_.emplace_back(text);
        received_.push_back(static_cast<char>(data[3]));
        // The target's program echoes what it gets, after the line it is printing.
        if (config_.program != DemoProgram::silent) inserted_.emplace_back(1, static_cast<char>(data[3]));
        return;
    default: break;
    }
    log_.emplace_back("unknown");
}

// The generation is checked again under the lock, because the board may have been unplugged since
// the device's own check. Ignored and unknown commands still report a full write; only the log
// shows the difference.
UsbTransfer DemoBoard::host_write(unsigned generation, std::span<const std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    if (!config_.plugged || generation != generation_) return {UsbStatus::no_device, 0};
    handle(data);
    wake_.notify_all();
    return {UsbStatus::ok, data.size()};
}

// Loops until there is a reply, captured text, a lost board or the deadline. Each pass rechecks
// everything, since other threads can change the board while the lock is released. Data that is
// ready wins over an expired deadline, so a zero time-out works as a poll.
UsbTransfer DemoBoard::host_read(unsigned generation, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const Time deadline = now() + timeout;
    if (buffer.size() < 3) return {UsbStatus::io_error, 0};
    for (;;) {
        if (!config_.plugged || generation != generation_) return {UsbStatus::no_device, 0};
        // Replies are not held to the 1 ms pacing. One longer than the buffer is cut, and the rest
        // is dropped.
        if (!replies_.empty()) {
            const auto reply = std::move(replies_.front());
            replies_.pop_front();
            const std::size_t n = std::min(reply.size(), buffer.size());
            std::copy_n(reply.begin(), n, buffer.begin());
            return {UsbStatus::ok, n};
        }
        const Time now = this->now();
        // A full-speed device sends at most one transfer per 1 ms frame.
        const Time next_frame = last_transfer_ + kFrame;
        if (now >= next_frame) {
            if (const std::size_t n = fill_capture(buffer, now)) {
                last_transfer_ = now;
                return {UsbStatus::ok, n};
            }
        }
        if (now >= deadline) return {UsbStatus::timeout, 0};
        Time wake = deadline;
        // With nothing to print, waking for every character time would be useless, so the wait
        // runs to the deadline.
        const bool idle = config_.program == DemoProgram::silent && inserted_.empty() && line_pos_ >= line_.size();
        // Waits for the next frame or the next character, whichever is later. At 115,200 baud the
        // first character is ready 86.8 µs after the start. This moment lies after now, so the
        // loop does not spin.
        if (capturing_ && !idle)
            wake = std::min(deadline, std::max(next_frame, capture_start_ + char_time() * static_cast<std::int64_t>(chars_taken_ + 1)));
        ++reads_waiting_;
        if (config_.clock) {
            // The sleep happens without the lock so that other threads can still reach the board.
            lock.unlock();
            config_.clock->sleep_for(wake - now);
            lock.lock();
        } else {
            wake_.wait_until(lock, wake);
        }
        --reads_waiting_;
    }
}

DemoBoard::Time DemoBoard::now() const {
    if (!config_.clock) return std::chrono::steady_clock::now();
    return Time(std::chrono::duration_cast<Time::duration>(config_.clock->now()));
}

unsigned DemoBoard::reads_waiting() const {
    std::lock_guard lock(mutex_);
    return reads_waiting_;
}

// ---------------------------------------------------------------- USB device and bus

SimDemoUsbDevice::SimDemoUsbDevice(DemoBoard& board, UsbDeviceInfo info)
    : board_(board), info_(std::move(info)), generation_(board.generation()) {}

// An unplugged board and one plugged in again both count as gone for this device.
bool SimDemoUsbDevice::detached() const { return !board_.present() || board_.generation() != generation_; }

UsbStatus SimDemoUsbDevice::usable() const {
    if (!open_) return UsbStatus::not_open;
    if (detached()) return UsbStatus::no_device;
    return UsbStatus::ok;
}

// Transfers and clear_halt fail with io_error until this has succeeded.
UsbStatus SimDemoUsbDevice::set_interface(int interface_number, int alternate_setting) {
    if (const UsbStatus s = usable(); s != UsbStatus::ok) return s;
    if (interface_number != kCaptureInterface || alternate_setting != 0) return UsbStatus::io_error;
    claimed_ = true;
    return UsbStatus::ok;
}

UsbStatus SimDemoUsbDevice::clear_halt(std::uint8_t endpoint) {
    if (const UsbStatus s = usable(); s != UsbStatus::ok) return s;
    return claimed_ && (endpoint == kPipeOut || endpoint == kPipeIn) ? UsbStatus::ok : UsbStatus::io_error;
}

UsbTransfer SimDemoUsbDevice::bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                         std::chrono::milliseconds) {
    if (const UsbStatus s = usable(); s != UsbStatus::ok) return {s, 0};
    if (!claimed_ || endpoint != kPipeOut) return {UsbStatus::io_error, 0};
    return board_.host_write(generation_, data);
}

UsbTransfer SimDemoUsbDevice::bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                        std::chrono::milliseconds timeout) {
    if (const UsbStatus s = usable(); s != UsbStatus::ok) return {s, 0};
    if (!claimed_ || endpoint != kPipeIn) return {UsbStatus::io_error, 0};
    return board_.host_read(generation_, buffer, timeout);
}

// Product 0 matches any product, but the vendor must match exactly. A missing or unplugged board
// gives an empty list.
std::vector<UsbDeviceInfo> SimDemoUsbProvider::enumerate(std::uint16_t vendor_id, std::uint16_t product_id) {
    if (!board_ || !board_->present() || vendor_id != kVendorId || (product_id != 0 && product_id != kProductId))
        return {};
    UsbDeviceInfo info;
    info.vendor_id = kVendorId;
    info.product_id = kProductId;
    info.bus = 1;
    info.address = 9;
    info.manufacturer = "VNK";
    info.product = "DEMO board serial capture";
    return {info};
}

// The list holds at most one entry, so only index 0 can succeed, and a non-empty list proves that
// board_ is set. The device keeps a reference to the board, which must outlive it.
OpenResult<UsbBulkDevice> SimDemoUsbProvider::open(std::uint16_t vendor_id, std::uint16_t product_id, int index) {
    const auto listed = enumerate(vendor_id, product_id);
    if (index < 0 || static_cast<std::size_t>(index) >= listed.size())
        return OpenResult<UsbBulkDevice>::failure("No simulated DEMO board on the bus.");
    return OpenResult<UsbBulkDevice>::success(std::make_unique<SimDemoUsbDevice>(*board_, listed[static_cast<std::size_t>(index)]));
}

}  // namespace varnok::sim::demoboard
