#pragma once
// What the grapher's tests share: recorded message boxes and the pseudo-terminal pair that
// stands for a serial line.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "grapher/user_prompts.h"
#include "testing/temp_dir.h"

namespace varnok::grapher::test {

using varnok::test::TempDir;

class RecordingPrompts final : public UserPrompts {
public:
    void information(std::string_view text) override { shown.push_back("information: " + std::string(text)); }
    void error(std::string_view text) override { shown.push_back("error: " + std::string(text)); }
    std::vector<std::string> shown;
};

// A pseudo-terminal pair: the program under test opens `slave`, the test writes into and
// reads from the master end.
class PtyPair {
public:
    PtyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        char name[128] = {0};
        if (::ptsname_r(master_, name, sizeof name) == 0) slave_ = name;
    }
    ~PtyPair() { close_master(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && !slave_.empty(); }
    const std::string& slave() const { return slave_; }
    int master() const { return master_; }
    bool write(std::string_view text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(master_, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // What the program sent, waiting up to `timeout` for at least `want` bytes.
    std::string read(std::size_t want, std::chrono::milliseconds timeout) {
        std::string out;
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (out.size() < want && std::chrono::steady_clock::now() < end) {
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
            else std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::fcntl(master_, F_SETFL, flags);
        return out;
    }
    void close_master() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slave_;
};

}  // namespace varnok::grapher::test
