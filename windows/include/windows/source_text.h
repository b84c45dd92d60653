#pragma once
// A source file's text as the code windows show it: lines end at CR, LF or CR LF, the
// characters after the last line end make the last line, tabs expand to stops of 8.
#include <string>
#include <string_view>
#include <vector>

namespace varnok::ui {

std::vector<std::string> split_source_lines(std::string_view text);
std::string expand_tabs(std::string_view line, std::size_t stop = 8);

} // namespace varnok::ui
