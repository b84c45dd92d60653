#pragma once
// Where a programming command gets what it asks for: addresses, values, file names and
// yes-or-no answers. The windowed build asks the user (input boxes, file choosers, message
// boxes); the script build reads them from the command's line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "programmer/common/failure_policy.h"

namespace varnok::programmer {

enum class FileKind : std::uint8_t { algorithm, object, serial };

class Answers {
public:
    virtual ~Answers() = default;
    // A hexadecimal value (asked again until it parses); nothing when cancelled.
    virtual std::optional<std::uint32_t> hex_value(std::string_view prompt, std::size_t max_chars,
                                                   std::string_view initial = {}) = 0;
    // A decimal value (asked again until it parses); nothing when cancelled.
    virtual std::optional<std::uint32_t> decimal_value(std::string_view prompt, std::size_t max_chars,
                                                       std::string_view initial = {}) = 0;
    // Free text from an input box; nothing when cancelled.
    virtual std::optional<std::string> text(std::string_view caption, std::string_view prompt, std::size_t max_chars,
                                            std::string_view initial = {}) = 0;
    // A file from the file chooser; nothing when cancelled.
    virtual std::optional<std::string> choose_file(FileKind kind, std::string_view title, std::string_view filter,
                                                   const std::string& directory) = 0;
    virtual bool yes_no(std::string_view question) = 0;
    virtual void error_box(std::string_view text) = 0;
};

// The answers of a script line ("PB 8000 12 34", "CM /algs/flash.s8p 1080"): parameters
// are read from the line, in order, as the command asks for them. Hexadecimal numbers are
// written without prefix; a parameter that does not convert ends the run through the
// failure policy. Questions answer themselves with yes (the engine decides where a script
// must fail instead of asking).
class LineAnswers final : public Answers {
public:
    explicit LineAnswers(FailurePolicy& policy) : policy_(policy) {}

    // A new command line; `cursor` is the 0-based position after the command word.
    void set_line(std::string line, std::size_t cursor);
    const std::string& line() const { return line_; }
    // Skips blanks and TABs, then takes characters up to the next blank, TAB or line end.
    std::string next_token();

    std::optional<std::uint32_t> hex_value(std::string_view prompt, std::size_t max_chars,
                                           std::string_view initial = {}) override;
    std::optional<std::uint32_t> decimal_value(std::string_view prompt, std::size_t max_chars,
                                               std::string_view initial = {}) override;
    // The next token; "." (the end of the input) once the line has no more.
    std::optional<std::string> text(std::string_view caption, std::string_view prompt, std::size_t max_chars,
                                    std::string_view initial = {}) override;
    // algorithm: the line from its third character, trimmed, with a hexadecimal last word
    // split off as the base (given to the next hex_value); object and serial: the line from
    // its fourth character, trimmed.
    std::optional<std::string> choose_file(FileKind kind, std::string_view title, std::string_view filter,
                                           const std::string& directory) override;
    bool yes_no(std::string_view) override { return true; }
    void error_box(std::string_view) override {}

private:
    FailurePolicy& policy_;
    std::string line_;
    std::size_t cursor_ = 0;
    std::optional<std::uint32_t> pending_base_;
};

} // namespace varnok::programmer
