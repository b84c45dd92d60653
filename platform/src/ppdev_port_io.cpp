// Parallel ports through the kernel's ppdev driver: one ioctl per register access. The
// parport_pc driver hands the status register through raw and writes the control byte raw,
// so the cable handshake sees the same bits as with direct port access.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/port_io.h"

namespace varnok {
namespace {

// Owns the descriptor. Registers are reached only between claim() and release(); opening alone
// does not claim the port.
class PpdevPortIo final : public PortIo {
public:
    PpdevPortIo(int fd, std::uint16_t base, std::string device)
        : fd_(fd), base_(base), device_(std::move(device)) {}
    ~PpdevPortIo() override {
        // Must come before close(), as the release request goes through the same descriptor.
        release();
        ::close(fd_);
    }
    PpdevPortIo(const PpdevPortIo&) = delete;
    PpdevPortIo& operator=(const PpdevPortIo&) = delete;

    std::uint16_t base_address() const override { return base_; }

    bool claim() override {
        // A repeated claim succeeds without asking the driver, so claims are not counted: one
        // release() ends them all.
        if (claimed_) return true;
        if (::ioctl(fd_, PPCLAIM) != 0) return fail("Cannot claim " + device_);
        claimed_ = true;
        error_.clear();
        return true;
    }
    void release() override {
        if (claimed_) ::ioctl(fd_, PPRELEASE);
        claimed_ = false;
    }
    bool claimed() const override { return claimed_; }

    std::uint8_t read_register(ParallelRegister reg) override {
        // An unclaimed port reads as 0xFF and leaves last_error() as it was. A line can also carry
        // 0xFF for real, so the value alone does not prove a failure.
        if (!claimed_) return 0xFF;
        unsigned char v = 0xFF;
        const unsigned long request = reg == ParallelRegister::data     ? PPRDATA
                                      : reg == ParallelRegister::status ? PPRSTATUS
                                                                        : PPRCONTROL;
        if (::ioctl(fd_, request, &v) != 0) {
            fail("Cannot read " + device_);
            return 0xFF;
        }
        return v;
    }

    void write_register(ParallelRegister reg, std::uint8_t value) override {
        // The status register is input only; a write to it, or to an unclaimed port, is dropped
        // without an error.
        if (!claimed_ || reg == ParallelRegister::status) return;
        unsigned char v = value;
        if (::ioctl(fd_, reg == ParallelRegister::data ? PPWDATA : PPWCONTROL, &v) != 0)
            fail("Cannot write " + device_);
    }

    const std::string& last_error() const override { return error_; }

private:
    // Returns false so that claim() can report and leave in one statement. It reads errno, so call
    // it straight after the failed request.
    bool fail(const std::string& what) {
        error_ = what + ": " + std::strerror(errno);
        return false;
    }
    int fd_;
    std::uint16_t base_;
    std::string device_;
    bool claimed_ = false;
    std::string error_;
};

// "$0378": the form the port settings and messages show addresses in.
std::string address_text(std::uint16_t address) {
    // '$', four digits and the end mark take 6 of the 8 bytes, since a 16-bit address never needs
    // more than four digits.
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", static_cast<unsigned>(address));
    return text;
}

} // namespace

PpdevPortIoProvider::PpdevPortIoProvider(std::filesystem::path proc_root,
                                         std::filesystem::path device_dir)
    : proc_root_(std::move(proc_root)), device_dir_(std::move(device_dir)) {}

// Each entry named "parport" plus digits is a candidate; one without a usable base address is left
// out. A missing folder gives an empty list.
std::vector<ParallelPortInfo> PpdevPortIoProvider::list_ports() {
    std::vector<ParallelPortInfo> ports;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(proc_root_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view stem = "parport";
        if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
        const std::string digits = name.substr(stem.size());
        // At most three digits also keeps std::stoi below within range.
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            digits.size() > 3)
            continue;
        std::ifstream in(it->path() / "base-addr");
        // Read as decimal: a file starting with 888 gives the port shown as "$0378".
        long base = -1;
        // The file holds the base and the extended base; the first number is the base.
        if (!(in >> base) || base <= 0 || base > 0xFFFF) continue;
        ParallelPortInfo info;
        // Ports count from 1 here and from 0 in the kernel, so "parport0" is port 1.
        info.number = std::stoi(digits) + 1;
        info.base_address = static_cast<std::uint16_t>(base);
        info.device = (device_dir_ / name).string();
        ports.push_back(std::move(info));
    }
    // Directory order is unspecified; sorting gives callers a stable list and makes open() take
    // the lowest number when two ports share an address.
    std::sort(ports.begin(), ports.end(),
              [](const ParallelPortInfo& a, const ParallelPortInfo& b) { return a.number < b.number; });
    return ports;
}

// Lists the ports afresh on each call. The result is open but not yet claimed.
OpenResult<PortIo> PpdevPortIoProvider::open(std::uint16_t base_address) {
    for (const ParallelPortInfo& info : list_ports()) {
        if (info.base_address != base_address) continue;
        const int fd = ::open(info.device.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return OpenResult<PortIo>::failure("Cannot open " + info.device + ": " + std::strerror(errno));
        return OpenResult<PortIo>::success(std::make_unique<PpdevPortIo>(fd, base_address, info.device));
    }
    return OpenResult<PortIo>::failure("No parallel port device at address " + address_text(base_address) +
                                       " (the kernel's parport driver does not list it).");
}

} // namespace varnok
