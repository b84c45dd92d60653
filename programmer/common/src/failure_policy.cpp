/*
 * Two ways to answer a failed command: both write the given lines to the status output, then one
 * records the code and returns while the other throws.
 */
#include "programmer/common/failure_policy.h"

namespace varnok::programmer {

namespace {
void write_lines(SessionState& state, std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) state.write_status_line(line);
}
} // namespace

void WindowedFailurePolicy::fail(int code, std::initializer_list<std::string_view> lines) {
    write_lines(state_, lines);
    last_code_ = code;
    ++failures_;
}

void ScriptFailurePolicy::fail(int code, std::initializer_list<std::string_view> lines) {
    // Written before the throw, as nothing after it runs.
    write_lines(state_, lines);
    throw ScriptFinished(code);
}

} // namespace varnok::programmer
