#pragma once
// One line of a Motorola S-record file, checked the way every reader of S-records checks
// it: the byte count against the line, every hex digit and the checksum. The debugger's
// object loader, VERIFY, LOADV and the object download read their lines here, and so will
// the programmers, the libraries and the algorithm-file readers.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace varnok {

enum class SrecordFault : std::uint8_t {
    none,
    count_not_hex,    // "byte count is not hex"
    count_too_small,  // "byte count too small": not even the address and checksum
    length_mismatch,  // "line length does not match the byte count"
    not_hex,          // "not a hex digit"
    checksum,         // "checksum error"
};

struct SrecordLine {
    enum class Kind : std::uint8_t {
        data,   // S1, S2 or S3 (either letter case) that read cleanly
        other,  // S0, S5, S7 to S9, a blank line or text that is no record
        bad,    // a data record with a fault
    };
    Kind kind = Kind::other;
    SrecordFault fault = SrecordFault::none;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
    // Where the record's checksum ends in the line; text may follow (the caller decides
    // whether it may).
    std::size_t end = 0;
};

// Reads one line (its line end may still be on it).
SrecordLine read_srecord_line(std::string_view line);

// The fault in words, as the status lines give it.
std::string_view srecord_fault_text(SrecordFault fault);

}  // namespace varnok
