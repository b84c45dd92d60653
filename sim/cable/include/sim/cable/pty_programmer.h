#pragma once
// The stand-alone programmer's serial line on a real pseudo terminal. The simulator holds the
// master side and a service thread answers the programmer's serial framing there; the host
// opens the slave device through the platform's real termios back end, as it would a COM port.
//
// The thread carries out each request under the board's lock, so the host's thread may use
// the rest of the board (or look at it, holding the same lock) meanwhile.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "sim/cable/programmer.h"

namespace varnok::sim::cable {

namespace detail {
class ServiceThread;
}

class PtyProgrammer {
public:
    // Opens the pair and starts serving; error() says why when that failed.
    PtyProgrammer(ProgrammerCore& core, std::recursive_mutex& board_lock);
    // Stops and joins the service thread, then closes both sides.
    ~PtyProgrammer();
    PtyProgrammer(const PtyProgrammer&) = delete;
    PtyProgrammer& operator=(const PtyProgrammer&) = delete;

    bool running() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The device the host opens, e.g. "/dev/pts/7".
    const std::string& slave_path() const { return slave_path_; }

    // Frames dropped for a bad length or CRC (take the board lock to read it while serving).
    unsigned bad_frames() const { return framing_.bad_frames(); }
    // Bytes that arrived from the host so far.
    std::uint64_t bytes_from_host() const { return bytes_in_.load(); }
    // The host's port makes the line exclusive, and since the simulator holds the slave open
    // that would outlast the host's close and refuse its next open (to all but root): the
    // provider clears it before each open.
    void clear_exclusive();

private:
    void serve(int wake_fd);
    bool flush_to_host();

    std::recursive_mutex& board_lock_;
    SerialProgrammerFraming framing_;
    int master_ = -1;
    int slave_ = -1; // held open so the master never sees a hang-up between host opens
    std::string slave_path_;
    std::string error_;
    std::deque<std::uint8_t> to_host_; // the service thread's own
    std::atomic<std::uint64_t> bytes_in_{0};
    std::unique_ptr<detail::ServiceThread> thread_;
};

// The serial factory the simulator installs in this mode: it lists only the pseudo terminal's
// slave (no real serial hardware shows while the simulator runs) and opens it with the
// platform's termios back end.
class PtySerialProvider final : public SerialPortProvider {
public:
    // The line stands behind COM<com>.
    PtySerialProvider(PtyProgrammer& line, int com) : line_(line), path_(line.slave_path()), com_(com) {}
    std::vector<std::string> list_ports() override { return {path_}; }
    OpenResult<SerialPort> open(const std::string& device_path, const SerialSettings& settings) override;
    std::string com_device(int n) const override { return n == com_ ? path_ : std::string(); }

private:
    PtyProgrammer& line_;
    std::string path_;
    int com_;
    TermiosSerialProvider termios_;
};

} // namespace varnok::sim::cable
