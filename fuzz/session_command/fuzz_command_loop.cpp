// The command loop fed arbitrary lines (one per input line), as from the command box or a
// macro file: nothing may escape the loop or leave it running.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "session/command/command_loop.h"
#include "base/status_output.h"
#include "escape_pump.h"
#include "scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Files the lines make (logs, recorded macros) land here and go before the next input.
    static const varnok::fuzz::ScratchDir dir("command_loop");
    dir.clear();
    static const varnok::CommandTables tables = varnok::CommandTables::hcs08();
    varnok::VirtualClock clock;
    varnok::fuzz::EscapeAfter pump(2000);
    varnok::SessionState state(clock, pump);
    pump.state = &state;
    state.set_program_directory(dir.path().string());
    state.working_directory = dir.path().string();
    varnok::NullStatusSink sink;
    varnok::StatusOutput status(state, &sink);
    varnok::ScriptedDialogs dialogs;
    varnok::CommandLoop loop(state, status, tables);
    loop.set_dialogs(&dialogs);
    loop.messages().output_enabled = true;

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    int lines = 0;
    while (!rest.empty() && lines++ < 16) {
        const std::size_t end = rest.find('\n');
        loop.execute_command_line(rest.substr(0, end));
        loop.run_pending_macros(0);
        if (state.command_running) std::abort();
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    loop.shutdown();
    return 0;
}
