#include "programmer/common/desktop_files.h"

#include "base/status_output.h"
#include "shell/desktop.h"

namespace varnok::programmer {

namespace {

// Passes boxes on to the program's dialogs (if any) and keeps the last error box's text,
// which says why the preparation halted.
class HaltRecorder final : public Dialogs {
public:
    explicit HaltRecorder(Dialogs* shown) : shown_(shown) {}
    std::string error;

    std::optional<std::string> choose_file(const FileDialogRequest& request) override {
        return shown_ ? shown_->choose_file(request) : std::nullopt;
    }
    void message_box(std::string_view caption, std::string_view text) override {
        if (caption == "Error") error = std::string(text);
        if (shown_) shown_->message_box(caption, text);
    }
    int ask_three_buttons(std::string_view caption, std::string_view message, std::string_view b1,
                          std::string_view b2, std::string_view b3) override {
        return shown_ ? shown_->ask_three_buttons(caption, message, b1, b2, b3) : -1;
    }
    std::optional<std::string> complete_output_file(std::string_view name, std::string_view title,
                                                    std::string_view filter, const std::string& directory) override {
        return shown_ ? shown_->complete_output_file(name, title, filter, directory) : std::nullopt;
    }

private:
    Dialogs* shown_;
};

} // namespace

DesktopResult prepare_desktop(SessionState& state, Dialogs* dialogs, std::string& desktop_file,
                              const ScreenInfo& screen, std::string_view program_title, std::string_view chooser) {
    HaltRecorder recorder(dialogs);
    const std::string missing_chooser = std::string(program_title) + " Error - Can't find default desktop files. Halting.";
    // A halt ends the session it runs in; the program's own session must live on to report
    // the code, so the preparation runs in one of its own that shares the folders and the
    // status lines.
    SessionState scratch(state.clock(), state.pump());
    scratch.working_directory = state.working_directory;
    scratch.set_program_directory(state.program_directory);
    scratch.path_checks_enabled = state.path_checks_enabled;
    scratch.data_directory = state.data_directory;
    CallbackStatusSink forward([&state](std::string_view line) { state.write_status_line(line); });
    StatusOutput scratch_status(scratch, &forward);
    try {
        load_default_desktop(scratch, recorder, desktop_file, screen,
                             DesktopChoice{std::string(program_title), std::string(chooser)});
        return {};
    } catch (const CommandException&) {
        // load_default_desktop ended the start-up; its box said why.
    }
    // The box holds the known message and, on a line of its own, the file and the reason.
    const auto line_end = recorder.error.find('\n');
    const std::string known = recorder.error.substr(0, line_end);
    const std::string detail = line_end == std::string::npos ? std::string() : recorder.error.substr(line_end + 1);
    if (known == missing_chooser) return {desktop_code::chooser_missing, missing_chooser, detail};
    if (known == "Can't find default desktop files. Halting.")
        return {desktop_code::default_missing, dialogs ? known : missing_chooser, detail};
    return {desktop_code::file_error, "Error in desktop files. Halting.", detail};
}

} // namespace varnok::programmer
