/*
 * Stands in for the user in window tests: each override of EditorDialogs returns at once, so code
 * that asks a question goes on without a real dialog. A test fills the queues and fixed answers
 * before it triggers a command, then reads what was recorded. Queued answers are used up front to
 * back, so their order must match the order of the questions.
 */
#pragma once
// The editor's dialogs answered from a script: every question and message is recorded; the
// answers come from queues, with safe defaults when a queue is empty (OK for a message, No
// or Cancel for a question, Cancel for file dialogs).
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "editor/ui/dialogs.h"

namespace varnok::editor::ui::test {

class ScriptedDialogs final : public EditorDialogs {
public:
    struct Shown {
        MessageKind kind;
        std::string text;
        Buttons buttons;
    };
    std::vector<Shown> shown;
    std::deque<Reply> replies;
    std::deque<std::optional<std::string>> inputs;
    std::deque<std::optional<std::vector<std::string>>> open_answers;
    std::deque<std::optional<std::string>> save_answers;
    // Shared by folder() and choose_destination(), so answers for both must be queued in the order
    // the two are called.
    std::deque<std::optional<std::string>> folder_answers;
    std::deque<std::optional<std::size_t>> pick_answers;
    std::vector<std::string> pick_titles;
    std::vector<std::string> confirmed_parameters;
    // Unlike the queues, this answer and `allow` are not used up: they hold for later calls until
    // the test changes them.
    ImportChoice import_answer = ImportChoice::new_paths;
    bool allow = true;
    int allow_asked = 0;
    std::vector<std::string> asked_lines;  // the command lines the run question showed

    Reply message(MessageKind kind, std::string_view text, Buttons buttons) override {
        shown.push_back({kind, std::string(text), buttons});
        // A message of any kind takes the next reply, and the reply is not checked against
        // `buttons`. One unexpected message therefore shifts the replies meant for later ones.
        if (!replies.empty()) {
            const Reply r = replies.front();
            replies.pop_front();
            return r;
        }
        switch (buttons) {
        case Buttons::yes_no:
        case Buttons::yes_no_cancel: return Reply::no;
        case Buttons::ok_cancel: return Reply::cancel;
        default: return Reply::ok;
        }
    }
    std::optional<std::string> input(std::string_view, std::string_view, std::string_view) override {
        return pop(inputs);
    }
    std::optional<std::vector<std::string>> open_files(const OpenFileRequest&) override { return pop(open_answers); }
    std::optional<std::string> save_file(const OpenFileRequest&) override { return pop(save_answers); }
    std::optional<std::string> folder(std::string_view, std::string_view) override { return pop(folder_answers); }
    std::optional<std::size_t> pick(std::string_view title, const std::vector<std::string>&, std::size_t) override {
        pick_titles.emplace_back(title);
        return pop(pick_answers);
    }
    std::optional<std::string> confirm_parameters(std::string_view, std::string_view parameters) override {
        confirmed_parameters.emplace_back(parameters);
        return std::string(parameters);
    }
    ImportChoice confirm_import(const ImportPreview&) override { return import_answer; }
    bool allow_programs(std::string_view, const std::vector<std::string>& programs) override {
        ++allow_asked;
        asked_lines.insert(asked_lines.end(), programs.begin(), programs.end());
        return allow;
    }
    std::optional<std::string> choose_destination(std::string_view) override { return pop(folder_answers); }

    // The texts of the messages shown so far.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : shown) out.push_back(s.text);
        return out;
    }
    const std::string& last() const {
        // Static, so the reference returned for an empty list stays valid. The other one points
        // into `shown`, and the next message may invalidate it.
        static const std::string none;
        return shown.empty() ? none : shown.back().text;
    }

private:
    template <class T>
    static T pop(std::deque<T>& queue) {
        // Value-initialized, the optionals queued here are nullopt, so an empty queue reads as
        // Cancel.
        T v{};
        if (!queue.empty()) {
            v.swap(queue.front());
            queue.pop_front();
        }
        return v;
    }
};

}  // namespace varnok::editor::ui::test
