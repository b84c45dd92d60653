/*
 * Answers a command's questions from the text of one line instead of from dialogs. next_token
 * moves a cursor over the words, so answers have to be asked for in the order they are written.
 * choose_file cuts the line by position instead and may hold back a base address, which the next
 * hex_value call returns.
 */
#include "base/kstring.h"
#include "programmer/common/answers.h"

namespace varnok::programmer {

namespace {
bool separator(char c) { return c == ' ' || c == '\t'; }

// The "$" in front makes the number read as hexadecimal, so "1F" gives 31.
std::optional<std::uint32_t> hex_token(std::string_view token) {
    std::uint32_t value = 0;
    if (token.empty() || !text_to_long("$" + std::string(token), value)) return std::nullopt;
    return value;
}
} // namespace

void LineAnswers::set_line(std::string line, std::size_t cursor) {
    line_ = std::move(line);
    cursor_ = std::min(cursor, line_.size());
    // Drops a base left unused by the previous line, which would otherwise answer this line's
    // first hex_value.
    pending_base_.reset();
}

std::string LineAnswers::next_token() {
    while (cursor_ < line_.size() && separator(line_[cursor_])) ++cursor_;
    const std::size_t start = cursor_;
    while (cursor_ < line_.size() && !separator(line_[cursor_])) ++cursor_;
    return line_.substr(start, cursor_ - start);
}

std::optional<std::uint32_t> LineAnswers::hex_value(std::string_view, std::size_t, std::string_view) {
    // Handed out once, without moving the cursor.
    if (pending_base_) {
        const std::uint32_t base = *pending_base_;
        pending_base_.reset();
        return base;
    }
    const auto value = hex_token(next_token());
    if (!value) policy_.fail(exit_code::bad_hex_parameter, {"Error converting hexadecimal command number."});
    return value;
}

std::optional<std::uint32_t> LineAnswers::decimal_value(std::string_view, std::size_t, std::string_view) {
    const std::string token = next_token();
    std::int32_t value = 0;
    if (token.empty() || !text_to_long(token, value) || value <= 0)
        policy_.fail(exit_code::bad_delay, {"Error specifying decimal delay in milliseconds."});
    return static_cast<std::uint32_t>(value);
}

std::optional<std::string> LineAnswers::text(std::string_view, std::string_view, std::size_t, std::string_view) {
    std::string token = next_token();
    if (token.empty()) return std::string(".");
    return token;
}

std::optional<std::string> LineAnswers::choose_file(FileKind kind, std::string_view, std::string_view,
                                                    const std::string&) {
    if (kind != FileKind::algorithm) {
        // The path may contain blanks, so it takes the whole rest of the line and leaves no words
        // for later questions.
        cursor_ = line_.size();
        return line_.size() > 3 ? trim_blanks(std::string_view(line_).substr(3)) : std::string();
    }
    std::string path = line_.size() > 2 ? trim_blanks(std::string_view(line_).substr(2)) : std::string();
    // Whatever follows the command word is the path; a hexadecimal last word is the base.
    cursor_ = std::min<std::size_t>(2, line_.size());
    // "CM a b 1000" gives the path "a b" and the base 0x1000. A single word stays a path even if
    // it reads as hexadecimal, as no blank precedes it.
    const std::size_t blank = path.find_last_of(" \t");
    if (blank != std::string::npos) {
        if (const auto base = hex_token(std::string_view(path).substr(blank + 1))) {
            pending_base_ = base;
            path = trim_blanks(std::string_view(path).substr(0, blank));
        }
    }
    return path;
}

} // namespace varnok::programmer
