// The command loop fed arbitrary lines (one per input line), as from the command box or a
// macro file: nothing may escape the loop or leave it running.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "session/hcs08/command_table.h"
#include "session/command/command_loop.h"
#include "base/status_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("varnok_fuzz_cmd_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    static const varnok::CommandTables tables{varnok::hcs08::target_command_table()};
    varnok::VirtualClock clock;
    varnok::NullEventPump pump;
    varnok::SessionState state(clock, pump);
    state.set_program_directory(dir.string());
    state.working_directory = dir.string();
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
