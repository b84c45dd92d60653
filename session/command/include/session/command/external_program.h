#pragma once
// Starting another program on the session's behalf, optionally waiting for it while the
// windows stay responsive. Programs get an argument vector, never a command line a shell
// would split.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/session_state.h"

namespace varnok {

// The result while a waited-for program is still running (the session ended the wait).
inline constexpr std::uint16_t kStillActive = 259;

class ExternalProgramRunner {
public:
    explicit ExternalProgramRunner(SessionState& state) : state_(state) {}

    // The program's exit code when waited for (128 + signal when killed), 0 when started
    // without waiting, otherwise the system error number of the failed start (2 for a
    // program that does not exist). kStillActive when the session ended the wait.
    std::uint16_t last_run_result = 0;

    // argv[0] is the program. Stores and returns the result; after a non-zero result the
    // pending messages are processed once more.
    // `environment` is added to (or replaces in) the program's environment.
    std::uint16_t run_external_program(const std::vector<std::string>& argv, bool wait,
                                       const std::vector<std::pair<std::string, std::string>>& environment = {});
    std::uint16_t run_and_wait(const std::vector<std::string>& argv,
                               const std::vector<std::pair<std::string, std::string>>& environment = {});
    std::uint16_t start_program(const std::vector<std::string>& argv,
                                const std::vector<std::pair<std::string, std::string>>& environment = {});

private:
    SessionState& state_;
};

} // namespace varnok
