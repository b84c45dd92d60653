#pragma once
// The session's own GUI commands that need nothing but the session and the window layer:
// QUIT/EXIT, BELL, HELP, DELAY, TEST, SYSINFO, VIDEOMODE and SNAPSHOT. Numbers this set has no
// routine for go to the next set in the chain (the target layer's window commands).
#include <functional>

#include "session/command/command_loop.h"
#include "shell/ini_access.h"

namespace varnok::ui {

struct SessionGuiHooks {
    // Close the main window; its close handler decides whether the program ends.
    std::function<void()> quit;
    // The screen facts for VIDEOMODE.
    std::function<ScreenInfo()> screen;
    // Whether a help file exists (never, on this platform: the help commands report it).
    std::function<bool()> help_available;
};

class SessionGuiCommands final : public ChainedGuiCommands<SessionGuiCommands> {
public:
    explicit SessionGuiCommands(SessionGuiHooks hooks, GuiCommandSet* next = nullptr)
        : ChainedGuiCommands(next), hooks_(std::move(hooks)) {}
    static const std::span<const GuiRoutineRow<SessionGuiCommands>> routines;

    void cmd_quit(CommandContext& context);
    void cmd_test(CommandContext& context);
    void cmd_sysinfo(CommandContext& context);
    void cmd_bell(CommandContext& context);
    void cmd_help(CommandContext& context);
    void cmd_delay(CommandContext& context);
    void cmd_videomode(CommandContext& context);

private:
    SessionGuiHooks hooks_;
};

} // namespace varnok::ui
