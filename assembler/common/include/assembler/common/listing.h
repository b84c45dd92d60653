#pragma once
// The paged listing both assemblers write: lines wrapped at the page width, a page
// header whenever a page is full or a new one was asked for.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace varnok::assembler {

// Wall-clock date and time for the listing title; tests inject a fixed one.
struct DateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
using DateTimeSource = std::function<DateTime()>;
DateTime local_date_time();  // the system's local time
std::string date_text(const DateTime& t);  // 2024-05-06
std::string time_text(const DateTime& t);  // 07:08:09

// Where listing lines go, one at a time.
class ListingSink {
public:
    virtual ~ListingSink() = default;
    virtual void write_listing_line(std::string_view line) = 0;
};

class ListingPager {
public:
    // `page_line` builds a page's first header line from its number and the page width.
    using PageLine = std::function<std::string(int page, std::size_t width)>;
    ListingPager(ListingSink& sink, PageLine page_line) : sink_(sink), page_line_(std::move(page_line)) {}

    // One text: tabs expanded to stops of 8, cut at the page width, the rest on further
    // lines that begin with `indent` blanks.
    void text(std::string_view text, std::size_t indent);
    // Starts a page: a form feed line (except on the first page), an empty line, the page
    // line, the header and subheader texts, an empty line.
    void page_header();
    void request_new_page() { new_page_ = true; }

    int page_length = 66;
    int page_width = 79;
    std::string header;     // HEADER text
    std::string subheader;  // SUBHEADER text

    // Lines written to the file so far, and the number of the first line of the last text.
    std::uint32_t lines_written() const { return lines_written_; }
    std::uint32_t last_text_line() const { return last_text_line_; }

private:
    void write(std::string_view line);
    void break_page_if_due();

    ListingSink& sink_;
    PageLine page_line_;
    int page_number_ = 1;
    int lines_on_page_ = 0;
    bool new_page_ = false;
    bool first_page_done_ = false;
    std::uint32_t lines_written_ = 0;
    std::uint32_t last_text_line_ = 0;
    std::string expanded_;
    std::string line_;
};

}  // namespace varnok::assembler
