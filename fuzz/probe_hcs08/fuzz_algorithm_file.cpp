// Programming-algorithm files (.S8P) come from users and device makers: the loader reads one
// on a simulated board (keyword lines acting on the target, routines written into its RAM,
// then checked against the file). Whatever the file holds, the load ends with one of its
// results, and the settings it leaves stay within their limits.
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "probe/hcs08/algorithm_file.h"
#include "reply_rig.h"
#include "scratch_dir.h"

namespace {

using namespace varnok;
using namespace varnok::hcs08::bdm;

// An unattended programmer: a secured device is erased, a newer file refused.
class UnattendedHost final : public AlgorithmHost {
public:
    void start_busy_indicator() override {}
    void stop_busy_indicator() override {}
    void set_comment(int n, std::string_view) override {
        if (n < 1 || n > 6) std::abort();
    }
    bool ask_erase_secured_device() override { return true; }
    bool ask_load_anyway(std::string_view) override { return false; }
    bool reconnect_after_failed_init() override { return false; }
    std::int32_t given_bus_frequency() const override { return 0; }
    bool init_flash_clock(std::int32_t) override { return true; }
    void flash_blank_check() override {}
    void flash_mass_erase() override {}
    void program_nvopt_unsecure() override {}
    void set_second_flash_block(bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchDir dir("algorithm_file");
    sim::cable::SimulatorConfig config;
    config.interfaces = {.usb = false, .usb_hs = false, .parallel = false,
                         .serial_programmer = false, .udp_programmer = false, .usb_programmer = false};
    fuzz::Board board(config);
    fuzz::ReplyDamage clean({});
    fuzz::DamagedProgrammer programmer(board.sim.programmer(), clean);
    CableLink link;
    link.transport = TransportKind::usb_programmer;
    link.programmer = &programmer;
    board.probe.set_link(link);

    UnattendedHost host;
    AlgorithmInfo record;
    AlgorithmLoader loader(board.probe, host, record);
    loader.file_name = dir.write("FUZZ.S8P", data, size).string();
    try {
        const AlgorithmLoadResult result = loader.load_algorithm_file();
        const AlgorithmInfo& info = loader.info();
        if (info.address_ranges.size() > kMaxAlgorithmRanges || info.preserve_ranges.size() > kMaxAlgorithmRanges ||
            info.erase_reset.size() > kMaxEraseResetConditions)
            std::abort();
        // The file is there and readable: it is never reported unreadable.
        if (result == AlgorithmLoadResult::unreadable) std::abort();
        if (result == AlgorithmLoadResult::loaded) {
            if (loader.download_algorithm_routine()) (void)loader.verify_algorithm_routine();
            (void)loader.load_algorithm_routine(info.base_address_value, false);
        }
    } catch (const CommandException&) {
        // The target stopped answering as the file's lines drove it (a link failure).
    }
    board.probe.release_link();
    return 0;
}
