/*
 * Connects the simulated target's SCI to the host in two ways: as a SerialPort opened through one
 * device path, or as a pseudo-terminal served by a background thread. In both, host bytes go in
 * through receive() and the target's output comes out through take_sent(), with the shared board
 * lock held around the access. The provider answers for its own path and hands other paths to the
 * next provider in the chain. The pseudo-terminal polls on its own thread, while the port moves
 * data only inside the caller's read, write and flush calls.
 */
#include "sim/cable/sci_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "raw_pty.h"
#include "service_thread.h"

namespace varnok::sim::cable {

namespace {

// The board lock covers the target but not pending_ or open_, so one port object is to be used by
// one thread at a time.
class SciSerialPort final : public SerialPort {
public:
    SciSerialPort(hcs08::Hcs08Target& target, std::recursive_mutex& lock, Clock& clock, std::string path)
        : target_(target), lock_(lock), clock_(clock), path_(std::move(path)) {}

    const std::string& device_path() const override { return path_; }
    bool is_open() const override { return open_; }
    // Baud rate, format and modem lines have no effect on the simulated line; the result only
    // tells whether the port is still open.
    bool configure(const SerialSettings&) override { return open_; }
    bool set_baud_rate(std::uint32_t) override { return open_; }
    bool set_dtr(bool) override { return open_; }
    bool set_rts(bool) override { return open_; }

    // The bytes are handed to the SCI within the call, so nothing is left queued here and
    // output_waiting() can report 0. The full size is returned even when there is no SCI to take
    // it.
    std::size_t write(std::span<const std::uint8_t> data) override {
        if (!open_) return 0;
        std::lock_guard lock(lock_);
        if (hcs08::Sci* sci = target_.sci()) sci->receive(data);
        return data.size();
    }
    // Collects until the buffer is full or the timeout has run out on clock_. If 4 bytes arrive
    // for a buffer of 10, the result has count 4 and timed_out set, so callers must look at count
    // even after a timeout.
    SerialRead read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        SerialRead r;
        if (!open_) {
            r.error = true;
            return r;
        }
        const auto deadline = clock_.now() + timeout;
        for (;;) {
            collect();
            const std::size_t n = std::min(buffer.size() - r.count, pending_.size());
            std::copy_n(pending_.begin(), n, buffer.begin() + static_cast<std::ptrdiff_t>(r.count));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
            r.count += n;
            if (r.count == buffer.size()) return r;
            // Tested after collecting, so a timeout of 0 still returns what is already there.
            if (clock_.now() >= deadline) break;
            clock_.sleep_for(std::chrono::milliseconds(1));
        }
        r.timed_out = true;
        return r;
    }
    std::size_t input_waiting() override {
        collect();
        return pending_.size();
    }
    std::size_t output_waiting() override { return 0; }
    bool drain() override { return open_; }
    // Collecting first also discards bytes that the target has sent but that are still held by the
    // SCI.
    void flush_input() override {
        collect();
        pending_.clear();
    }
    void flush_output() override {}
    std::uint32_t take_line_errors() override { return 0; }
    const std::string& last_error() const override { return error_; }
    void close() override { open_ = false; }

private:
    // What the target sent up to now.
    void collect() {
        // The target is synced before its output is taken, and both happen under one lock so that
        // no other thread gets in between.
        std::lock_guard lock(lock_);
        target_.sync();
        if (hcs08::Sci* sci = target_.sci()) {
            const auto sent = sci->take_sent();
            pending_.insert(pending_.end(), sent.begin(), sent.end());
        }
    }

    hcs08::Hcs08Target& target_;
    std::recursive_mutex& lock_;
    Clock& clock_;
    std::string path_;
    std::string error_;
    std::deque<std::uint8_t> pending_;
    bool open_ = true;
};

} // namespace

// COM numbers count from 1 and ttyS names from 0: com 3 becomes /dev/ttyS2. Zero or a negative
// number falls back to /dev/ttyS0.
SciSerialProvider::SciSerialProvider(hcs08::Hcs08Target& target, std::recursive_mutex& board_lock, Clock& clock,
                                     int com, std::unique_ptr<SerialPortProvider> next)
    : target_(target),
      board_lock_(board_lock),
      clock_(clock),
      path_("/dev/ttyS" + std::to_string(com > 0 ? com - 1 : 0)),
      next_(std::move(next)) {}

std::vector<std::string> SciSerialProvider::list_ports() {
    // The target's own line is no port a cable or programmer could be found on: it is reached
    // through its COM number only.
    return next_ ? next_->list_ports() : std::vector<std::string>{};
}

// The own path is compared first, so it hides a port of the same name in the next provider.
OpenResult<SerialPort> SciSerialProvider::open(const std::string& device_path, const SerialSettings& settings) {
    if (device_path == path_) {
        if (!target_.sci()) return OpenResult<SerialPort>::failure("The simulated target has no SCI.");
        return OpenResult<SerialPort>::success(std::make_unique<SciSerialPort>(target_, board_lock_, clock_, path_));
    }
    if (next_) return next_->open(device_path, settings);
    return OpenResult<SerialPort>::failure("No simulated serial port \"" + device_path + "\".");
}

// A failure is left in error_ and the thread is not started. The SCI check matters later: serve()
// uses target_.sci() without testing it.
SciPty::SciPty(hcs08::Hcs08Target& target, std::recursive_mutex& board_lock)
    : target_(target), board_lock_(board_lock), thread_(std::make_unique<detail::ServiceThread>()) {
    auto fail = [this](const std::string& what) { error_ = what + ": " + std::strerror(errno); };
    if (!target_.sci()) {
        error_ = "The simulated target has no SCI for a pseudo terminal.";
        return;
    }
    // The slave stays open here as well: on Linux a master whose slave side is closed everywhere
    // reports a hang-up, and poll() would then return at once.
    if (std::string failure = detail::open_raw_pty(master_, slave_, slave_path_, "the target's serial line");
        !failure.empty()) {
        error_ = std::move(failure);
        return;
    }
    if (!thread_->ok()) {
        fail("Cannot make the target serial line's wake-up descriptor");
        return;
    }
    thread_->start([this](int wake) { serve(wake); });
}

// The thread is joined before the descriptors are closed, otherwise it could still use a number
// that is closed or already given to another file.
SciPty::~SciPty() {
    thread_->stop();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

void SciPty::serve(int wake_fd) {
    std::vector<std::uint8_t> buffer(1024);
    std::deque<std::uint8_t> to_user;
    for (;;) {
        // The SCI has no descriptor: its output is fetched every few milliseconds.
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, 5);
        // An interrupted poll() is no reason to end: the round goes on, skips the descriptors and
        // still fetches the target's output.
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0 && fds[1].revents) return;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            const ssize_t got = ::read(master_, buffer.data(), buffer.size());
            if (got > 0) {
                const std::lock_guard<std::recursive_mutex> held(board_lock_);
                target_.sci()->receive(std::span(buffer.data(), static_cast<std::size_t>(got)));
            }
        }
        {
            // Held only while taking the bytes, so writing to the terminal does not keep others
            // off the board.
            const std::lock_guard<std::recursive_mutex> held(board_lock_);
            const auto sent = target_.sci()->take_sent();
            to_user.insert(to_user.end(), sent.begin(), sent.end());
        }
        // Only what write() accepted is erased, so a partial write resumes at the right byte. With
        // 1000 bytes queued, the pieces are 512 and 488.
        while (!to_user.empty()) {
            std::uint8_t chunk[512];
            std::size_t n = 0;
            for (auto it = to_user.begin(); it != to_user.end() && n < sizeof chunk; ++it) chunk[n++] = *it;
            const ssize_t written = ::write(master_, chunk, n);
            if (written > 0) {
                to_user.erase(to_user.begin(), to_user.begin() + written);
                continue;
            }
            // Nobody reading (EAGAIN): what does not fit waits for the next round.
            break;
        }
        // With nobody reading, the backlog would grow without limit; above 65536 bytes it is
        // dropped whole, the newest bytes included.
        if (to_user.size() > 65536) to_user.clear();
    }
}

} // namespace varnok::sim::cable
