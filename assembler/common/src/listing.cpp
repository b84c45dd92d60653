/*
 * Lays out listing text in pages and hands each finished line to the sink. text() asks
 * break_page_if_due() before each line it writes, and that calls page_header() when the page is
 * full or new_page_ is set. Everything passes through write(), so lines_written_ also counts
 * headers and form feeds, while lines_on_page_ starts again with each page.
 */
#include "assembler/common/listing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace varnok::assembler {

DateTime local_date_time() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string date_text(const DateTime& t) {
    char s[32];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d", t.year, t.month, t.day);
    return s;
}

std::string time_text(const DateTime& t) {
    char s[32];
    std::snprintf(s, sizeof s, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return s;
}

void ListingPager::write(std::string_view line) {
    sink_.write_listing_line(line);
    ++lines_written_;
}

void ListingPager::page_header() {
    if (first_page_done_) write("\f");
    first_page_done_ = true;
    const std::size_t width = static_cast<std::size_t>(page_width);
    write("");
    write(page_line_(page_number_, width));
    write(std::string_view(header).substr(0, width));
    write(std::string_view(subheader).substr(0, width));
    write("");
    // The two blank lines, page line, header and subheader make five; the form feed is not
    // counted.
    lines_on_page_ = 5;
    ++page_number_;
    new_page_ = false;
}

void ListingPager::break_page_if_due() {
    // With a page_length of 60 the next header comes once 57 lines are on the page.
    if (lines_on_page_ >= page_length - 3 || new_page_) page_header();
}

void ListingPager::text(std::string_view text, std::size_t indent) {
    const std::size_t width = static_cast<std::size_t>(page_width);
    break_page_if_due();
    std::string_view rest = text;
    if (text.find('\t') != std::string_view::npos) {
        expanded_.clear();
        for (char c : text) {
            if (c == '\t') {
                // A tab adds at least one space: after 3 characters it adds 5, after 8 it adds 8.
                do expanded_ += ' ';
                while (expanded_.size() % 8 != 0);
            } else {
                expanded_ += c;
            }
        }
        rest = expanded_;
    }
    write(rest.substr(0, width));
    last_text_line_ = lines_written_;
    ++lines_on_page_;
    rest.remove_prefix(std::min(width, rest.size()));
    // Each continuation line carries at least one character, whatever the indent.
    const std::size_t room = width > indent ? width - indent : 1;
    while (!rest.empty()) {
        break_page_if_due();
        const std::size_t take = std::min(room, rest.size());
        // With width 80 and indent 24, continuation lines hold 24 blanks and up to 56 characters.
        line_.assign(std::min(indent, width > 0 ? width - 1 : 0), ' ');
        line_.append(rest.substr(0, take));
        write(line_);
        ++lines_on_page_;
        rest.remove_prefix(take);
    }
}

}  // namespace varnok::assembler
