#pragma once
// A pseudo-terminal pair for a simulated serial line, as both the simulated programmer and
// the target's SCI offer one to the user.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace varnok::sim::cable::detail {

// Opens the pair raw from the start (the default terminal settings would echo what the host
// sends back to it) with a non-blocking master. Fills `master`, `slave` and `slave_path` as
// far as it got (the caller closes what is open); returns the failure, empty on success.
// `line` names the line in the messages ("the simulated serial line").
inline std::string open_raw_pty(int& master, int& slave, std::string& slave_path, const std::string& line) {
    auto failure = [](const std::string& what) { return what + ": " + std::strerror(errno); };
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return failure("Cannot open a pseudo terminal for " + line);
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0)
        return failure("Cannot unlock the pseudo terminal of " + line);
    slave_path = name;
    termios t{};
    if (::tcgetattr(master, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
    }
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return failure("Cannot open " + slave_path);
    const int flags = ::fcntl(master, F_GETFL);
    if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)
        return failure("Cannot make " + line + " non-blocking");
    return {};
}

}  // namespace varnok::sim::cable::detail
