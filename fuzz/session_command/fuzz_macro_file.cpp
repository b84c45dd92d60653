// Macro files as the user's disk holds them: up to three files (the input split at 0 bytes)
// named a.mac, b.mac and c.mac, played with "MACRO a". They may call each other, nest,
// record and stop; every line reaches a target command set that only counts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/status_output.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "escape_pump.h"
#include "fuzz_input.h"
#include "scratch_dir.h"
#include "session/command/command_loop.h"

namespace {

class CountingTarget final : public varnok::TargetCommandSet {
public:
    void execute_target_command(varnok::CommandContext&) override { ++count; }
    int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const varnok::fuzz::ScratchDir dir("macro_file");
    static const varnok::CommandTables tables = varnok::CommandTables::hcs08();
    static const bool env = [] {
        ::setenv("VARNOK_CONFIG_DIR", dir.path().c_str(), 1);
        return true;
    }();
    (void)env;
    dir.clear();
    const auto files = varnok::fuzz::split_input(varnok::fuzz::as_text(data, size), '\0', 3);
    const char* names[] = {"a.mac", "b.mac", "c.mac"};
    for (std::size_t i = 0; i < files.size(); ++i) dir.write(names[i], files[i]);

    varnok::VirtualClock clock;
    varnok::fuzz::EscapeAfter pump(4000);
    varnok::SessionState state(clock, pump);
    pump.state = &state;
    state.set_program_directory(dir.path().string());
    state.working_directory = dir.path().string();
    varnok::NullStatusSink sink;
    varnok::StatusOutput status(state, &sink);
    varnok::ScriptedDialogs dialogs;
    CountingTarget target;
    varnok::CommandLoop loop(state, status, tables);
    loop.set_dialogs(&dialogs);
    loop.set_target_commands(&target);
    loop.messages().output_enabled = true;

    loop.type_line("macro a");
    // Whatever the files held, playback has ended and closed every level.
    if (loop.macro_level_count() != 0 || state.gui_status.macro_playing() || state.command_running)
        std::abort();
    loop.shutdown();
    return 0;
}
