#pragma once
// The stand-alone programmer's session firmware and its serial line.
//
// A request is a packet type (0x01 query, 0x02 action, 0x15 background-debug bytes) and a
// command stream; the reply is a byte string. Type 0x15 carries one cable command, answered by
// its reply words and the byte 0xEE.
//
// Serial framing, host to programmer: [s + 2][type][stream][crc] for streams up to 240 bytes,
// [0][L hi][L lo][type][stream][crc] with L = s + 4 above that; crc is CRC-8 (polynomial 0x07,
// start 0) over type and stream. Replies: [n][n bytes], or [0][n hi][n lo][bytes].
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim/cable/cable_core.h"

namespace varnok::sim::cable {

std::uint8_t crc8_smbus(std::span<const std::uint8_t> bytes, std::uint8_t crc = 0);

struct ProgrammerIdentity {
    std::string identification = "VNK,0 VORTRA PRO SIM,PRO-0001";
    std::string firmware_version = "6.25";
    std::string fpga_running = "FPGA 2.10";
    std::string fpga_carried = "FPGA 2.10";
};

class ProgrammerCore {
public:
    // `cable` must have the programmer personality (escape 1 counts milliseconds).
    ProgrammerCore(CableCore& cable, Clock& clock, ProgrammerIdentity identity = {});

    // nullopt: no reply at all (restart, unknown requests).
    std::optional<std::vector<std::uint8_t>> request(std::uint8_t type, std::span<const std::uint8_t> stream);

    const std::map<std::uint32_t, std::uint8_t>& firmware_store() const { return store_; }
    unsigned restarts() const { return restarts_; }

private:
    CableCore& cable_;
    Clock& clock_;
    ProgrammerIdentity identity_;
    std::map<std::uint32_t, std::uint8_t> store_; // firmware bytes received by block writes
    unsigned restarts_ = 0;
    bool fpga_upgrade_started_ = false;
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

    unsigned bad_frames() const { return bad_frames_; }

private:
    void parse();

    ProgrammerCore& core_;
    Clock& clock_;
    std::string path_;
    std::string error_;
    bool open_ = true;
    std::vector<std::uint8_t> from_host_;
    std::deque<std::uint8_t> to_host_;
    unsigned bad_frames_ = 0;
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
