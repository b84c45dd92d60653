// The user's desktop file is edited by hand and read and saved at every start. Whatever it
// holds (the input up to its first 0 byte; the rest, if any, is the user's own settings
// file that chooses the default desktop), three starts that read it, refresh it from the
// shipped defaults and save window layouts leave it the same size after the first, and a
// layout written reads back as written.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/session_state.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/ini_file.h"
#include "fuzz_input.h"
#include "scratch_dir.h"
#include "shell/dialogs.h"
#include "shell/desktop.h"

namespace {

const varnok::DesktopChoice kDebugger{"BREVIKHCS08 - HCS08 In-Circuit Debugger", "BREVIKHCS08.DEF"};

// One start: returns false when the start halted on its desktop files.
bool start(varnok::SessionState& state, varnok::ScriptedDialogs& dialogs, const varnok::WindowLayout& layout) {
    using namespace varnok;
    std::string name = "BREVIKHCS08.dsk";
    const ScreenInfo screen{1024, 768, 96};
    try {
        load_default_desktop(state, dialogs, name, screen, kDebugger);
    } catch (const CommandException&) {
        return false;
    }
    IniAccess access(state);
    WindowLayout read{};
    access.read_window_layout(name, "MAINWIN", read);
    access.write_window_layout(name, "CPU", layout, screen);
    WindowLayout back{};
    access.read_window_layout(name, "CPU", back);
    if (back != layout) std::abort();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnok;
    static const fuzz::ScratchDir dir("desktop");
    static const bool env = [] {
        ::setenv("VARNOK_CONFIG_DIR", dir.path().c_str(), 1);
        return true;
    }();
    (void)env;
    dir.clear();
    const auto pieces = fuzz::split_input(fuzz::as_text(data, size), '\0', 2);
    const auto desktop = dir.write("BREVIKHCS08.dsk", pieces[0]);
    if (pieces.size() > 1) dir.write("BREVIKHCS08.DEF", pieces[1]);

    VirtualClock clock;
    NullEventPump pump;
    SessionState state(clock, pump);
    state.set_program_directory(dir.path().string());
    state.working_directory = dir.path().string();
    state.data_directory = VARNOK_FUZZ_DATA_DIR;
    ScriptedDialogs dialogs;
    const WindowLayout layout{12, 300, -4, 200, 2, true, 1, 2, 3};

    if (!start(state, dialogs, layout)) return 0;
    if (!start(state, dialogs, layout)) std::abort();  // the first start made it sound
    const auto size_after_second = std::filesystem::file_size(desktop);
    if (!start(state, dialogs, layout)) std::abort();
    if (std::filesystem::file_size(desktop) != size_after_second) std::abort();
    return 0;
}
