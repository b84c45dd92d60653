#pragma once
// Starts a program offscreen for a test: no display, its config folder and runtime folder in
// the test's temporary folder, standard output and error caught; waits up to a minute.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/process_runner.h"
#include "testing/temp_dir.h"

namespace varnok::test {

struct ProgramOutcome {
    int code = -1;  // -1: did not start, or did not end in time
    std::string out, err;
};

// `env` adds to (or replaces) the offscreen environment.
inline ProgramOutcome run_offscreen(const TempDir& dir, const std::vector<std::string>& argv,
                                    std::vector<std::pair<std::string, std::string>> env = {}) {
    ProcessOptions options;
    options.stdout_to = {OutputMode::overwrite, dir / "out.txt"};
    options.stderr_to = {OutputMode::overwrite, dir / "err.txt"};
    options.stdin_null = true;
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                           {"VARNOK_CONFIG_DIR", (dir / "cfg").string()}, {"XDG_RUNTIME_DIR", dir.path().string()}};
    for (auto& e : env) {
        auto same = std::find_if(options.environment.begin(), options.environment.end(),
                                 [&](const auto& have) { return have.first == e.first; });
        if (same != options.environment.end()) same->second = e.second;
        else options.environment.push_back(std::move(e));
    }
    auto started = ProcessRunner::start(argv, options);
    ProgramOutcome r;
    if (!started) {
        r.err = started.error;
        return r;
    }
    NullEventPump pump;
    const ProcessExit exit = started.process.wait(system_clock(), pump, std::chrono::seconds(60));
    if (exit.kind != ProcessExit::Kind::exited) started.process.kill(true);
    r.code = exit.kind == ProcessExit::Kind::exited ? exit.code : -1;
    r.out = read_file(dir / "out.txt");
    r.err = read_file(dir / "err.txt");
    return r;
}

} // namespace varnok::test
