// Serial lines over the Linux tty driver. termios2 with BOTHER gives any baud rate the chip
// can make (the programmer's divisor grid yields rates such as 28800 and 23040 that the
// classic speed constants lack); CMSPAR gives mark and space parity. <termios.h> clashes with
// the kernel's termios2 definitions, so this file uses the ioctls directly.
#include <asm/termbits.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/serial_port.h"

namespace varnok {
namespace {

// Reads errno, so nothing that may change it should run between the failed call and this one.
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// Owns the descriptor; fd_ is -1 once closed, and the methods then fail or do nothing. Failures
// leave their text in error_.
class TermiosSerialPort final : public SerialPort {
public:
    TermiosSerialPort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~TermiosSerialPort() override { close(); }
    TermiosSerialPort(const TermiosSerialPort&) = delete;
    TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

    const std::string& device_path() const override { return path_; }
    bool is_open() const override { return fd_ >= 0; }

    bool configure(const SerialSettings& s) override {
        if (!check_open()) return false;
        // Also guards the index into `sizes` below.
        if (s.data_bits < 5 || s.data_bits > 8) {
            error_ = path_ + ": " + std::to_string(s.data_bits) + " data bits are not possible";
            return false;
        }
        if (s.baud_rate == 0) {
            error_ = path_ + ": baud rate 0 is not possible";
            return false;
        }
        // Starts from the driver's current settings, so fields not named here keep their values.
        termios2 t{};
        if (::ioctl(fd_, TCGETS2, &t) != 0) return fail("Cannot read the line settings of " + path_);
        // Raw bytes: no echo, no line editing, no translation, no flow control.
        t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
        t.c_oflag &= ~OPOST;
        t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        // Every field set below is cleared first; otherwise bits of an earlier setting would mix
        // with the new ones. The shifted CBAUD is the input rate, kept apart from the output rate.
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
        // CLOCAL ignores the modem status lines, so a cable without carrier detect still works.
        // BOTHER makes the driver take the rates as plain numbers from c_ispeed and c_ospeed.
        t.c_cflag |= CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
        static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        // 8 data bits give index 3, CS8.
        t.c_cflag |= sizes[s.data_bits - 5];
        switch (s.parity) {
        case Parity::none: break;
        case Parity::even: t.c_cflag |= PARENB; break;
        case Parity::odd: t.c_cflag |= PARENB | PARODD; break;
        // With CMSPAR the parity bit is fixed, and PARODD picks its level: set for mark, clear for
        // space.
        case Parity::mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case Parity::space: t.c_cflag |= PARENB | CMSPAR; break;
        }
        if (s.parity != Parity::none) t.c_iflag |= INPCK;
        // The UART sends 1.5 stop bits when asked for two with 5 data bits.
        if (s.stop_bits != StopBits::one) t.c_cflag |= CSTOPB;
        t.c_ispeed = t.c_ospeed = s.baud_rate;
        // With both at 0, a read returns at once with whatever is there, maybe nothing. The
        // waiting is done by poll() in read().
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (::ioctl(fd_, TCSETS2, &t) != 0)
            return fail("Cannot set " + std::to_string(s.baud_rate) + " baud on " + path_);
        // Stored only after the driver accepted them, so set_baud_rate() builds on settings that
        // worked.
        settings_ = s;
        error_.clear();
        // Modem lines are not there on every device (pseudo terminals): not an open failure.
        set_dtr(s.dtr);
        set_rts(s.rts);
        error_.clear();
        return true;
    }

    // Goes through the whole of configure(), so DTR and RTS are driven again to the values in the
    // stored settings.
    bool set_baud_rate(std::uint32_t baud) override {
        SerialSettings s = settings_;
        s.baud_rate = baud;
        return configure(s);
    }

    bool set_dtr(bool on) override { return modem_line(TIOCM_DTR, on, "DTR"); }
    bool set_rts(bool on) override { return modem_line(TIOCM_RTS, on, "RTS"); }

    // Returns the number of bytes the driver took. A count below data.size() means a failure
    // described in last_error(); the bytes counted may still be waiting to go out.
    std::size_t write(std::span<const std::uint8_t> data) override {
        if (!check_open()) return 0;
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                // Output buffer full: wait a bounded time for room, as a line that never
                // drains (flow control stuck, device gone) must not hang the program.
                pollfd p{fd_, POLLOUT, 0};
                // Each wait gets a full second, so a slow line may take long in all as long as it
                // keeps making room.
                if (::poll(&p, 1, 1000) > 0) continue;
                error_ = path_ + ": output does not drain";
                break;
            }
            error_ = errno_text("Cannot write to " + path_);
            break;
        }
        return done;
    }

    // Collects bytes until the buffer is full, the time is up or the line fails. Bytes that came
    // before a timeout or an error are still counted in r.count.
    SerialRead read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        SerialRead r;
        if (!check_open()) {
            r.error = true;
            return r;
        }
        // One deadline for the whole call, not per byte: with 100 ms, a byte after 60 ms leaves 40
        // ms for the rest.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (r.count < buffer.size()) {
            const ssize_t n = ::read(fd_, buffer.data() + r.count, buffer.size() - r.count);
            if (n > 0) {
                r.count += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) {
                r.error = true;
                error_ = errno_text("Cannot read from " + path_);
                return r;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Tested after the read attempt, so a timeout of 0 still fetches what is already
            // waiting.
            if (left.count() <= 0) {
                r.timed_out = true;
                return r;
            }
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready == 0) {
                r.timed_out = true;
                return r;
            }
            if (ready > 0 && (p.revents & (POLLERR | POLLNVAL)) ) {
                r.error = true;
                error_ = path_ + ": the line failed";
                return r;
            }
            // A hang-up with input still pending is not an error yet; the loop reads those bytes
            // first.
            if (ready > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) {
                r.error = true;
                error_ = path_ + ": the device hung up";
                return r;
            }
        }
        return r;
    }

    std::size_t input_waiting() override {
        int n = 0;
        // A closed port or a failed request counts as nothing waiting; error_ is not touched.
        return (fd_ >= 0 && ::ioctl(fd_, FIONREAD, &n) == 0 && n > 0) ? static_cast<std::size_t>(n) : 0;
    }

    std::size_t output_waiting() override {
        int n = 0;
        return (fd_ >= 0 && ::ioctl(fd_, TIOCOUTQ, &n) == 0 && n > 0) ? static_cast<std::size_t>(n) : 0;
    }

    bool drain() override {
        if (!check_open()) return false;
        // TCSBRK with a nonzero argument sends no break: it waits until the output has gone out,
        // as tcdrain() does.
        if (::ioctl(fd_, TCSBRK, 1) != 0) return fail("Cannot drain " + path_);
        return true;
    }

    void flush_input() override {
        if (fd_ >= 0) ::ioctl(fd_, TCFLSH, TCIFLUSH);
    }
    void flush_output() override {
        if (fd_ >= 0) ::ioctl(fd_, TCFLSH, TCOFLUSH);
    }

    // Line errors since the previous call. The driver's counters run on from before this port was
    // opened, so the first call only sets the starting point: totals of 5 and then 8 give 0 and
    // then 3.
    std::uint32_t take_line_errors() override {
        serial_icounter_struct c{};
        if (fd_ < 0 || ::ioctl(fd_, TIOCGICOUNT, &c) != 0) return 0; // not every driver counts
        const std::uint32_t total = static_cast<std::uint32_t>(c.frame + c.parity + c.overrun + c.buf_overrun);
        // Unsigned subtraction stays right when the total wraps past its top.
        const std::uint32_t delta = counted_ ? total - last_errors_ : 0;
        last_errors_ = total;
        counted_ = true;
        return delta;
    }

    const std::string& last_error() const override { return error_; }

    // May be called more than once; the destructor calls it again.
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    bool check_open() {
        if (fd_ >= 0) return true;
        error_ = path_ + " is not open";
        return false;
    }
    bool fail(const std::string& what) {
        error_ = errno_text(what);
        return false;
    }
    bool modem_line(int bit, bool on, const char* name) {
        if (!check_open()) return false;
        // These requests change only the bits passed in, so setting DTR leaves RTS alone, and the
        // other way round.
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0)
            return fail(std::string("Cannot set ") + name + " on " + path_);
        return true;
    }

    int fd_;
    std::string path_;
    SerialSettings settings_;
    std::string error_;
    std::uint32_t last_errors_ = 0;
    // False until take_line_errors() has a first total to compare with.
    bool counted_ = false;
};

bool has_prefix(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A UART the kernel found. The legacy ttyS nodes exist whether or not a chip answers at
// their address; those without one report type 0 (unknown), and other ttys have no type.
bool uart_type_known(const std::filesystem::path& tty) {
    std::ifstream in(tty / "type");
    int type = 0;
    // A missing or unreadable file fails the read and counts as unknown.
    return (in >> type) && type != 0;
}

} // namespace

TermiosSerialProvider::TermiosSerialProvider(std::filesystem::path sys_tty) : sys_tty_(std::move(sys_tty)) {}

std::vector<std::string> TermiosSerialProvider::list_ports() {
    std::vector<std::string> ports;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(sys_tty_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (has_prefix(name, "ttyUSB") || has_prefix(name, "ttyACM") || uart_type_known(it->path()))
            ports.push_back("/dev/" + name);
    }
    // Sorted as text, so "/dev/ttyS10" comes before "/dev/ttyS2".
    std::sort(ports.begin(), ports.end());
    return ports;
}

OpenResult<SerialPort> TermiosSerialProvider::open(const std::string& device_path, const SerialSettings& settings) {
    // O_NOCTTY keeps the line from becoming the program's controlling terminal. O_NONBLOCK keeps
    // open() from waiting for a carrier, and read() and write() count on it as well.
    const int fd = ::open(device_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenResult<SerialPort>::failure(errno_text("Cannot open " + device_path));
    termios2 t{};
    // Only a terminal device answers this request, so it serves as the test; the settings it
    // returns are not used.
    if (::ioctl(fd, TCGETS2, &t) != 0) {
        ::close(fd);
        return OpenResult<SerialPort>::failure(device_path + " is not a serial port");
    }
    // Keep other programs from opening the line while we drive it.
    ::ioctl(fd, TIOCEXCL);
    // From here the port object owns the descriptor, so a failed configure() closes it through the
    // destructor.
    auto port = std::make_unique<TermiosSerialPort>(fd, device_path);
    if (!port->configure(settings)) return OpenResult<SerialPort>::failure(port->last_error());
    return OpenResult<SerialPort>::success(std::move(port));
}

} // namespace varnok
