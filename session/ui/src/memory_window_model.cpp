/*
 * Shows a range of target memory as rows of hex cells, with characters beside them on request. The
 * client size and font metrics give the rows and columns, base_ is the address of the first cell,
 * and top_ is the matching scroll position. Size changes only work out this layout; build_rows
 * reads the memory and stores the text that row_text and the snapshots return. Clicks go the other
 * way, from pixels to an address, for editing and hints.
 */
#include "session/ui/memory_window_model.h"

#include <algorithm>

#include "base/kstring.h"
#include "session/command/command_loop.h"

namespace varnok::ui {

// The last address decides the width for all rows: 0xFFFF needs 4 digits, 0x10000 already 5.
int address_digits_for(std::uint32_t mask) {
    if (mask <= 0xFFFF) return 4;
    if (mask <= 0xFFFFF) return 5;
    if (mask <= 0xFFFFFF) return 6;
    if (mask <= 0xFFFFFFF) return 7;
    return 8;
}

// Keeps the low digits, so 0x12345 with 4 digits gives 2345. long_to_hex has to return at least as
// many characters as are asked for.
std::string address_hex(std::uint32_t value, int digits) {
    const std::string hex = long_to_hex(value);
    return hex.substr(hex.size() - static_cast<std::size_t>(std::clamp(digits, 1, 8)));
}

std::vector<ColorRole> memory_window_color_roles(int window) {
    return {{"Memory Window " + std::to_string(window) + " - Text Color", kSystemWindowText, kSystemWindow,
             static_cast<std::uint16_t>(window * 10), ColorKind::both}};
}

MemoryWindowModel::MemoryWindowModel(int number, MemoryWindowTarget target, WindowActions& actions,
                                     WindowMetrics metrics)
    : number_(number),
      target_(std::move(target)),
      actions_(actions),
      metrics_(metrics),
      digits_(address_digits_for(target_.memory_end)),
      base_(target_.memory_start) {}

// Matches make_row: a blank, the address, two blanks and three characters a cell. The character
// part adds one a cell and a blank on each side, so 4 digits and 16 columns take 55 or 73
// characters.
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

void MemoryWindowModel::resized() {
    const int w = std::max(1, metrics_.char_width);
    rows_ = std::max(1, (height_ - 2) / std::max(1, metrics_.row_height));
    // With 4 digits, 8 pixel characters and a width of 640, this gives (640 - 72) / 32 = 17
    // columns, and 24 without the character part. The clamp below keeps later divisions by
    // columns_ from dividing by zero.
    if (show_ascii_) columns_ = (width_ - (digits_ + 5) * w) / (4 * w);
    else columns_ = (width_ - (digits_ + 3) * w) / (3 * w);
    columns_ = std::clamp(columns_, 1, 255);
    // Counted in 64 bits, because a range from 0 to 0xFFFFFFFF holds one byte more than 32 bits
    // can. A rest adds a row: 65536 bytes in 15 columns make 4369 full rows and one more.
    const std::uint64_t length = std::uint64_t{target_.memory_end} - target_.memory_start + 1;
    items_ = static_cast<std::int64_t>(length / static_cast<std::uint64_t>(columns_) +
                                       (length % static_cast<std::uint64_t>(columns_) ? 1 : 0));
    // A larger window may reach past the end of memory, so the base moves back until the last cell
    // is the last byte: with the end at 0xFFFF and a span of 160, to 0xFF60. A range shorter than
    // the window starts at memory_start.
    if (std::uint64_t{base_} + span() - 1 > target_.memory_end) {
        const std::int64_t last = std::int64_t{target_.memory_end} - static_cast<std::int64_t>(span()) + 1;
        base_ = last < std::int64_t{target_.memory_start} ? target_.memory_start : static_cast<std::uint32_t>(last);
    }
    top_ = static_cast<std::int64_t>((base_ - target_.memory_start) / static_cast<std::uint32_t>(columns_));
    changed();
}

// An address too near the end is moved back to fill the window, without a message. The address
// must not be below memory_start, as the subtraction for top_ is unsigned; goto_address and
// set_base_from_input check this first.
void MemoryWindowModel::set_base_address(std::uint32_t address) {
    const std::int64_t last = std::int64_t{target_.memory_end} - static_cast<std::int64_t>(span()) + 1;
    if (std::int64_t{address} > last)
        base_ = last < std::int64_t{target_.memory_start} ? target_.memory_start : static_cast<std::uint32_t>(last);
    else base_ = address;
    top_ = static_cast<std::int64_t>((base_ - target_.memory_start) / static_cast<std::uint32_t>(columns_));
    build_rows();
    changed();
}

bool MemoryWindowModel::goto_address(std::uint32_t address) {
    if (address < target_.memory_start || address > target_.memory_end) {
        actions_.status_line("Memory Window : Parameter out of range");
        return false;
    }
    set_base_address(address);
    return true;
}

void MemoryWindowModel::set_base_from_input(
    const std::function<std::optional<std::int64_t>(std::string_view)>& evaluate) {
    const auto text = actions_.input_box("Window Base Address", "New Address");
    if (!text) return;
    const auto value = evaluate(trim_blanks(*text));
    if (!value) {
        actions_.status_line("Memory Window : Invalid parameter");
        return;
    }
    // Compared in 64 bits before the cast, so a negative or oversized result is refused instead of
    // wrapping to some valid address.
    if (*value < std::int64_t{target_.memory_start} || *value > std::int64_t{target_.memory_end}) {
        actions_.status_line("Memory Window : Parameter out of range");
        return;
    }
    set_base_address(static_cast<std::uint32_t>(*value));
}

void MemoryWindowModel::scroll_to(std::int64_t top) {
    const std::int64_t max_top = std::max<std::int64_t>(0, items_ - rows_);
    top = std::clamp<std::int64_t>(top, 0, max_top);
    if (top == 0) {
        base_ = target_.memory_start;
    } else if (top < items_ - rows_) {
        // Moves by whole rows from the present base, which keeps a base that is not on a row
        // boundary: from 0x1005 with 16 columns, one row down is 0x1015. Only the two ends of the
        // scroll range snap to the limits of memory.
        const std::int64_t moved = std::int64_t{base_} + (top - top_) * columns_;
        base_ = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(moved, target_.memory_start, target_.memory_end));
    } else {
        const std::int64_t last = std::int64_t{target_.memory_end} - static_cast<std::int64_t>(span()) + 1;
        base_ = last < std::int64_t{target_.memory_start} ? target_.memory_start : static_cast<std::uint32_t>(last);
    }
    top_ = top;
    build_rows();
    changed();
}

void MemoryWindowModel::set_show_ascii(bool on) {
    show_ascii_ = on;
    // The character part changes the column count, so the layout has to be worked out before the
    // rows are built.
    resized();
    build_rows();
    actions_.status_line("Settings have changed. Use the SAVEDESK command to save change.");
}

std::string MemoryWindowModel::make_row(int r) {
    const SessionState& state = *target_.state;
    // While the target runs or the session is quiet no memory is read. The cells show dashes, and
    // their zeros come out as dots in the character part.
    const bool blank = state.target_running || state.quiet;
    const std::uint64_t first = std::uint64_t{base_} + static_cast<std::uint64_t>(r) * columns_;
    std::string text;
    // Rebuilt after every STEP: one allocation for the row.
    text.reserve(static_cast<std::size_t>(digits_) + 5 + static_cast<std::size_t>(columns_) * 4 + 2);
    text += ' ';
    text += address_hex(static_cast<std::uint32_t>(first), digits_);
    text += "  ";
    std::vector<std::uint16_t> cells(static_cast<std::size_t>(columns_), 0);
    for (int j = 0; j < columns_; ++j) {
        const std::uint64_t a = first + static_cast<std::uint64_t>(j);
        const bool inside = a >= target_.memory_start && a <= target_.memory_end;
        if (!inside) {
            // Marks a cell outside the memory range, which is left blank in both parts so that the
            // columns stay aligned.
            cells[static_cast<std::size_t>(j)] = 0xFFFF;
            text += "   ";
        } else if (blank) {
            text += "-- ";
        } else {
            const std::uint16_t v = target_.memory->read_memory_byte(static_cast<std::uint32_t>(a));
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
            if (v == 0xFFFF) text += ' ';
            else if (v >= 0x20 && v <= 0x7F) text += static_cast<char>(v);
            else text += '.';
        }
        text += ' ';
    }
    return text;
}

void MemoryWindowModel::build_rows() {
    TargetMemoryAccess& memory = *target_.memory;
    const bool was_enabled = memory.cache_enabled();
    // With caching off, old bytes are dropped even for a hidden window. If a caller has already
    // turned the cache on, its contents are kept and shared.
    if (!was_enabled) memory.invalidate_cache();
    if (!visible_) return;
    memory.set_cache_enabled(true);
    if (target_.whole_block) target_.whole_block(true);
    // Undoes the settings on every way out, an exception included. The cache is emptied before it
    // is turned off again, so that bytes read for this pass do not linger in it.
    struct Restore {
        MemoryWindowTarget& target;
        bool was_enabled;
        ~Restore() {
            if (target.whole_block) target.whole_block(false);
            if (!was_enabled) target.memory->invalidate_cache();
            target.memory->set_cache_enabled(was_enabled);
        }
    } restore{target_, was_enabled};
    rows_text_.clear();
    for (int r = 0; r < rows_; ++r) {
        if (std::uint64_t{base_} + static_cast<std::uint64_t>(r) * columns_ > target_.memory_end) break;
        rows_text_.push_back(make_row(r));
    }
    changed();
}

std::string MemoryWindowModel::row_text(int r) const {
    // Fewer rows than rows_ exist near the end of memory. Asking past them gives an empty line, so
    // a snapshot has fit_rows lines after its two header lines.
    if (r < 0 || r >= static_cast<int>(rows_text_.size())) return {};
    return rows_text_[static_cast<std::size_t>(r)];
}

// The row is counted from the base, not from memory_start: with base 0x100 and 16 columns, 0x125
// is in row 2.
std::optional<int> MemoryWindowModel::row_of(std::uint32_t address) const {
    if (address < base_ || std::uint64_t{address} > std::uint64_t{base_} + span() - 1) return std::nullopt;
    return static_cast<int>((address - base_) / static_cast<std::uint32_t>(columns_));
}

std::vector<std::string> MemoryWindowModel::snapshot_lines(int fit_rows) const {
    std::vector<std::string> lines = {std::string(78, '*'), caption() + " - SNAPSHOT"};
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
    // A hex cell is three characters wide. With 4 digits, 8 pixel characters, 16 columns and rows
    // of 16 pixels, a click at x 110, y 20 is row 1, cell (110 - 56) / 24 = 2, so base + 18.
    if (x < (d + 3 + 3 * c) * w) a = row_start + static_cast<std::uint64_t>((x - (d + 3) * w) / (3 * w));
    else if (show_ascii_ && x < (d + 3 + 4 * c) * w) a = row_start + static_cast<std::uint64_t>((x - (d + 3 * c + 4) * w) / w);
    result.hit = true;
    result.address = static_cast<std::uint32_t>(a);
    return result;
}

std::optional<std::uint32_t> MemoryWindowModel::begin_modify(int x, int y, CommandLoop& loop) {
    if (target_.state->target_running) {
        actions_.report_error(ErrorMessage::invalid_while_running);
        return std::nullopt;
    }
    const Hit hit = address_of_click(x, y);
    // The last row may have blank cells past the end of memory, and a click on one of them must
    // not start an edit.
    if (!hit.hit || hit.address > target_.memory_end) return std::nullopt;
    const std::string command = "MM " + address_hex(hit.address, digits_);
    // The leading marker byte goes to the status line only; the macro gets the plain command, so
    // it can be played back.
    loop.status().write_status_line(std::string(1, '\x01') + command);
    loop.record_macro_line(command);
    return hit.address;
}

void MemoryWindowModel::end_modify(std::uint32_t address) {
    const bool shown = address >= base_ && std::uint64_t{address} <= std::uint64_t{base_} + span() - 1;
    // The base moves only when the edited address has left the window, so an edit within view does
    // not make the rows jump. An address outside the memory range leaves the base alone.
    if (!shown && address >= target_.memory_start && address <= target_.memory_end) {
        base_ = address;
        top_ = static_cast<std::int64_t>((base_ - target_.memory_start) / static_cast<std::uint32_t>(columns_));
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
    base_ = std::clamp(base, target_.memory_start, target_.memory_end);
    show_ascii_ = show_ascii;
    // Before the first set_client_size there is no width to lay out, and that call will use the
    // values stored here.
    if (width_ > 0) resized();
}

}  // namespace varnok::ui
