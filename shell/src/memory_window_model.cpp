/*
 * Models a scrolling hex view of memory, from window size in pixels to finished text rows. Size
 * and range set the columns, rows and scroll position; navigation moves base_, then build_rows()
 * reads memory into rows_text_ and changed() is raised. Clicks are mapped back to addresses by the
 * character layout that make_row() writes, so row_chars(), resized(), make_row() and
 * address_of_click() have to change together. base_ is the first address shown and top_ the
 * matching scroll row.
 */
#include "shell/memory_window_model.h"

#include <algorithm>

#include "base/kstring.h"
#include "base/session_state.h"
#include "shell/parameters.h"

namespace varnok::ui {

int address_digits_for(std::uint32_t mask) { return SessionState::address_digits_for_mask(mask); }

// Takes the low digits: 0x1F2A0 with 4 digits gives F2A0, with digits held to 1 to 8. long_to_hex
// must return at least that many characters, or the subtraction wraps and substr throws.
std::string address_hex(std::uint32_t value, int digits) {
    const std::string hex = long_to_hex(value);
    return hex.substr(hex.size() - static_cast<std::size_t>(std::clamp(digits, 1, 8)));
}

MemoryWindowModel::MemoryWindowModel(WindowMemory& memory, std::uint32_t wrap, int number, WindowActions* actions,
                                     WindowMetrics metrics)
    : memory_(memory),
      wrap_(wrap),
      number_(number),
      actions_(actions),
      metrics_(metrics),
      digits_(address_digits_for(wrap)),
      end_(wrap) {}

// Counts a blank, the address and two blanks, then three characters per cell; ASCII adds one more
// per cell and a blank on both sides. 4 digits and 16 columns give 73, or 55 without ASCII.
int MemoryWindowModel::row_chars() const {
    return show_ascii_ ? digits_ + 4 * columns_ + 5 : digits_ + 3 * columns_ + 3;
}

void MemoryWindowModel::set_client_size(int width, int height) {
    const int w = std::max(1, metrics_.char_width);
    // The smallest window still shows one row of some cells.
    width_ = std::max(width, (digits_ + 16) * w);
    height_ = std::max(height, metrics_.row_height + 2);
    resized();
}

void MemoryWindowModel::resize(int width, int height, int char_width, int row_height) {
    metrics_.char_width = char_width;
    metrics_.row_height = row_height;
    set_client_size(width, height);
}

// The base that puts end_ in the last cell: with end FFFF and a span of 256 it is FF00. Signed
// 64-bit arithmetic lets a range shorter than the window go negative, and the answer is then
// start_.
std::uint32_t MemoryWindowModel::last_page() const {
    const std::int64_t last = std::int64_t{end_} - static_cast<std::int64_t>(span()) + 1;
    return last < std::int64_t{start_} ? start_ : static_cast<std::uint32_t>(last);
}

void MemoryWindowModel::resized() {
    const int w = std::max(1, metrics_.char_width);
    rows_ = std::max(1, (height_ - 2) / std::max(1, metrics_.row_height));
    // Rounds down to whole cells: 640 pixels, 8-pixel characters, 4 digits and ASCII give (640 -
    // 72) / 32 = 17 columns.
    if (show_ascii_) columns_ = (width_ - (digits_ + 5) * w) / (4 * w);
    else columns_ = (width_ - (digits_ + 3) * w) / (3 * w);
    columns_ = std::clamp(columns_, 1, 255);
    // The length is 64-bit because a full 32-bit range has 4294967296 addresses. A partly filled
    // row counts as one: 100 bytes in 16 columns make 7.
    const std::uint64_t length = std::uint64_t{end_} - start_ + 1;
    items_ = static_cast<std::int64_t>(length / static_cast<std::uint64_t>(columns_) +
                                       (length % static_cast<std::uint64_t>(columns_) ? 1 : 0));
    if (std::uint64_t{base_} + span() - 1 > end_) base_ = last_page();
    top_ = static_cast<std::int64_t>((base_ - start_) / static_cast<std::uint32_t>(columns_));
    changed();
}

bool MemoryWindowModel::set_range(std::uint32_t base, std::uint32_t start, std::uint32_t end, std::int64_t offset) {
    // A reversed range is refused before any field changes, so the old view stays whole.
    if (end < start) return false;
    start_ = start;
    end_ = end;
    offset_ = offset;
    const std::uint64_t length = std::uint64_t{end_} - start_ + 1;
    items_ = static_cast<std::int64_t>(length / static_cast<std::uint64_t>(columns_) +
                                       (length % static_cast<std::uint64_t>(columns_) ? 1 : 0));
    set_base_address(base);
    return true;
}

// Clamps instead of refusing, unlike goto_address(): an address past the last page shows the last
// page. changed() is raised here as well because build_rows() returns early for a hidden window.
void MemoryWindowModel::set_base_address(std::uint32_t address) {
    const std::uint32_t last = last_page();
    base_ = address > last ? last : std::max(address, start_);
    top_ = static_cast<std::int64_t>((base_ - start_) / static_cast<std::uint32_t>(columns_));
    build_rows();
    changed();
}

bool MemoryWindowModel::goto_address(std::uint32_t address) {
    if (address < start_ || address > end_) {
        status_line("Memory Window : Parameter out of range");
        return false;
    }
    set_base_address(address);
    return true;
}

// Returns the message for a refused text, or nullopt once the address is set. Without an evaluator
// the text is read as hexadecimal.
std::optional<std::string> MemoryWindowModel::set_address_text(std::string_view text, const Evaluator& evaluate) {
    const std::string typed = trim_blanks(text);
    const std::optional<std::int64_t> value = evaluate ? evaluate(typed) : [&]() -> std::optional<std::int64_t> {
        // The cast to uint32_t keeps the widening to 64 bits unsigned: FFFF0000 becomes 4294901760
        // and not a negative number that would fail the range check.
        if (auto number = parse_parameter_number(typed, 16)) return static_cast<std::uint32_t>(*number);
        return std::nullopt;
    }();
    if (!value) return std::string("Memory Window : Invalid parameter");
    if (*value < std::int64_t{start_} || *value > std::int64_t{end_})
        return std::string("Memory Window : Parameter out of range");
    set_base_address(static_cast<std::uint32_t>(*value));
    return std::nullopt;
}

void MemoryWindowModel::set_base_from_input(const Evaluator& evaluate) {
    const auto text = actions_ ? actions_->input_box("Window Base Address", "New Address") : std::nullopt;
    if (!text) return;
    if (const auto refused = set_address_text(*text, evaluate)) status_line(*refused);
}

void MemoryWindowModel::scroll_to(std::int64_t top) {
    const std::int64_t max_top = std::max<std::int64_t>(0, items_ - rows_);
    top = std::clamp<std::int64_t>(top, 0, max_top);
    // Tested first: when the whole range fits, max_top is 0 and the view belongs at start_.
    if (top == 0) {
        base_ = start_;
    } else if (top < items_ - rows_) {
        // Moves by whole rows from the present base, so an alignment chosen by address survives
        // scrolling: base 0x0105 with 16 columns, moved two rows down, becomes 0x0125. The two
        // ends instead snap to start_ and the last page.
        const std::int64_t moved = std::int64_t{base_} + (top - top_) * columns_;
        base_ = static_cast<std::uint32_t>(std::clamp<std::int64_t>(moved, start_, end_));
    } else {
        base_ = last_page();
    }
    top_ = top;
    build_rows();
    changed();
}

void MemoryWindowModel::set_show_ascii(bool on) {
    show_ascii_ = on;
    resized();
    build_rows();
    status_line("Settings have changed. Use the SAVEDESK command to save change.");
}

std::uint16_t MemoryWindowModel::cell(std::uint64_t address) {
    // With an offset of 0x1000, displayed address 0x1010 is read at 0x0010. Results below 0 or
    // above wrap_ are answered without a memory read.
    const std::int64_t read_at = static_cast<std::int64_t>(address) - offset_;
    if (read_at < 0 || read_at > std::int64_t{wrap_}) return kCellOutside;
    return memory_.read_byte(static_cast<std::uint32_t>(read_at));
}

std::string MemoryWindowModel::make_row(int r) {
    const bool blank = memory_.running() || memory_.quiet();
    const std::uint64_t first = std::uint64_t{base_} + static_cast<std::uint64_t>(r) * columns_;
    std::string text;
    // Rebuilt after every STEP: one allocation for the row.
    text.reserve(static_cast<std::size_t>(digits_) + 5 + static_cast<std::size_t>(columns_) * 4 + 2);
    text += ' ';
    text += address_hex(static_cast<std::uint32_t>(first), digits_);
    text += "  ";
    // Marks cells outside the range, which show as a blank in the ASCII part; unread ones keep 0
    // and show as a dot.
    constexpr std::uint16_t kNoCell = 0xFFFF;
    std::vector<std::uint16_t> cells(static_cast<std::size_t>(columns_), 0);
    for (int j = 0; j < columns_; ++j) {
        const std::uint64_t a = first + static_cast<std::uint64_t>(j);
        if (a < start_ || a > end_) {
            cells[static_cast<std::size_t>(j)] = kNoCell;
            text += "   ";
        } else if (blank) {
            text += "-- ";
        } else {
            const std::uint16_t v = cell(a);
            cells[static_cast<std::size_t>(j)] = v;
            if (v < 0x100) {
                static constexpr char kDigits[] = "0123456789ABCDEF";
                text += kDigits[v >> 4];
                text += kDigits[v & 0xF];
            } else {
                text += byte_hex_or_unknown(v);
            }
            text += ' ';
        }
    }
    if (show_ascii_) {
        text += ' ';
        for (std::uint16_t v : cells) {
            if (v == kNoCell) text += ' ';
            else if (v >= 0x20 && v <= 0x7F) text += static_cast<char>(v);
            else text += '.';
        }
        text += ' ';
    }
    return text;
}

const std::vector<std::string>& MemoryWindowModel::build_rows() {
    const bool was_enabled = memory_.cache_enabled();
    // Stale bytes go first, even for a hidden window; a cache the caller had enabled is left as it
    // is.
    if (!was_enabled) memory_.invalidate();
    if (!visible_) return rows_text_;
    memory_.set_cache_enabled(true);
    memory_.listing(true);
    // The destructor puts the listing flag and cache state back on the normal return and also if
    // make_row() throws. Bytes cached for this pass are dropped when the cache was off before.
    struct Restore {
        WindowMemory& memory;
        bool was_enabled;
        ~Restore() {
            memory.listing(false);
            if (!was_enabled) memory.invalidate();
            memory.set_cache_enabled(was_enabled);
        }
    } restore{memory_, was_enabled};
    rows_text_.clear();
    // Every visible row, those past the range end blank: a range smaller than the window
    // still fills it. A row past the 32-bit space would name no address.
    for (int r = 0; r < rows_; ++r) {
        if (std::uint64_t{base_} + static_cast<std::uint64_t>(r) * columns_ > 0xFFFFFFFFu) break;
        rows_text_.push_back(make_row(r));
    }
    changed();
    return rows_text_;
}

std::string MemoryWindowModel::row_text(int r) const {
    if (r < 0 || r >= static_cast<int>(rows_text_.size())) return {};
    return rows_text_[static_cast<std::size_t>(r)];
}

std::optional<int> MemoryWindowModel::row_of(std::uint32_t address) const {
    if (address < base_ || std::uint64_t{address} > std::uint64_t{base_} + span() - 1) return std::nullopt;
    return static_cast<int>((address - base_) / static_cast<std::uint32_t>(columns_));
}

std::vector<std::string> MemoryWindowModel::snapshot_lines(int fit_rows) const {
    std::vector<std::string> lines = {std::string(78, '*'), caption() + " - SNAPSHOT"};
    // Rows beyond those built come out as empty lines, since row_text() returns an empty string
    // for them.
    for (int r = 0; r < fit_rows; ++r) lines.push_back(row_text(r));
    return lines;
}

void MemoryWindowModel::snapshot(StatusOutput& status, int fit_rows) const {
    for (const auto& line : snapshot_lines(fit_rows)) status.write_log_banner(line);
}

MemoryWindowModel::Hit MemoryWindowModel::address_of_click(int x, int y) const {
    const int w = std::max(1, metrics_.char_width);
    const int h = std::max(1, metrics_.row_height);
    const int d = digits_;
    const int c = columns_;
    Hit result{false, base_};
    if (x <= (d + 3) * w || y >= h * rows_ || y < 0) return result;
    const std::uint64_t row_start = std::uint64_t{base_} + static_cast<std::uint64_t>(y / h) * c;
    std::uint64_t a = base_;
    // With 4 digits, 8-pixel characters and 16-pixel rows, x 110 and y 35 give cell (110 - 56) /
    // 24 = 2 of row 2, so base_ + 34 in 16 columns.
    if (x < (d + 3 + 3 * c) * w) a = row_start + static_cast<std::uint64_t>((x - (d + 3) * w) / (3 * w));
    else if (show_ascii_ && x < (d + 3 + 4 * c) * w) a = row_start + static_cast<std::uint64_t>((x - (d + 3 * c + 4) * w) / w);
    result.hit = true;
    result.address = static_cast<std::uint32_t>(a);
    return result;
}

std::optional<std::uint32_t> MemoryWindowModel::begin_modify(int x, int y,
                                                             const std::function<void(const std::string&)>& echo) {
    if (memory_.running()) {
        if (actions_) actions_->report_error(ErrorMessage::invalid_while_running);
        return std::nullopt;
    }
    const Hit hit = address_of_click(x, y);
    // Cells past end_ are drawn blank and cannot be picked for a change.
    if (!hit.hit || hit.address > end_) return std::nullopt;
    if (echo) echo("MM " + address_hex(hit.address, digits_));
    return hit.address;
}

void MemoryWindowModel::end_modify(std::uint32_t address) {
    const bool shown = address >= base_ && std::uint64_t{address} <= std::uint64_t{base_} + span() - 1;
    // An address already in view keeps the scroll position; one in range but out of view becomes
    // the first cell shown.
    if (!shown && address >= start_ && address <= end_) {
        base_ = address;
        top_ = static_cast<std::int64_t>((base_ - start_) / static_cast<std::uint32_t>(columns_));
    }
    build_rows();
    changed();
}

std::string MemoryWindowModel::hint_text(int x, int y,
                                         const std::function<std::string(std::uint32_t)>& label_of) const {
    const Hit hit = address_of_click(x, y);
    if (!hit.hit) return {};
    const std::string address = "Address=$" + address_hex(hit.address, digits_);
    const std::string label = label_of ? label_of(hit.address) : std::string();
    // map_address_to_label answers the address in hex when no label is known.
    std::uint32_t as_number = 0;
    if (label.empty() || text_to_long("$" + label, as_number)) return address;
    return address + "  Label='" + label + "'";
}

void MemoryWindowModel::load_settings(std::uint32_t base, bool show_ascii) {
    base_ = std::clamp(base, start_, end_);
    show_ascii_ = show_ascii;
    // Before a first size is set there is no geometry to recompute; set_client_size() does it
    // later.
    if (width_ > 0) resized();
}

}  // namespace varnok::ui
