#pragma once
// What the ColdFire V2/V3/V4 layer asks of the program around it. The defaults are those of a
// program that cannot show anything and has no keyboard.
#include <string_view>

namespace varnok::coldfire {

class Cfv234Host {
public:
    virtual ~Cfv234Host() = default;
    virtual void status_line(std::string_view text) { (void)text; }
    virtual void status_text(std::string_view text) { (void)text; }
    // One of the debugger's numbered target-error messages (24, 27, 31).
    virtual void target_error(int number) { (void)number; }
    // Let the program process its window messages; true when a key waits (it stays waiting).
    // May end the session (CommandException) when the program is terminating.
    virtual bool key_waiting() { return false; }
};

// The debugger's modal terminal window, which polls for the end of a run while it is open.
class Cfv234TerminalWindow {
public:
    virtual ~Cfv234TerminalWindow() = default;
    // Shown modally; its timer calls cfz_terminal_check_halt until the modal loop ends.
    virtual void show_modal() = 0;
    virtual void set_modal_result(int result) = 0;
};

} // namespace varnok::coldfire
