#pragma once
// Starts an assembler program the way scripts and the editor do, in a scratch folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/process_runner.h"

namespace varnok::assembler::testing {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Exit code of `program` run in `dir` with its output in out.txt and err.txt there; -1
// when it did not end by itself (a window waiting for OK), which fails the test.
inline int run_program(const std::string& program, const std::filesystem::path& dir, const Environment& env,
                       std::vector<std::string> args) {
    ProcessOptions options;
    options.working_dir = dir;
    options.stdout_to = {OutputMode::overwrite, dir / "out.txt"};
    options.stderr_to = {OutputMode::overwrite, dir / "err.txt"};
    options.stdin_null = true;
    options.environment = env;
    args.insert(args.begin(), program);
    StartResult started = ProcessRunner::start(args, options);
    if (!started) {
        ADD_FAILURE() << started.error;
        return -1;
    }
    NullEventPump pump;
    // Only a bound for a program that hangs; a run takes milliseconds.
    const ProcessExit exit = started.process.wait(system_clock(), pump, std::chrono::seconds(60));
    if (exit.kind != ProcessExit::Kind::exited) {
        started.process.kill(true);
        started.process.wait();
        return -1;
    }
    return exit.code;
}

}  // namespace varnok::assembler::testing
