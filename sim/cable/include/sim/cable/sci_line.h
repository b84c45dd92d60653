#pragma once
// The simulated board's SCI line as one of the host's serial ports: the device COM<n> names
// when the user mapped no other (/dev/ttyS1 for COM2, the default) is the line of the
// target's SCI, so SERIALON and the debugger's terminal window show what the target program
// sends and send what is typed. Every other device goes to the provider behind it. Each look
// at the line first brings the target up to the present (it runs only when looked at).
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim/hcs08/target.h"

namespace varnok::sim::cable {

class SciSerialProvider final : public SerialPortProvider {
public:
    SciSerialProvider(hcs08::Hcs08Target& target, std::recursive_mutex& board_lock, Clock& clock, int com,
                      std::unique_ptr<SerialPortProvider> next);
    std::vector<std::string> list_ports() override;
    OpenResult<SerialPort> open(const std::string& device_path, const SerialSettings& settings) override;
    std::string com_device(int n) const override { return next_ ? next_->com_device(n) : std::string(); }
    // The device the line is: COMn's unmapped name, /dev/ttyS<n-1>.
    const std::string& device_path() const { return path_; }

private:
    hcs08::Hcs08Target& target_;
    std::recursive_mutex& board_lock_;
    Clock& clock_;
    std::string path_;
    std::unique_ptr<SerialPortProvider> next_;
};

namespace detail {
class ServiceThread;
}

// The SCI line on a pseudo terminal instead (sci=pty): a service thread passes what the target
// sends to the terminal and what is typed there to the target, so any terminal program can be
// the other end (screen /dev/pts/N 9600). The target moves on while a host looks at it (GO).
class SciPty {
public:
    SciPty(hcs08::Hcs08Target& target, std::recursive_mutex& board_lock);
    ~SciPty();
    SciPty(const SciPty&) = delete;
    SciPty& operator=(const SciPty&) = delete;

    bool running() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The device the user opens, e.g. "/dev/pts/7".
    const std::string& slave_path() const { return slave_path_; }

private:
    void serve(int wake_fd);

    hcs08::Hcs08Target& target_;
    std::recursive_mutex& board_lock_;
    int master_ = -1;
    int slave_ = -1;  // held open so the line stays up between the user's opens
    std::string slave_path_;
    std::string error_;
    std::unique_ptr<detail::ServiceThread> thread_;
};

} // namespace varnok::sim::cable
