#pragma once
// The ColdFire V2/V3/V4 target layer BrevikCFW runs with when V234 is on its command line: the
// interface scan and the stored connection settings (cfzsetup.dsk), the V2/V3/V4 packet layer in
// its debugger form over the cable stack, the connection dialog, the debug information and the
// V2/V3/V4 command set.
#include <memory>

#include "session/ui/debugger_shell.h"

namespace varnok::app {

ProgramIdentity cfv234_program_identity();

struct Cfv234SetupOptions {
    bool headless = false;
};

std::unique_ptr<ui::TargetLayer> make_cfv234_target(ui::ShellServices& services, const ui::ShellOptions& shell,
                                                    const Cfv234SetupOptions& options);

}  // namespace varnok::app
