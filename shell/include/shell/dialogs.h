#pragma once
// The modal dialogs core code needs: the shared file-open dialog, the three-button question
// and message boxes. The window layer implements them with real dialogs; tests script the
// answers (ScriptedDialogs).
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status_output.h"

namespace varnok {

struct FileDialogRequest {
    std::string title;
    std::string filter;             // "Macro/Script File (*.mac) | *.mac"
    std::string initial_directory;
    std::string file_name;          // shown in the name field
    std::string default_extension;  // appended by the dialog to a name typed without one
    bool save = false;              // a file to write (need not exist)
};

class Dialogs : public LogfileDialogs {
public:
    // The file the user chose, or nothing when cancelled.
    virtual std::optional<std::string> choose_file(const FileDialogRequest& request) = 0;
    // A modal box with one OK button.
    virtual void message_box(std::string_view caption, std::string_view text) = 0;
};

// The question with `count` buttons (1 to 3): the number of the button pressed from 1, or
// -1 when closed or Escape. A count outside 1 to 3 shows nothing and gives -1.
int ask_buttons(Dialogs& dialogs, std::string_view caption, std::string_view message,
                std::string_view button1, std::string_view button2, std::string_view button3,
                int count);

// Dialogs answered from a script, recording what they were asked; for tests and for
// programs run without a display. An empty script answers Cancel / -1.
class ScriptedDialogs : public Dialogs {
public:
    std::deque<std::optional<std::string>> file_answers;  // nullopt: Cancel
    std::deque<int> button_answers;
    std::deque<std::optional<std::string>> output_file_answers;  // for the LOGFILE chooser

    std::vector<FileDialogRequest> file_requests;
    std::vector<std::string> questions;        // caption + "|" + message
    std::vector<std::string> boxes;            // caption + "|" + text

    std::optional<std::string> choose_file(const FileDialogRequest& request) override;
    void message_box(std::string_view caption, std::string_view text) override;
    int ask_three_buttons(std::string_view caption, std::string_view message,
                          std::string_view button1, std::string_view button2,
                          std::string_view button3) override;
    std::optional<std::string> complete_output_file(std::string_view name, std::string_view title,
                                                    std::string_view filter,
                                                    const std::string& directory) override;
};

} // namespace varnok
