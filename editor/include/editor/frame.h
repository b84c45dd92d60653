#pragma once
// The main window's state that has no window of its own: the status message and the error
// mark a build leaves, the six status-bar panels, the Window menu's file items and the rules
// that enable the tool buttons.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/error_file.h"

namespace varnok::editor {

// ---- Status message and error mark ------------------------------------------------------

// A build shows its result as a status message and marks the error line in an editor window.
// The first key pressed in any window removes the message; the mark goes with the first key
// pressed in (or the first editing or search command on) the window of the marked file.
class ErrorMarks {
public:
    // A status message (an empty text after trimming only refreshes the status bar: false).
    bool show_message(std::string_view text, StatusColour colour);
    bool message_shown() const { return message_flag_; }
    const std::string& message() const { return message_; }
    StatusColour colour() const { return colour_; }
    // Set once a message was cleared by the user: later refreshes use the normal colour.
    bool normal_colour_restored() const { return status_colour_flag_; }

    // The rule run first by Cut, Paste, Delete, Undo, Redo, Go to line and the searches on the
    // active window showing `active_file`: true when that window's error line is to be removed.
    bool apply_mark_rule(std::string_view active_file);
    // A key pressed in the window showing `file`: true when its error line is to be removed.
    bool key_pressed(std::string_view file);
    // Every window's error line is being removed (a new build, a new error line).
    void clear_all();

    // What show_error_line leaves: the marked file and whether its window must be redrawn once
    // the message goes.
    void set_error_file(std::string file) { error_file_ = std::move(file); }
    const std::string& error_file() const { return error_file_; }
    void set_pending(bool pending) { pending_ = pending; }
    bool pending() const { return pending_; }
    bool mark_clear() const { return mark_clear_; }

    // The error line number of the last error the error-file reader showed (-1: none).
    int last_error_line = -1;

private:
    void message_gone();

    std::string message_;
    StatusColour colour_ = StatusColour::normal;
    bool message_flag_ = false;
    bool mark_clear_ = false;
    bool status_colour_flag_ = false;
    bool pending_ = false;
    std::string error_file_;
};

// ---- Status bar ----------------------------------------------------------------------------

// What the status bar shows of the active editor window.
struct DocumentStatus {
    int caret_line = 1;    // from 1
    int caret_column = 1;  // from 1
    bool modified = false;
    int line_count = 1;
    int top_line = 1;
    int parser = 6;        // 1 to 6
    bool overwrite = false;
};

// The six panels: caret "line:column", "Modified", "Total: n", "Top: n", the syntax's name
// (its first "&" doubled) and "Insert" or "Overwrite". All empty without an active window.
std::array<std::string, 6> status_panels(const std::optional<DocumentStatus>& status);

// ---- Window menu -------------------------------------------------------------------------

struct WindowMenuItem {
    std::string caption;  // "&1 name"
    bool visible = false;
    bool checked = false;
};

struct WindowMenu {
    std::vector<std::string> names;  // the sorted list the items stand for
    std::array<WindowMenuItem, 9> items;
    bool more_windows = false;       // "&More Windows..." visible
};

// The Window menu for the editor windows' file names; the item of `active_caption` is checked.
WindowMenu window_menu(const std::vector<std::string>& file_names, std::string_view active_caption);

// ---- Tool buttons -----------------------------------------------------------------------

// The assemble button (F4) is enabled when a file to build can be named: an editor window is
// open and the edited file stands for %FILE%, or the main file does, or the other type's
// options use no %FILE% and the classic assembler's panel is not chosen.
bool assemble_enabled(bool editor_window_open, bool use_edit_file, std::string_view compiler_options,
                      bool classic_panel);

// ---- Help ----------------------------------------------------------------------------------

inline constexpr std::string_view kNoHelpFile = "Can't find help file.";

}  // namespace varnok::editor
