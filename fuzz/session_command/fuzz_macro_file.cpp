// Macro files as the user's disk holds them: up to three files (the input split at 0 bytes)
// named a.mac, b.mac and c.mac, played with "MACRO a". They may call each other, nest,
// record and stop; every line reaches a target command set that only counts.
#include <cstdint>

#include "fuzz_input.h"
#include "loop_rig.h"

namespace {

class CountingTarget final : public varnok::TargetCommandSet {
public:
    void execute_target_command(varnok::CommandContext&) override { ++count; }
    int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const varnok::fuzz::ScratchDir dir("macro_file");
    // ESC after 300 lines: ten nested levels of a few lines each fit well within it, and a
    // file that calls itself is cut short sooner (each line costs a keyword look-up).
    varnok::fuzz::LoopRig rig(dir, 300);
    const auto files = varnok::fuzz::split_input(varnok::fuzz::as_text(data, size), '\0', 3);
    const char* names[] = {"a.mac", "b.mac", "c.mac"};
    for (std::size_t i = 0; i < files.size(); ++i) dir.write(names[i], files[i]);
    CountingTarget target;
    rig.loop.set_target_commands(&target);
    rig.loop.type_line("macro a");
    rig.check_ended();
    return 0;
}
