/*
 * Makes the display decisions of the editor frame as plain state and return values, without
 * drawing anything. ErrorMarks follows an error message from being shown until it is dismissed,
 * and remembers a mark clearing that has to wait for another file. The free functions work out the
 * status texts, the window menu and whether assembling is enabled from their arguments alone.
 */
#include "editor/frame.h"

#include <algorithm>

#include "base/kstring.h"
#include "editor/placeholders.h"
#include "editor/syntax.h"

namespace varnok::editor {

bool ErrorMarks::show_message(std::string_view text, StatusColour colour) {
    if (trim_blanks(text).empty()) return false;
    message_ = std::string(text);
    colour_ = colour;
    message_flag_ = true;
    return true;
}

void ErrorMarks::message_gone() {
    message_flag_ = false;
    status_colour_flag_ = true;
}

// Acts only when the active file is the error file; otherwise the pending state stays for a later
// call.
bool ErrorMarks::apply_mark_rule(std::string_view active_file) {
    if (!(message_flag_ || mark_clear_) || active_file != error_file_) return false;
    message_gone();
    mark_clear_ = false;
    return true;
}

// With the error in a.asm, a key in b.asm ends the message but returns false and sets mark_clear_;
// apply_mark_rule then returns true once a.asm is active.
bool ErrorMarks::key_pressed(std::string_view file) {
    if (!(message_flag_ || mark_clear_)) return false;
    message_gone();
    if (file == error_file_) {
        mark_clear_ = false;
        return true;
    }
    mark_clear_ = true;
    return false;
}

void ErrorMarks::clear_all() {
    if (message_flag_ || mark_clear_) message_gone();
    mark_clear_ = false;
}

std::array<std::string, 6> status_panels(const std::optional<DocumentStatus>& status) {
    std::array<std::string, 6> p;
    if (!status) return p;
    p[0] = std::to_string(status->caret_line) + ":" + std::to_string(status->caret_column);
    p[1] = status->modified ? "Modified" : "";
    p[2] = "Total: " + std::to_string(status->line_count);
    p[3] = "Top: " + std::to_string(status->top_line);
    // Parser numbers start at 1, so 1 picks kParserNames[0]; a number outside the table leaves the
    // panel empty.
    if (status->parser >= 1 && status->parser <= static_cast<int>(kParserNames.size())) {
        std::string name(kParserNames[static_cast<std::size_t>(status->parser - 1)]);
        // A label shows "&" as an accelerator mark; the first one is doubled to show as itself.
        if (const auto amp = name.find('&'); amp != std::string::npos) name.insert(amp, "&");
        p[4] = name;
    }
    p[5] = status->overwrite ? "Overwrite" : "Insert";
    return p;
}

WindowMenu window_menu(const std::vector<std::string>& file_names, std::string_view active_caption) {
    WindowMenu m;
    for (const auto& f : file_names) {
        std::string name = trim_blanks(f);
        // Names equal but for letter case become one entry, and the first spelling met is kept.
        const bool listed = std::any_of(m.names.begin(), m.names.end(),
                                        [&](const std::string& n) { return upper_case(n) == upper_case(name); });
        if (!listed) m.names.push_back(std::move(name));
    }
    std::sort(m.names.begin(), m.names.end(),
              [](const std::string& a, const std::string& b) { return upper_case(a) < upper_case(b); });
    const std::string active = upper_case(trim_blanks(active_caption));
    for (std::size_t i = 0; i < m.items.size() && i < m.names.size(); ++i) {
        WindowMenuItem& item = m.items[i];
        item.caption = "&" + std::to_string(i + 1) + " " + m.names[i];
        item.visible = true;
        item.checked = upper_case(m.names[i]) == active;
    }
    m.more_windows = file_names.size() > 9;
    return m;
}

// Without use_edit_file the answer is true. With it, an open editor window is enough; with no
// window, the options must hold no file placeholder and classic_panel must be false.
bool assemble_enabled(bool editor_window_open, bool use_edit_file, std::string_view compiler_options,
                      bool classic_panel) {
    if (editor_window_open && use_edit_file) return true;
    if (!use_edit_file) return true;
    return !has_file_placeholder(compiler_options) && !classic_panel;
}

}  // namespace varnok::editor
