#pragma once
// A pseudo-terminal pair for the terminal's tests: the program opens the slave as its COM
// port; the test plays the target on the master.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

namespace varnok::testing {

class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        slave_name_ = name;
        // The program opens the slave itself; the test's own descriptor would keep it open
        // after the program closed it.
        ::close(slave_);
        slave_ = -1;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair() {
        if (master_ >= 0) ::close(master_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && !slave_name_.empty(); }
    const std::string& slave() const { return slave_name_; }

    // The target writes.
    void write(std::string_view bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
    // What the program sent, waiting up to `ms` for at least `want` bytes (the default bound
    // is only reached by a hang).
    std::string read(std::size_t want, int ms = 60000) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < want && std::chrono::steady_clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // True once no process holds the slave open any more (the master then reports a hang-up).
    bool slave_closed(int ms = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && (p.revents & POLLHUP)) return true;
            // Whatever the program sent before it closed is read away.
            char buf[256];
            (void)!::read(master_, buf, sizeof buf);
        }
        return false;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
};

}  // namespace varnok::testing
