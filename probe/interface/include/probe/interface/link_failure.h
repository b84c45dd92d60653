#pragma once
// The link to the cable went down and the build does not reconnect (the library, the script
// programmer), or a command kept failing after reconnections: the command fails, with the
// exit code a script ends with. One failure for every family's packet layer.
#include <string>
#include <utility>

#include "base/session_state.h"

namespace varnok {

class LinkDown : public CommandException {
public:
    explicit LinkDown(std::string message = {}, int exit_code = 0)
        : CommandException(std::move(message)), exit_code_(exit_code) {}
    int exit_code() const { return exit_code_; }

private:
    int exit_code_;
};

} // namespace varnok
