// Serial lines over termios2, which takes any baud rate (BOTHER) and mark/space parity
// (CMSPAR). The kernel's termios2 headers clash with the C library's <termios.h>, so this
// file uses only the kernel's and declares ioctl itself.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <linux/serial.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <unistd.h>

#include "target/interface/linux_providers.h"

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace varnok {
namespace {

constexpr int kTiocmDtr = 0x002;  // TIOCM_DTR
constexpr int kTiocmRts = 0x004;  // TIOCM_RTS

// Owns the descriptor it is given and closes it once; fd_ is -1 after that, and each operation on
// the line tests for it first. The descriptor is non-blocking, so read() and write() do their own
// waiting with poll().
class TermiosSerialPort final : public SerialPort {
public:
    TermiosSerialPort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~TermiosSerialPort() override { close(); }
    TermiosSerialPort(const TermiosSerialPort&) = delete;
    TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

    const std::string& device_path() const override { return path_; }
    bool is_open() const override { return fd_ >= 0; }

    // Starts from the line's current settings and replaces what matters here. settings_ changes
    // only once the kernel has accepted the new ones, so set_baud_rate() builds on the last set
    // that worked.
    bool configure(const SerialSettings& s) override {
        if (!is_open()) return fail_text("Port is not open");
        termios2 t{};
        if (::ioctl(fd_, TCGETS2, &t) != 0) return fail("Cannot read the line settings");
        // Plain assignment also turns off software flow control and CR/NL translation, and the
        // zeroes below turn off output processing, echo and line editing, so binary data passes
        // unchanged.
        t.c_iflag = IGNBRK;
        t.c_oflag = 0;
        t.c_lflag = 0;
        // The fields must be cleared before values are ORed in: the size is a two-bit field, and a
        // line left at CS8 (both bits set) would stay at 8 bits if CS7 were merely added.
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
        // CLOCAL ignores the carrier line and CREAD enables the receiver. BOTHER goes into both
        // the output and the shifted input rate field, so the kernel takes the numbers in c_ospeed
        // and c_ispeed.
        t.c_cflag |= CLOCAL | CREAD | BOTHER | (BOTHER << IBSHIFT);
        // Out-of-range sizes go to the nearest end: 4 becomes 5 and 9 becomes 8, so the default
        // case means 8.
        switch (std::clamp(s.data_bits, 5, 8)) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        default: t.c_cflag |= CS8; break;
        }
        // CMSPAR changes the meaning of PARODD: together they give mark, and CMSPAR without PARODD
        // gives space.
        switch (s.parity) {
        case Parity::none: break;
        case Parity::even: t.c_cflag |= PARENB; break;
        case Parity::odd: t.c_cflag |= PARENB | PARODD; break;
        case Parity::mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case Parity::space: t.c_cflag |= PARENB | CMSPAR; break;
        }
        if (s.stop_bits != StopBits::one) t.c_cflag |= CSTOPB;
        t.c_ispeed = t.c_ospeed = s.baud_rate;
        // With both at zero a read returns at once, and a result of 0 means nothing has arrived
        // yet; read() relies on this and keeps waiting.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (::ioctl(fd_, TCSETS2, &t) != 0) return fail("Cannot set the line settings");
        settings_ = s;
        // Modem lines are absent on some devices (pseudo terminals); that is no error here.
        set_dtr(s.dtr);
        set_rts(s.rts);
        // Clears what a failed set_dtr() or set_rts() may have just recorded, so a successful call
        // leaves no error text.
        error_.clear();
        return true;
    }

    // Applies the stored settings again with only the rate changed, which also sets DTR and RTS
    // from those settings.
    bool set_baud_rate(std::uint32_t baud_rate) override {
        SerialSettings s = settings_;
        s.baud_rate = baud_rate;
        return configure(s);
    }

    bool set_dtr(bool on) override { return modem_line(kTiocmDtr, on); }
    bool set_rts(bool on) override { return modem_line(kTiocmRts, on); }

    // Returns how many bytes the kernel took, which can be fewer than given. The two seconds cover
    // the whole call, but are checked only when a write makes no progress.
    std::size_t write(std::span<const std::uint8_t> data) override {
        std::size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (is_open() && done < data.size()) {
            const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                fail("Cannot write to " + path_);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                error_ = "Write to " + path_ + " timed out";
                break;
            }
            // Waits for room at most 10 ms at a time so that the deadline is looked at again; the
            // next write shows whether there is room.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
        return done;
    }

    // Tries to fill the whole buffer. If 3 of 8 bytes arrive in time, count is 3 and timed_out is
    // set. Reading comes before the time check, so a zero timeout still collects what is already
    // waiting.
    SerialRead read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        SerialRead r;
        if (!is_open()) {
            r.error = true;
            error_ = "Port is not open";
            return r;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (r.count < buffer.size()) {
            const ssize_t n = ::read(fd_, buffer.data() + r.count, buffer.size() - r.count);
            if (n > 0) {
                r.count += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // A pseudo terminal whose other side closed reads EIO: the line is gone.
                r.error = true;
                fail("Cannot read from " + path_);
                return r;
            }
            // The cast drops fractions, so with 0.9 ms left the call ends as timed out instead of
            // spinning on zero-length polls.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                r.timed_out = true;
                return r;
            }
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
        return r;
    }

    std::size_t input_waiting() override { return queue_count(FIONREAD); }
    std::size_t output_waiting() override { return queue_count(TIOCOUTQ); }

    bool drain() override {
        if (!is_open()) return false;
        // TCSBRK with a non-zero argument waits until the output has gone out.
        if (::ioctl(fd_, TCSBRK, 1) != 0) return fail("Cannot drain " + path_);
        return true;
    }
    // Argument 0 discards input received but not read; 1, below, discards output not yet sent.
    void flush_input() override {
        if (is_open()) ::ioctl(fd_, TCFLSH, 0);
    }
    void flush_output() override {
        if (is_open()) ::ioctl(fd_, TCFLSH, 1);
    }

    // The driver's counters only accumulate, so this returns the growth since the previous call.
    // The first call sets the baseline and returns 0: totals of 7 and then 10 give 0 and then 3.
    std::uint32_t take_line_errors() override {
        serial_icounter_struct c{};
        if (!is_open() || ::ioctl(fd_, TIOCGICOUNT, &c) != 0) return 0;
        const std::uint32_t total = static_cast<std::uint32_t>(c.frame + c.parity + c.overrun + c.buf_overrun);
        const std::uint32_t delta = have_counts_ ? total - last_errors_ : 0;
        last_errors_ = total;
        have_counts_ = true;
        return delta;
    }

    const std::string& last_error() const override { return error_; }

    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    // TIOCMBIS and TIOCMBIC touch only the bits passed, so changing one line leaves the other as
    // it is.
    bool modem_line(int bit, bool on) {
        if (!is_open()) return false;
        int bits = bit;
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) return fail("Cannot set a modem line");
        return true;
    }
    // A closed port or a failed request also gives 0, so callers cannot tell these from an empty
    // queue.
    std::size_t queue_count(unsigned long request) {
        int n = 0;
        if (!is_open() || ::ioctl(fd_, request, &n) != 0 || n < 0) return 0;
        return static_cast<std::size_t>(n);
    }
    // Reads errno, so it must directly follow the failing call. It returns false so that callers
    // can return its result.
    bool fail(const std::string& what) {
        error_ = what + ": " + std::strerror(errno);
        return false;
    }
    bool fail_text(const std::string& what) {
        error_ = what;
        return false;
    }

    int fd_;
    std::string path_;
    SerialSettings settings_;
    std::string error_;
    std::uint32_t last_errors_ = 0;
    bool have_counts_ = false;
};

bool has_prefix(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

} // namespace

TermiosSerialProvider::TermiosSerialProvider(std::filesystem::path sys_tty) : sys_tty_(std::move(sys_tty)) {}

std::vector<std::string> TermiosSerialProvider::list_ports() {
    std::vector<std::string> ports;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(sys_tty_, ec)) {
        const std::string name = entry.path().filename().string();
        if (has_prefix(name, "ttyS")) {
            // Legacy UART nodes exist whether or not a chip answers; type 0 means none.
            std::ifstream in(entry.path() / "type");
            int type = 0;
            if (!(in >> type) || type == 0) continue;
        } else if (!has_prefix(name, "ttyUSB") && !has_prefix(name, "ttyACM")) {
            continue;
        }
        ports.push_back("/dev/" + name);
    }
    // Directory order is unspecified. The sort is by text, so ttyS10 comes before ttyS2.
    std::sort(ports.begin(), ports.end());
    return ports;
}

OpenResult<SerialPort> TermiosSerialProvider::open(const std::string& device_path,
                                                   const SerialSettings& settings) {
    // O_NONBLOCK keeps the open from waiting for a carrier and is what the port's read and write
    // loops depend on; O_NOCTTY keeps the line from becoming the controlling terminal.
    const int fd = ::open(device_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return OpenResult<SerialPort>::failure("Cannot open " + device_path + ": " + std::strerror(errno));
    // The port owns the descriptor from here, so the failure return below closes it too.
    auto port = std::make_unique<TermiosSerialPort>(fd, device_path);
    if (!port->configure(settings)) return OpenResult<SerialPort>::failure(port->last_error());
    return OpenResult<SerialPort>::success(std::move(port));
}

TermiosSerialProvider& linux_serial_provider() {
    static TermiosSerialProvider provider;
    return provider;
}

} // namespace varnok
