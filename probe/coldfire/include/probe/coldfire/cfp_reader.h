#pragma once
// The ColdFire programming-algorithm files (.CFP) and their reader, for the V1 and the
// V2/V3/V4 targets: keyword lines that configure the programmer (the rows the algorithm-file
// core shares and the ColdFire ones), Motorola S-records holding the algorithm's routines for
// target RAM, and a CRC-16 trailer. The reader connects the target, checks that its registers
// answer, reads the lines into the settings and prepares the target: on V1 a secured part and
// the bus clock measured by SYNC; on V2/V3/V4 the core type's set-up, the on-chip RAM placed
// and tested, and the target's speed measured by three timed runs of a small routine. It
// leaves the two timing values in D1 and D2 for every algorithm routine.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "probe/algorithm/algorithm_file.h"
#include "probe/coldfire/cf_programmer_target.h"

namespace varnok {
class ProbeHost;
}

namespace varnok::coldfire {

enum class CfpReadResult : std::uint8_t {
    loaded,
    reset_only,       // only the target was reset ("Target has been RESET and is active.")
    no_background,    // "Cannot enter background mode. Check connections."
    no_access,        // "Not able to access processor. Try a software reset."
    unreadable,       // the file cannot be read
    invalid,          // "Invalid .CFP file : "
    version_refused,  // the file needs a newer programmer and the user said No
    cancelled,        // "Initialization canceled by user."
    not_initialised,  // the target's RAM or speed failed its test (the reason was shown)
};

// The versions the programmers compare REQUIRES_PROG_VERSION= with.
inline constexpr std::string_view kCfv1ProgrammerVersion = "1.01";
inline constexpr std::string_view kCfv234ProgrammerVersion = "1.68";

// The V2/V3/V4 timing routine: a D0 loop at +0, the same loop with a word store at +6 (its
// operand at +8 relocated to algorithm_start + 0x16).
inline constexpr std::uint16_t kTimingRoutine[11] = {0x5380, 0x66FC, 0x4AC8, 0x207C, 0x0000, 0x0016,
                                                     0x30BC, 0x1234, 0x5380, 0x66F8, 0x4AC8};

// The V2/V3/V4 timing values from the three timed runs (microseconds): false when they give
// no usable speed (the second run no longer than the first, or a store loop slower than the
// whole budget).
bool v234_timing_values(std::uint32_t t1, std::uint32_t t2, std::uint32_t t3, std::int32_t& d1, std::int32_t& d2);

class CfpReader final : private algorithm::AlgorithmMemory {
public:
    // All must outlive the reader. `settings` receives what the files set; the programmer's
    // module engine reads the same record (a new module choice clears what the last file said
    // about paging and the base address), so its owner builds it before both.
    CfpReader(CfProgrammerTarget& target, ProbeHost& state, algorithm::AlgorithmReaderHost& host,
              algorithm::AlgorithmSettings& settings);

    // What the last algorithm file set.
    const algorithm::AlgorithmSettings& settings() const { return settings_; }

private:
    algorithm::AlgorithmSettings& settings_;
    algorithm::AlgorithmFile file_;

public:
    algorithm::AlgorithmFile& file() { return file_; }
    // The engine's plain-reset mark: the next read only resets the target.
    bool reset_only_next = false;
    // BIM_MODULE on the command line: the bus interface module answers bus errors (V1).
    bool bim_module = false;
    // A routine that never halts is given up after this long, so no wait lasts for ever.
    std::uint32_t routine_limit_ms = 30000;

    // What the last read left in D1 and D2, and the bus clock (Hz) they come from (0 when
    // none was given or measured).
    std::int32_t timing_loop_count = 1;
    std::int32_t flash_clock_divider = 0;
    std::int32_t bus_frequency = 0;
    bool bus_frequency_measured = false;

    CfpReadResult read_algorithm_file();

private:
    std::vector<algorithm::KeywordRow> keyword_rows();
    bool access_processor();
    void bus_interface_module();
    CfpReadResult prepare_v1();
    CfpReadResult prepare_v234();
    void core_type_writes();
    void ram_base_setup();
    bool test_ram_and_install_timing_routine();
    enum class TimedRun : std::uint8_t { ended, cancelled, never_ended };
    TimedRun run_and_time(std::uint32_t entry, std::uint32_t count, std::uint32_t& microseconds);
    CfpReadResult finish(bool ok, std::string_view why = {});

    // AlgorithmMemory: the target's 32-bit address space.
    std::uint16_t read_word(std::uint32_t a) override { return target_.read_word(a); }
    std::uint32_t read_long(std::uint32_t a) override { return target_.read_long(a); }
    void write_byte(std::uint32_t a, std::uint8_t v) override { target_.write_byte(a, v); }
    void write_word(std::uint32_t a, std::uint16_t v, bool next) override { target_.write_word(a, v, next); }
    void write_long(std::uint32_t a, std::uint32_t v, bool next) override { target_.write_long(a, v, next); }

    CfProgrammerTarget& target_;
    ProbeHost& state_;
    algorithm::AlgorithmReaderHost& host_;
    std::vector<algorithm::KeywordRow> rows_;
};

} // namespace varnok::coldfire
