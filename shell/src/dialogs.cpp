/*
 * Answers dialog calls from prepared queues in place of a user, and narrows a three-button
 * question to one, two or three buttons. ScriptedDialogs records file requests, boxes and
 * questions, and takes answers from the front of its queues in call order. An empty queue counts
 * as a cancel, except for output files, where the name is completed instead.
 */
#include "shell/dialogs.h"

namespace varnok {

int ask_buttons(Dialogs& dialogs, std::string_view caption, std::string_view message,
                std::string_view button1, std::string_view button2, std::string_view button3,
                int count) {
    if (count < 1 || count > 3) return -1;
    const int answer = dialogs.ask_three_buttons(caption, message, button1,
                                                 count >= 2 ? button2 : std::string_view{},
                                                 count >= 3 ? button3 : std::string_view{});
    // Unused buttons were passed as empty texts, and an answer naming one of them counts as a
    // cancel: with count 2, an answer of 3 gives -1.
    return (answer >= 1 && answer <= count) ? answer : -1;
}

std::optional<std::string> ScriptedDialogs::choose_file(const FileDialogRequest& request) {
    file_requests.push_back(request);
    if (file_answers.empty()) return std::nullopt;
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

void ScriptedDialogs::message_box(std::string_view caption, std::string_view text) {
    boxes.push_back(std::string(caption) + "|" + std::string(text));
}

int ScriptedDialogs::ask_three_buttons(std::string_view caption, std::string_view message,
                                       std::string_view, std::string_view, std::string_view) {
    questions.push_back(std::string(caption) + "|" + std::string(message));
    if (button_answers.empty()) return -1;
    const int answer = button_answers.front();
    button_answers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::complete_output_file(std::string_view name,
                                                                 std::string_view,
                                                                 std::string_view,
                                                                 const std::string& directory) {
    if (!output_file_answers.empty()) {
        auto answer = output_file_answers.front();
        output_file_answers.pop_front();
        return answer;
    }
    // A wildcard names no single file, so it cancels like an empty name.
    if (name.empty() || name.find('*') != std::string_view::npos ||
        name.find('?') != std::string_view::npos)
        return std::nullopt;
    // An absolute name keeps its own directory: "/tmp/a.log" stays as it is, while "a.log" in
    // "out" becomes "out/a.log".
    if (name.front() == '/' || directory.empty()) return std::string(name);
    return directory + "/" + std::string(name);
}

} // namespace varnok
