#pragma once
// A session with a status output whose lines the tests read, and the debug-information
// context over it.
#include <string>
#include <vector>

#include "base/session_state.h"
#include "debuginfo/debug_context.h"
#include "base/status_output.h"

namespace varnok::debuginfo::testing {

struct SessionFixture {
    SessionState session;
    NullStatusSink sink;
    StatusOutput status{session, &sink};
    SessionDebugContext context{session};
    std::vector<std::string> lines() const { return {status.lines().begin(), status.lines().end()}; }
    bool has_line(const std::string& l) const {
        for (const auto& x : status.lines())
            if (x == l) return true;
        return false;
    }
};

}  // namespace varnok::debuginfo::testing
