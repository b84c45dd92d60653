#pragma once
// S-record input for VERIFY and LOADV: the file read through the shared line reader, and the
// byte collector that writes (or compares) the bytes in runs, leaving every target byte the
// file does not cover untouched.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/srecord.h"
#include "base/status_output.h"
#include "session/target_commands/target_session.h"

namespace varnok {

struct SrecFile {
    std::vector<SrecordLine> records;  // the data records
    std::string error;                 // empty when the file read cleanly
    SrecordFault fault = SrecordFault::none;
    int error_line = 0;                // 1-based
    // A line read as an S-record of any kind (a header or end record counts): false for a
    // file that is no S-record file at all.
    bool any_record = false;
};
// Reads a whole file; stops at the first bad line. Only blanks may follow a record's
// checksum. Nothing when the file cannot be opened.
std::optional<SrecFile> read_srec_file(const std::string& path);

// Collects the bytes of consecutive addresses into runs and writes them as blocks, or
// reads them back and compares (verify mode). The first mismatch or unreadable byte sets
// the error flag and writes the two verify-error lines; further bytes are then dropped. A run
// is at most the target's download_run_limit() bytes.
//
// A written run is read back too: a write the target refused (a bus error where no memory is
// decoded) or one that did not stay (flash and read-only memory take no plain writes) is kept
// for write_failure(), and the other runs are still written. Zeros that read back erased (0xFF)
// count as fill between sections, not as a failed write.
class SrecCollector {
public:
    // Verify errors name addresses with the session's address digits.
    SrecCollector(TargetBlocks& target, StatusOutput& status) : target_(target), status_(status) {}

    void reset(bool verify_mode);
    void set_address(std::uint32_t address) { current_ = address; }
    // `srec_put_byte`: the byte at the current address, then the address moves on.
    void put_byte(std::uint8_t byte);
    // put_byte for each of `bytes` in turn, the bytes that continue a run taken at once.
    void put_bytes(std::span<const std::uint8_t> bytes);
    // `srec_flush_record`: writes or verifies the pending run.
    void flush();

    bool error() const { return error_; }
    // Empty in verify mode or when every written run reached the target; else one line naming
    // the first address range the target did not take and how many more there were.
    std::string write_failure() const;
    bool verify_mode() const { return verify_; }
    std::uint64_t bytes_written() const { return written_; }

private:
    TargetBlocks& target_;
    StatusOutput& status_;
    std::vector<std::uint8_t> run_;
    std::vector<std::uint8_t> read_back_;  // kept between runs: one buffer for the whole load
    std::uint32_t run_start_ = 0;
    std::uint32_t current_ = 0;
    bool verify_ = false;
    bool error_ = false;
    std::uint64_t written_ = 0;
    std::string first_failure_;
    unsigned failed_runs_ = 0;

    void check_written_run();
    std::string address_text(std::uint32_t address) const;
};

}  // namespace varnok
