// ColdFire programming-algorithm files (.CFP) come from users and device makers: the reader
// reads one on a simulated V1 part and on a simulated V2 board, as the flash programmer does
// (connect, keyword lines acting on the target, the part prepared and timed), then the
// routines are written into target RAM and checked against the file. Whatever the file
// holds, the read ends with one of its results, and the settings it leaves stay within
// their limits.
#include <cstdint>
#include <cstdlib>

#include "cf_rig.h"
#include "probe/coldfire/cfp_reader.h"
#include "scratch_dir.h"

namespace {

using namespace varnok;

// An unattended programmer: a secured part is erased, a newer file refused.
class UnattendedHost final : public algorithm::AlgorithmReaderHost {
public:
    void start_busy_indicator() override {}
    void stop_busy_indicator() override {}
    void set_comment(int n, std::string_view) override {
        if (n < 1 || n > 2) std::abort();  // a .CFP file has two comment lines
    }
    bool ask_erase_secured_device() override { return true; }
    bool ask_load_anyway(std::string_view) override { return false; }
    std::int32_t given_bus_frequency() const override { return 0; }
    bool init_flash_clock(std::int32_t) override { return true; }
    void flash_blank_check() override {}
    void flash_mass_erase() override {}
    void program_nvopt_unsecure() override {}
    void set_second_flash_block(bool) override {}
};

void read_on(const std::string& profile, const std::string& file_name) {
    fuzz::ColdFireBoard board(profile);
    if (!board.opened) std::abort();
    UnattendedHost host;
    algorithm::AlgorithmSettings settings;
    coldfire::CfpReader reader(*board.target, board.state, host, settings);
    // A routine the file breaks (a WRITE_ or CONTROL= line over the timing loop) is given up
    // soon: the real limit costs minutes of simulated polling per input.
    reader.routine_limit_ms = 50;
    reader.file().file_name = file_name;
    try {
        const coldfire::CfpReadResult result = reader.read_algorithm_file();
        const algorithm::AlgorithmSettings& s = reader.settings();
        if (s.address_ranges.size() > algorithm::kMaxAlgorithmRanges ||
            s.preserve_ranges.size() > algorithm::kMaxAlgorithmRanges ||
            s.erase_reset.size() > algorithm::kMaxEraseResetConditions)
            std::abort();
        // The file is there and readable: it is never reported unreadable.
        if (result == coldfire::CfpReadResult::unreadable) std::abort();
        if (result == coldfire::CfpReadResult::loaded) {
            if (!s.algorithm_loaded) std::abort();
            algorithm::AlgorithmFile& file = reader.file();
            if (file.download_algorithm_routine()) (void)file.verify_algorithm_routine();
            (void)file.load_algorithm_routine(s.base_address_value, false);
        }
    } catch (const CommandException&) {
        // The target stopped answering as the file's lines drove it (a lost link).
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchDir dir("cfp_file");
    const std::string name = dir.write("FUZZ.CFP", data, size).string();
    read_on("cfv1", name);
    read_on("cfv2", name);
    return 0;
}
