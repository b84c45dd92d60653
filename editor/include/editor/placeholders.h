#pragma once
// "%FILE%" and its forms in the parameter templates of the tools the editor starts.
//
// A template is a command line as the user types it (split_command_line of platform reads
// it). A file value put in is quoted so that it reads back as one word whatever it holds
// (blanks, quotes, "$", non-ASCII letters), or as one part of the word the placeholder stands
// in: each substitution becomes exactly one argument of the started program.
#include <optional>
#include <string>
#include <string_view>

namespace varnok::editor {

enum class PlaceholderResult : int {
    none = 0,        // no placeholder in the text
    file = 1,        // "%FILE%" replaced
    extension = 2,   // "%FILE.%" or "%FILE.ext%" replaced
    illegal = 99,    // "%FILE" in another form; the text is left unchanged
};

// Replace every placeholder of `text` in one pass from left to right, finding "%FILE" in any
// letter case: "%FILE%" is the file value; "%FILE.%" the value without its extension;
// "%FILE.ext%" the value with its extension replaced by ext as written (added when it has
// none). A blank value removes the placeholder. With `add_quotes` every value put in is in
// double quotes, else only where it needs them. Values put in are never searched again.
// The result is that of the last placeholder replaced (illegal stops at once).
PlaceholderResult substitute_file_parameters(std::string& text, std::string_view file_value, bool add_quotes);

// A file name template (an error file name such as "%FILE.ERR%") with its placeholders
// replaced: the name itself, trimmed; nothing when a placeholder is illegal.
std::optional<std::string> substituted_file_name(std::string_view name_template, std::string_view file_value);

inline constexpr std::string_view kIllegalErrorFileName = "%FILE% option in error filename specified illegally.";

// True when the text holds "%FILE" in any letter case.
bool has_file_placeholder(std::string_view text);

// True when the text is blank or nothing but the placeholders the editor itself writes into
// its settings, each a word of its own: "%FILE%", "%FILE.%", "%FILE.ext%" (any letter case)
// and "%PRJFILE.ext%", with ext made of letters, digits and "_". Such options add nothing to a
// command line but the name of the file being edited.
bool only_own_placeholders(std::string_view text);

}  // namespace varnok::editor
