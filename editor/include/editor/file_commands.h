#pragma once
// What the File menu's dialogs do to the names they return: a name typed without an extension
// takes the extension of the filter's first pattern.
#include <string>
#include <string_view>

namespace varnok::editor {

inline constexpr std::string_view kOpenFileTitle = "Open File";
inline constexpr std::string_view kNoEntries = "<No entries>";

// The extension of filter entry `index` (from 0) of a filter text ("Assembly files
// (*.asm)|*.asm|..."): the pattern's text after its first "." up to the first of blank, "*",
// ",", ":", ";", "?", "\" or "|". Empty when there is no such entry or no ".".
std::string filter_extension(std::string_view filter, std::size_t index);

// A chosen name completed: without an extension it takes that of the filter's first pattern.
std::string complete_file_name(std::string_view name, std::string_view filter);

// Questions and messages of the File menu.
std::string create_file_question(std::string_view name);
std::string read_only_save_message(std::string_view name);
std::string save_changes_question(std::string_view caption);
std::string save_as_title(std::string_view name);

}  // namespace varnok::editor
