/*
 * Puts the programmer's framing behind a pseudo-terminal, so that a host can open it like a real
 * serial device. A service thread polls the master side, feeds what the host wrote to the framing
 * under the board lock, and writes the queued replies back. The object keeps the slave side open
 * as well, so the line outlives each host that opens and closes it.
 */
#include "sim/cable/pty_programmer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "raw_pty.h"
#include "service_thread.h"

namespace varnok::sim::cable {

namespace {
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }
} // namespace

PtyProgrammer::PtyProgrammer(ProgrammerCore& core, std::recursive_mutex& board_lock)
    : board_lock_(board_lock), framing_(core), thread_(std::make_unique<detail::ServiceThread>()) {
    if (std::string failure = detail::open_raw_pty(master_, slave_, slave_path_, "the simulated serial line");
        !failure.empty()) {
        error_ = std::move(failure);
        return;
    }
    if (!thread_->ok()) {
        error_ = errno_text("Cannot make the simulated serial line's wake-up descriptor");
        return;
    }
    // Started last, because the thread uses the descriptors at once. After either failure above no
    // thread runs and error_ holds the reason.
    thread_->start([this](int wake) { serve(wake); });
}

PtyProgrammer::~PtyProgrammer() {
    // The thread must end before the descriptors close, or it could poll or read a number that has
    // been given to another file.
    thread_->stop();
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

// Returns true when the queue is empty or the line is merely full, and false when the line has
// failed. Only the bytes write() accepted leave the queue, so a partial write resumes at the right
// place.
bool PtyProgrammer::flush_to_host() {
    while (!to_host_.empty()) {
        std::uint8_t chunk[512];
        std::size_t n = 0;
        for (auto it = to_host_.begin(); it != to_host_.end() && n < sizeof chunk; ++it)
            chunk[n++] = *it;
        const ssize_t written = ::write(master_, chunk, n);
        if (written > 0) {
            to_host_.erase(to_host_.begin(), to_host_.begin() + written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // EAGAIN: the host's input queue is full; poll for room. Anything else: the line is gone.
        return written < 0 && errno == EAGAIN;
    }
    return true;
}

void PtyProgrammer::serve(int wake_fd) {
    std::vector<std::uint8_t> buffer(4096);
    for (;;) {
        // Room for output is asked for only while replies wait; a terminal that can take bytes
        // would otherwise wake poll() at once, again and again.
        pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (to_host_.empty() ? 0 : POLLOUT)), 0},
                         {wake_fd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            const ssize_t got = ::read(master_, buffer.data(), buffer.size());
            if (got > 0) {
                bytes_in_ += static_cast<std::uint64_t>(got);
                // Held while the requests run in the core, and released before the replies are
                // written, so a slow host does not keep the board locked.
                const std::lock_guard<std::recursive_mutex> held(board_lock_);
                framing_.receive(std::span(buffer.data(), static_cast<std::size_t>(got)), to_host_);
            }
        }
        if (!flush_to_host())
            break;
        // The slave is held open, so a hang-up or error means the line itself failed; the
        // thread then only waits to be stopped rather than spinning on the dead descriptor.
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN))
            break;
    }
    pollfd wake{wake_fd, POLLIN, 0};
    while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
    }
}

void PtyProgrammer::clear_exclusive() {
    if (slave_ >= 0)
        ::ioctl(slave_, TIOCNXCL);
}

OpenResult<SerialPort> PtySerialProvider::open(const std::string& device_path, const SerialSettings& settings) {
    if (device_path != path_)
        return OpenResult<SerialPort>::failure("No simulated serial port \"" + device_path + "\" (the programmer is on " +
                                               path_ + ").");
    // Exclusive mode set by an earlier open would persist, since the slave held here keeps the
    // terminal alive, and the next open could fail with EBUSY. It therefore has to be cleared
    // before the open below.
    line_.clear_exclusive();
    return termios_.open(device_path, settings);
}

} // namespace varnok::sim::cable
