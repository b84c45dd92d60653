#pragma once
// The stand-alone programmer's session firmware and its serial line.
//
// A request is a packet type (0x01 query, 0x02 action, 0x15 background-debug bytes, 0x08
// ColdFire V2/V3/V4 escapes) and a command stream; the reply is a byte string. Type 0x15
// carries one cable command, answered by its reply bytes and the byte 0xEE. Type 0x08 carries
// an escape without its leading 7 and with 100 added to the sub-code, answered the same way.
//
// Serial framing, host to programmer: [s + 2][type][stream][crc] for streams up to 240 bytes,
// [0][L hi][L lo][type][stream][crc] with L = s + 4 above that; crc is CRC-8 (polynomial 0x07,
// start 0) over type and stream. Replies: [n][n bytes], or [0][n hi][n lo][bytes].
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim/cable/cable_commands.h"

namespace varnok::sim::cable {

std::uint8_t crc8_smbus(std::span<const std::uint8_t> bytes, std::uint8_t crc = 0);

// CRC-32 (reflected polynomial 0xEDB88320) from `crc`, without final inversion: what the
// firmware update's length and CRC record carries.
std::uint32_t crc32_plain(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

struct ProgrammerIdentity {
    // Also the bulk-pipe identification record: field 2 starting with "0" marks a programmer.
    std::string identification = "VNK,0 VORTRA PRO SIM,PRO-0001";
    std::string firmware_version = "6.25";
    std::string fpga_running = "FPGA 2.10";
    std::string fpga_carried = "FPGA 2.10";
    std::string description = "Vortra PRO SIM"; // in the Ethernet discovery answer
    std::chrono::milliseconds restart_time{2000};      // deaf after a restart
    std::chrono::milliseconds fpga_upgrade_time{20000}; // until the check reports success
};

struct ProgrammerFaults {
    unsigned drop_replies = 0; // the next n requests are carried out but not answered
    unsigned fail_erases = 0;  // the next n sector erases report failure
    bool dead = false;         // no request is answered any more
};

// Where the firmware update puts its length and CRC record.
inline constexpr std::uint32_t kProgrammerTrailerAddress = 0xF010FFF8;

class ProgrammerCore {
public:
    // `cable` must have the programmer personality (escape 1 counts milliseconds).
    ProgrammerCore(CableCommands& cable, Clock& clock, ProgrammerIdentity identity = {});

    // nullopt: no reply at all (restart, unknown requests).
    std::optional<std::vector<std::uint8_t>> request(std::uint8_t type, std::span<const std::uint8_t> stream);

    const std::map<std::uint32_t, std::uint8_t>& firmware_store() const { return store_; }
    unsigned restarts() const;
    // False while the programmer restarts (it neither answers nor shows on USB).
    bool available() const;
    // The board's lock, when a service thread shares the programmer with the host's thread:
    // requests, restarts and availability are then taken under it. Null: no locking.
    void set_lock(std::recursive_mutex* lock) { lock_ = lock; }
    ProgrammerFaults& faults() { return faults_; }
    const ProgrammerIdentity& identity() const { return identity_; }
    CableCommands& cable() { return cable_; }
    // The received image matches the length and CRC record behind it.
    bool firmware_image_valid() const;
    // Restarts that found a valid image and installed it.
    unsigned installed_images() const { return installed_images_; }
    const std::vector<std::uint8_t>& erased_sectors() const { return erased_sectors_; }

private:
    std::optional<std::vector<std::uint8_t>> carry_out(std::uint8_t type, std::span<const std::uint8_t> stream);
    void restart();

    std::unique_lock<std::recursive_mutex> hold() const {
        return lock_ ? std::unique_lock<std::recursive_mutex>(*lock_) : std::unique_lock<std::recursive_mutex>();
    }

    CableCommands& cable_;
    Clock& clock_;
    std::recursive_mutex* lock_ = nullptr;
    ProgrammerIdentity identity_;
    ProgrammerFaults faults_;
    std::map<std::uint32_t, std::uint8_t> store_; // firmware bytes received by block writes
    std::vector<std::uint8_t> erased_sectors_;
    unsigned restarts_ = 0;
    unsigned installed_images_ = 0;
    std::chrono::nanoseconds restarted_at_{0};
    bool fpga_upgrade_started_ = false;
    std::chrono::nanoseconds fpga_upgrade_started_at_{0};
};

// The programmer's serial firmware: host frames in, length-prefixed replies out. Shared by
// the in-process serial port and the pseudo-terminal line.
class SerialProgrammerFraming {
public:
    explicit SerialProgrammerFraming(ProgrammerCore& core) : core_(core) {}
    // Bytes from the host; every complete frame is carried out and its reply (if any) is
    // appended to `to_host`. A partial frame waits for the rest.
    void receive(std::span<const std::uint8_t> bytes, std::deque<std::uint8_t>& to_host);
    // Frames dropped for a bad length or CRC (a damaged frame gets no answer).
    unsigned bad_frames() const { return bad_frames_; }

private:
    ProgrammerCore& core_;
    std::vector<std::uint8_t> from_host_;
    unsigned bad_frames_ = 0;
};

class SerialProgrammerPort final : public SerialPort {
public:
    SerialProgrammerPort(ProgrammerCore& core, Clock& clock, std::string path);

    const std::string& device_path() const override { return path_; }
    bool is_open() const override { return open_; }
    bool configure(const SerialSettings& settings) override;
    bool set_baud_rate(std::uint32_t baud_rate) override;
    bool set_dtr(bool) override { return open_; }
    bool set_rts(bool) override { return open_; }
    std::size_t write(std::span<const std::uint8_t> data) override;
    SerialRead read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
    std::size_t input_waiting() override { return to_host_.size(); }
    std::size_t output_waiting() override { return 0; }
    bool drain() override { return open_; }
    void flush_input() override { to_host_.clear(); }
    void flush_output() override {}
    std::uint32_t take_line_errors() override { return 0; }
    const std::string& last_error() const override { return error_; }
    void close() override { open_ = false; }

    unsigned bad_frames() const { return framing_.bad_frames(); }

private:
    SerialProgrammerFraming framing_;
    Clock& clock_;
    std::string path_;
    std::string error_;
    bool open_ = true;
    std::deque<std::uint8_t> to_host_;
};

class SimSerialProvider final : public SerialPortProvider {
public:
    SimSerialProvider(ProgrammerCore& core, Clock& clock, std::string path = "/dev/ttySIM0")
        : core_(core), clock_(clock), path_(std::move(path)) {}
    std::vector<std::string> list_ports() override { return {path_}; }
    OpenResult<SerialPort> open(const std::string& device_path, const SerialSettings& settings) override;

private:
    ProgrammerCore& core_;
    Clock& clock_;
    std::string path_;
};

} // namespace varnok::sim::cable
