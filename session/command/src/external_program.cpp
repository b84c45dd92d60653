/*
 * Starts external programs and reports the outcome as a 16-bit number, either at once or after the
 * program has ended. While waiting it keeps handling the application's messages, so the wait does
 * not freeze the rest of the program. The number is 0 for success and otherwise an exit code, an
 * errno value or kStillActive, and run_external_program also keeps it in last_run_result.
 */
#include "session/command/external_program.h"

#include <cerrno>
#include <chrono>

#include "platform/process_runner.h"

namespace varnok {

namespace {

std::uint16_t start_error(const StartResult& started) {
    // A failed start without an error number becomes ENOENT, because 0 would read as success.
    return static_cast<std::uint16_t>(started.error_number ? started.error_number : ENOENT);
}

} // namespace

namespace {

ProcessOptions with_environment(const std::vector<std::pair<std::string, std::string>>& environment) {
    ProcessOptions options;
    options.environment = environment;
    return options;
}

} // namespace

std::uint16_t ExternalProgramRunner::run_and_wait(const std::vector<std::string>& argv,
                                                  const std::vector<std::pair<std::string, std::string>>& environment) {
    StartResult started = ProcessRunner::start(argv, with_environment(environment));
    if (!started) return start_error(started);
    ChildProcess& child = started.process;
    while (true) {
        state_.process_messages();
        if (auto exit = child.poll()) {
            // The code counts only if the child finished; any other end is reported as ECHILD.
            if (exit->finished()) return static_cast<std::uint16_t>(exit->code);
            return static_cast<std::uint16_t>(ECHILD);
        }
        // The child is polled before this test, so one that has already ended still delivers its
        // code during shutdown. One that still runs is not waited for.
        if (state_.terminating()) return kStillActive;
        state_.clock().sleep_for(std::chrono::milliseconds(10));
    }
}

std::uint16_t ExternalProgramRunner::start_program(const std::vector<std::string>& argv,
                                                   const std::vector<std::pair<std::string, std::string>>& environment) {
    StartResult started = ProcessRunner::start(argv, with_environment(environment));
    return started ? 0 : start_error(started);
}

std::uint16_t ExternalProgramRunner::run_external_program(const std::vector<std::string>& argv, bool wait,
                                                          const std::vector<std::pair<std::string, std::string>>& environment) {
    // The empty test comes first because front() must not be called on an empty vector.
    if (argv.empty() || argv.front().empty()) {
        last_run_result = ENOENT;
    } else {
        last_run_result = wait ? run_and_wait(argv, environment) : start_program(argv, environment);
    }
    if (last_run_result != 0) state_.process_messages();
    return last_run_result;
}

} // namespace varnok
