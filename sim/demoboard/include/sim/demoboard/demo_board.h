#pragma once
// A simulated demonstration board: its USB debug interface's serial-capture function (vendor
// 0x1357, product 0x0504, interface 1, OUT pipe 0x01, IN pipe 0x83, 64-byte transfers) and
// the little program on its target that prints data lines on the serial line.
//
// Commands (OUT transfers beginning with 0xAA):
//   AA 05 00 d_hi d_lo flags  set the line: divisor of 1,875,000 Hz, flags (E 2, O 3, +0x10 9 bits);
//                             starts the capture
//   AA 03                     ends the capture
//   AA 02                     version query: the next IN transfer is [version, 2]
//   AA 04 01 ch               sends ch to the target, whose program echoes it after its current line
// IN transfers while capturing: status (low four bits: 1 overrun, 2 framing), length L, then
// L - 2 characters of the target's serial line.
//
// Characters come at most once per 1 ms USB frame, up to 62 a transfer.
// The board runs on real time, as a serial line does: its target sends at its own baud rate
// (10 bits a character) whether or not anyone reads; a reader more than 1024 characters
// behind loses the oldest (overrun). A board given a clock runs on that clock instead: a read
// that finds nothing due sleeps on it (a virtual clock moves on at once), so a test on one
// thread sees the same characters on any machine. A host line setting more than 3 % off the target's rate,
// or with other parity or data bits, receives noise with a framing error.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/usb_bulk_device.h"

namespace varnok::sim::demoboard {

inline constexpr std::uint16_t kVendorId = 0x1357;
inline constexpr std::uint16_t kProductId = 0x0504;
inline constexpr int kCaptureInterface = 1;
inline constexpr std::uint8_t kPipeOut = 0x01;
inline constexpr std::uint8_t kPipeIn = 0x83;
inline constexpr std::size_t kTransferSize = 64;
inline constexpr std::size_t kFifoSize = 1024;
inline constexpr std::uint32_t kSerialClock = 1'875'000;

// What the target's program prints.
enum class DemoProgram {
    waves,          // "hhhh,hhhh,hhhh,hhhh" CR LF: sine, triangle, square and saw-tooth
    accelerometer,  // "WhhZhhYhhXhh" CR LF: three axes and a CPU load
    bars,           // "AhhBhhChhDhh" CR LF
    counter,        // "hhhh,hhhh,hhhh,hhhh" CR LF of k, 3k, 5k, 7k (16 bits) for line k
    silent,         // nothing, and no echo
};

struct DemoBoardConfig {
    std::uint8_t firmware = 0xA3;
    DemoProgram program = DemoProgram::waves;
    std::uint32_t target_baud = 115200;
    char target_parity = 'N';  // 'N', 'E' or 'O'
    int target_data_bits = 8;
    bool plugged = true;
    // Characters the board keeps for a reader that is behind.
    std::size_t fifo_size = kFifoSize;
    // Null: the machine's steady clock, and a read waits to be woken (by data, an unplug).
    Clock* clock = nullptr;
};

// Line k of a program (empty for the silent one).
std::string program_line(DemoProgram program, std::uint64_t k);
// The program a name stands for ("waves", "accelerometer", "bars", "counter", "silent").
std::optional<DemoProgram> program_from_name(std::string_view name);

class DemoBoard {
public:
    explicit DemoBoard(DemoBoardConfig config = {});

    // ---- the USB side (any thread) ----
    bool present() const;
    // Changes whenever the board is plugged in again: devices opened before are gone.
    unsigned generation() const;
    UsbTransfer host_write(unsigned generation, std::span<const std::uint8_t> data);
    UsbTransfer host_read(unsigned generation, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);

    // ---- controls and observations for tests and demonstrations ----
    void unplug();
    void plug();
    void set_firmware(std::uint8_t version);
    std::uint8_t firmware() const;
    void set_program(DemoProgram program);
    // The target prints this text (after its current line).
    void target_send(std::string_view text);
    // The next IN transfer is exactly these bytes (a damaged or odd transfer).
    void inject_transfer(std::vector<std::uint8_t> bytes);
    bool capturing() const;
    // The commands received, as texts: "set-line 16 0", "end-capture", "version", "send 78".
    std::vector<std::string> command_log() const;
    // Characters the target received through "send".
    std::string target_received() const;
    // Program lines started on the wire since the board was made.
    std::uint64_t lines_sent() const;
    std::uint64_t overruns() const;
    // Reads waiting for characters, a reply or their time-out.
    unsigned reads_waiting() const;

private:
    using Time = std::chrono::steady_clock::time_point;
    Time now() const;
    bool line_matches() const;
    std::size_t due_chars(Time now) const;
    char next_char();
    std::size_t fill_capture(std::span<std::uint8_t> buffer, Time now);
    std::chrono::nanoseconds char_time() const;
    void handle(std::span<const std::uint8_t> data);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    DemoBoardConfig config_;
    unsigned generation_ = 1;
    bool capturing_ = false;
    std::uint16_t divisor_ = 0;
    std::uint8_t flags_ = 0;
    Time capture_start_{};
    Time last_transfer_{};
    std::uint64_t chars_taken_ = 0;  // characters of the line consumed since the capture began
    std::uint64_t next_line_ = 0;
    std::string line_;               // rest of the line on the wire
    std::size_t line_pos_ = 0;
    std::deque<std::string> inserted_;
    std::deque<std::vector<std::uint8_t>> replies_;
    std::vector<std::string> log_;
    std::string received_;
    std::uint64_t lines_sent_ = 0;
    std::uint64_t overruns_ = 0;
    unsigned reads_waiting_ = 0;
    std::uint32_t noise_ = 0x2545F491;
    bool overrun_pending_ = false;
};

class SimDemoUsbDevice final : public UsbBulkDevice {
public:
    SimDemoUsbDevice(DemoBoard& board, UsbDeviceInfo info);
    const UsbDeviceInfo& info() const override { return info_; }
    UsbStatus set_interface(int interface_number, int alternate_setting) override;
    UsbStatus clear_halt(std::uint8_t endpoint) override;
    UsbTransfer bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                           std::chrono::milliseconds timeout) override;
    UsbTransfer bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                          std::chrono::milliseconds timeout) override;
    bool detached() const override;
    void close() override { open_ = false; }

private:
    UsbStatus usable() const;
    DemoBoard& board_;
    UsbDeviceInfo info_;
    unsigned generation_;
    bool open_ = true;
    bool claimed_ = false;
};

// The bus with the board on it (or an empty bus, when no board is given).
class SimDemoUsbProvider final : public UsbBulkProvider {
public:
    explicit SimDemoUsbProvider(DemoBoard* board) : board_(board) {}
    std::vector<UsbDeviceInfo> enumerate(std::uint16_t vendor_id, std::uint16_t product_id) override;
    OpenResult<UsbBulkDevice> open(std::uint16_t vendor_id, std::uint16_t product_id, int index) override;

private:
    DemoBoard* board_;
};

}  // namespace varnok::sim::demoboard
