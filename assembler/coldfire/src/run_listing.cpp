// The listing, its symbol table, and the MAP entries of pass 2.
#include <algorithm>

#include "base/kstring.h"
#include "run.h"

namespace varnok::asmcf {

// The number goes after the page text and the cut takes from the right, so a narrow page loses the
// number's digits first.
std::string Run::page_line(int page, std::size_t width) const {
    return (page_text_ + std::to_string(page)).substr(0, width);
}

void Run::write_listing_line(std::string_view line) {
    if (out_.listing_line(line)) return;
    // The listing could not be written: it is left out, and the run ends with the error.
    out_.drop_listing();
    // list_line() and list_symbol_table() test this flag between rows, so a failed write ends
    // their loops early.
    listing_on_ = false;
    set_error(kErrListingOrMapWrite);
}

// Every row starts with 18 columns of address and bytes, an address with "macro", or blanks. Two
// blanks, the number padded to 4 and two more blanks follow, so the source text begins at column
// 26, the value handed to the pager.
void Run::list_line() {
    if (!listing_on_) return;
    if (line_.from_macro && !opt_.macro_lines) return;
    if (line_.from_include && !opt_.include_lines) return;
    std::string& out = list_buffer_;
    out.clear();
    const std::string number = pad_left(std::to_string(listing_number_), 4);
    if (table_line_ && !line_skipped_) {
        out += ' ';
        out += long_to_hex(static_cast<std::uint32_t>(line_address_));
        out += ' ';
        for (std::size_t i = 0; i < 4; ++i) out += i < byte_count_ ? byte_to_hex(bytes_[i]) : "  ";
    } else if (macro_call_line_) {
        out += ' ';
        out += long_to_hex(static_cast<std::uint32_t>(line_address_));
        out += " macro   ";
    } else {
        out.assign(18, ' ');
    }
    out += "  ";
    out += number;
    out += "  ";
    out += line_.text;
    // Lines with a "." in these columns stay out of the listing (and use no number).
    if ((out.size() > 22 && out[22] == '.') || (out.size() > 27 && out[27] == '.')) return;
    pager_.text(out, 26);
    ++listing_number_;
    // Bytes after the fourth go on unnumbered rows of up to four, indented 10 columns to stand
    // under the first byte. A line of 10 bytes shows 4, then 4, then 2.
    for (std::size_t i = 4; i < byte_count_ && listing_on_; i += 4) {
        std::string more(10, ' ');
        for (std::size_t k = i; k < byte_count_ && k < i + 4; ++k) more += byte_to_hex(bytes_[k]);
        more += ' ';
        pager_.text(more, 26);
    }
}

void Run::list_symbol_table() {
    std::vector<std::pair<std::string_view, std::int32_t>> sorted;
    sorted.reserve(symbols_.size());
    // The views point into the keys of `symbols_`, so the map must stay unchanged until the table
    // is out.
    for (const auto& [name, sym] : symbols_) sorted.emplace_back(name, sym.value);
    std::sort(sorted.begin(), sorted.end());
    pager_.text("", 26);
    pager_.text(" Symbol Table ", 26);
    pager_.text("", 26);
    for (const auto& [name, value] : sorted) {
        if (!listing_on_) break;
        pager_.text(pad_right(name, 16) + " " + long_to_hex(static_cast<std::uint32_t>(value)), 26);
    }
}

void Run::write_map_entry() {
    debuginfo::MapFileWriter* map = out_.map();
    if (!map || line_skipped_ || in_macro_definition_ || p_.comment) return;
    if (line_.from_macro && !opt_.macro_lines) return;
    const bool coded = p_.row && p_.row->handler < kClassMapBound;
    if (!p_.has_label && !coded) return;
    std::uint32_t address = static_cast<std::uint32_t>(line_address_);
    // The address of an EQU line is only where the line stands; the label's own value is in the
    // symbol table.
    if (p_.has_label && (!p_.row || p_.row->handler == kEqu)) {
        auto it = symbols_.find(p_.label);
        if (it != symbols_.end()) address = static_cast<std::uint32_t>(it->second.value);
    }
    std::uint8_t file = 0;
    std::uint16_t line = 0;
    if (p_.row) {
        file = src_.location_file_number();
        line = static_cast<std::uint16_t>(src_.location_line());
    }
    if (map->write_entry(address, file, line, p_.has_label ? p_.label : std::string()) != debuginfo::MapWriteError::none)
        set_error(kErrListingOrMapWrite);
}

}  // namespace varnok::asmcf
