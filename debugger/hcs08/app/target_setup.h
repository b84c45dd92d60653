#pragma once
// The HCS08 target layer the program runs with: the interface scan and the stored connection
// settings, the port the settings or the command line choose, the background-debug packet
// layer with the reconnect policy and the connection dialog, and the HCS08 target command set
// over it with its window commands.
#include <iosfwd>
#include <memory>

#include "debug_info.h"
#include "session/ui/debugger_shell.h"

class QWidget;

namespace varnok::app {

struct TargetSetupOptions {
    bool headless = false;
    std::ostream* err = nullptr;  // the console dialog's stream (default std::cerr)
    QWidget* dialog_parent = nullptr;
};

std::unique_ptr<ui::TargetLayer> make_hcs08_target(ui::ShellServices& services, DebugInfo& debug_info,
                                                   const TargetSetupOptions& options);

}  // namespace varnok::app
