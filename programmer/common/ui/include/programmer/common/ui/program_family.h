#pragma once
// What a family's windowed and script programs bring to the shared program frames: their
// names, versions, desktop files and About texts, and the session over the family's target
// stack.
#include <functional>
#include <memory>
#include <string>

#include "programmer/common/program_session.h"
#include "shell/program_identity.h"

namespace varnok::programmer::ui {

struct ProgramFamily {
    // Title, version, start-up title, desktop file, chooser file and About line of each build.
    ProgramIdentity windowed;
    ProgramIdentity script;
    std::function<std::unique_ptr<ProgramSession>(SessionState&, ProgrammerSetup)> make_session;
    // The pick list hands an inactive row to the dispatcher, which says the command is not
    // active; otherwise choosing one does nothing.
    bool choose_inactive_rows = false;
};

} // namespace varnok::programmer::ui
