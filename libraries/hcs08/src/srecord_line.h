#pragma once
// Stand-in for the shared S-record line reader (base/srecord.h, arriving with the session
// restructuring): the same record, faults and checks, in this library's namespace so the two
// never collide. When the shared reader is in base/, the loader includes base/srecord.h,
// uses varnok::read_srecord_line and these two files go.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace varnok::tavrin {

enum class SrecordFault : std::uint8_t {
    none,
    count_not_hex,
    count_too_small,
    length_mismatch,
    not_hex,
    checksum,
};

struct SrecordLine {
    enum class Kind : std::uint8_t {
        data,   // S1, S2 or S3 that read cleanly
        other,  // S0, S5, S7 to S9, a blank line or text that is no record
        bad,    // a data record with a fault
    };
    Kind kind = Kind::other;
    SrecordFault fault = SrecordFault::none;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
    std::size_t end = 0;  // where the checksum ends in the line
};

// One line (its line end may still be on it): the count against the line, every hex digit
// and the checksum.
SrecordLine read_srecord_line(std::string_view line);

}  // namespace varnok::tavrin
