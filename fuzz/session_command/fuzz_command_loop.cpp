// The command loop fed arbitrary lines (one per input line), as from the command box or a
// macro file: nothing may escape the loop or leave it running.
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "loop_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Files the lines make (logs, recorded macros) land here and go before the next input.
    static const varnok::fuzz::ScratchDir dir("command_loop");
    varnok::fuzz::LoopRig rig(dir, 500);
    for (const std::string_view line : varnok::fuzz::split_input(varnok::fuzz::as_text(data, size), '\n', 16)) {
        rig.loop.execute_command_line(line);
        rig.loop.run_pending_macros(0);
        rig.check_ended();
    }
    return 0;
}
