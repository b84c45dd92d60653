#pragma once
// A thread that serves file descriptors for the simulator until it is told to stop. It sleeps
// in poll() on its descriptors and on a wake-up descriptor, so it never spins, and stop()
// wakes and joins it.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <thread>

namespace varnok::sim::cable::detail {

class ServiceThread {
public:
    ServiceThread() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~ServiceThread() {
        stop();
        if (wake_ >= 0)
            ::close(wake_);
    }
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    bool ok() const { return wake_ >= 0; }
    // Runs `body(wake_fd)` on the thread; the body polls wake_fd with its own descriptors and
    // returns as soon as it is readable.
    void start(std::function<void(int)> body) {
        thread_ = std::thread([this, body = std::move(body)] { body(wake_); });
    }
    void stop() {
        if (!thread_.joinable())
            return;
        const std::uint64_t one = 1;
        // An eventfd write of 8 bytes only fails on counter overflow, which one write cannot cause.
        (void)!::write(wake_, &one, sizeof one);
        thread_.join();
    }

private:
    int wake_;
    std::thread thread_;
};

} // namespace varnok::sim::cable::detail
