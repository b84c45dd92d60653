/*
 * Lays out a range of memory as rows of hex and optional ASCII text, and lets a dialog change one
 * byte or word of it. MemoryWindowModel keeps a page of rows_ by columns_ cells from base_ within
 * start_ to end_, and subtracts offset_ from a shown address to get the chip address it reads.
 * ModifyMemoryModel shares that memory, offset and range. It switches the memory cache off while
 * it is shown, so show has to run before apply, and hide puts the setting back.
 */
#include "programmer/common/memory_window_model.h"

#include <algorithm>

#include "base/kstring.h"
#include "base/status_output.h"
#include "platform/text.h"
#include "shell/parameters.h"

namespace varnok::programmer {

namespace {
// Lies above 0xFF, so it cannot be mistaken for a byte that was read.
constexpr std::uint16_t kOutside = 257;
} // namespace

MemoryWindowModel::MemoryWindowModel(WindowMemory& memory, std::uint32_t wrap)
    : memory_(memory), wrap_(wrap), digits_(SessionState::address_digits_for_mask(wrap)), end_(wrap) {}

// Counts characters and must agree with row_text: 4 digits and 16 columns give 55, or 73 with the
// ASCII part.
int MemoryWindowModel::row_width() const {
    return show_ascii_ ? digits_ + 4 * columns_ + 5 : digits_ + 3 * columns_ + 3;
}

std::uint64_t MemoryWindowModel::item_count() const {
    // Needs 64 bits, as the range 0 to FFFFFFFF holds one more byte than 32 bits can count. A last
    // partial row counts as a row: 257 bytes in 16 columns make 17.
    const std::uint64_t length = std::uint64_t{end_} - start_ + 1;
    const auto c = static_cast<std::uint64_t>(columns_);
    return length / c + (length % c ? 1 : 0);
}

void MemoryWindowModel::resize(int client_width, int client_height, int char_width, int row_height) {
    const int w = std::max(char_width, 1);
    rows_ = std::max(1, (client_height - 2) / std::max(row_height, 1));
    // With 4 digits, characters 8 wide and a client width of 600, this gives (600 - 56) / 24 = 22
    // columns, or (600 - 72) / 32 = 16 with ASCII. A window too narrow for one still gets one.
    columns_ = show_ascii_ ? (client_width - (digits_ + 5) * w) / (4 * w) : (client_width - (digits_ + 3) * w) / (3 * w);
    columns_ = std::max(columns_, 1);
    const std::int64_t page = std::int64_t{rows_} * columns_;
    // A larger page may now run past the end, so the base slides back until the page ends at end_,
    // but not below start_.
    if (std::int64_t{base_} + page - 1 > std::int64_t{end_}) {
        base_ = static_cast<std::uint32_t>(std::max<std::int64_t>(std::int64_t{end_} - page + 1, start_));
    }
    top_index_ = (std::int64_t{base_} - start_) / columns_;
}

bool MemoryWindowModel::set_range(std::uint32_t base, std::uint32_t start, std::uint32_t end, std::int64_t offset) {
    // A refused range leaves the old one in place. Equal ends are allowed and make a range of one
    // byte.
    if (end < start) return false;
    end_ = end;
    start_ = start;
    offset_ = offset;
    // Follows the new limits because it clamps against them.
    set_base_address(base);
    return true;
}

void MemoryWindowModel::set_base_address(std::uint32_t address) {
    // The highest base that still fills the page: with end 0xFF and 4 rows of 16 it is 0xC0, so
    // asking for 0xF0 shows 0xC0. It is signed because a range shorter than the page can make it
    // negative.
    const std::int64_t last = std::int64_t{end_} - std::int64_t{rows_} * columns_ + 1;
    if (std::int64_t{address} > last) base_ = static_cast<std::uint32_t>(last < std::int64_t{start_} ? start_ : last);
    else base_ = std::max(address, start_);
    top_index_ = (std::int64_t{base_} - start_) / columns_;
}

void MemoryWindowModel::scroll_to(std::int64_t new_top) {
    const std::int64_t page = std::int64_t{rows_} * columns_;
    if (new_top <= 0) {
        base_ = start_;
    } else if (new_top < static_cast<std::int64_t>(item_count()) - rows_) {
        // Moves relative to the old top, which keeps a base that is not on a row boundary: from
        // 0x1005 at top 0, scrolling to 2 with 16 columns gives 0x1025.
        base_ = static_cast<std::uint32_t>(std::int64_t{base_} + (new_top - top_index_) * columns_);
    } else {
        base_ = static_cast<std::uint32_t>(std::max<std::int64_t>(std::int64_t{end_} - page + 1, start_));
    }
    top_index_ = std::max<std::int64_t>(new_top, 0);
}

std::uint16_t MemoryWindowModel::cell(std::uint32_t address) {
    // With offset 0x8000, address 0x8010 reads chip byte 0x10, while 0x7FFF comes out as -1 and is
    // not read at all.
    const std::int64_t chip = std::int64_t{address} - offset_;
    if (chip < 0 || chip > std::int64_t{wrap_}) return kOutside;
    return memory_.read_byte(static_cast<std::uint32_t>(chip));
}

std::string MemoryWindowModel::row_text(int row) {
    const std::uint64_t first = std::uint64_t{base_} + std::uint64_t(row) * static_cast<std::uint64_t>(columns_);
    std::string text = " " + text::hex(static_cast<std::uint32_t>(first), digits_) + "  ";
    std::string ascii;
    for (int j = 0; j < columns_; ++j) {
        // Kept in 64 bits so that a row near FFFFFFFF runs past the end instead of wrapping round
        // to address 0.
        const std::uint64_t a = first + static_cast<std::uint64_t>(j);
        if (a < start_ || a > end_) {
            // Blanks as wide as a cell keep the ASCII part lined up in a partly filled row.
            text += "   ";
            ascii += ' ';
            continue;
        }
        const std::uint16_t value = cell(static_cast<std::uint32_t>(a));
        text += byte_hex_or_unknown(value) + " ";
        ascii += value >= 0x20 && value <= 0x7F ? static_cast<char>(value) : '.';
    }
    if (show_ascii_) text += " " + ascii + " ";
    return text;
}

const std::vector<std::string>& MemoryWindowModel::build_rows() {
    // The cache is switched on for this one pass if it was off. It is emptied before, so that no
    // old bytes are drawn, and after, so that none are left behind. A cache already on keeps its
    // contents.
    const bool was_enabled = memory_.cache_enabled();
    if (!was_enabled) memory_.invalidate();
    memory_.set_cache_enabled(true);
    rows_text_.clear();
    for (int r = 0; r < rows_; ++r) rows_text_.push_back(row_text(r));
    if (!was_enabled) memory_.invalidate();
    memory_.set_cache_enabled(was_enabled);
    // The reference is to a member that the next call refills.
    return rows_text_;
}

std::optional<std::uint32_t> MemoryWindowModel::hit(int x, int y, int char_width, int row_height) const {
    const int w = std::max(char_width, 1);
    const int row = y / std::max(row_height, 1);
    if (x <= (digits_ + 3) * w || y >= row_height * rows_ || y < 0) return std::nullopt;
    const std::uint32_t row_base = base_ + static_cast<std::uint32_t>(row * columns_);
    // The hex cells begin digits_ + 3 characters in and are three wide: with 4 digits and
    // characters 8 wide, x = 100 gives (100 - 56) / 24 = 1, the row's second byte.
    if (x < (digits_ + 3 + 3 * columns_) * w)
        return row_base + static_cast<std::uint32_t>((x - (digits_ + 3) * w) / (3 * w));
    if (show_ascii_ && x < (digits_ + 3 + 4 * columns_) * w)
        return row_base + static_cast<std::uint32_t>((x - (digits_ + 3 * columns_ + 4) * w) / w);
    return base_;
}

// Returns the error text, or nothing on success. An accepted address near the end may still land
// below the top row, since set_base_address keeps the page full.
std::optional<std::string> MemoryWindowModel::set_address_text(std::string_view text) {
    const auto value = parse_parameter_number(trim_blanks(text), 16);
    if (!value) return std::string("Memory Window : Invalid parameter");
    const auto address = static_cast<std::uint32_t>(*value);
    if (address < start_ || address > end_) return std::string("Memory Window : Parameter out of range");
    set_base_address(address);
    return std::nullopt;
}

// ---- modify-memory dialog ----------------------------------------------------------------------

void ModifyMemoryModel::show(std::uint32_t address) {
    WindowMemory& memory = window_.memory();
    // Saved before the cache goes off, because apply and hide put this setting back.
    saved_cache_ = memory.cache_enabled();
    memory.set_cache_enabled(false);
    shown_ = true;
    address_ = address;
    last_written_ = address;
    last_action_ = ' ';
    show_value();
}

void ModifyMemoryModel::hide() {
    // Without this test a second hide would restore an outdated cache setting.
    if (!shown_) return;
    shown_ = false;
    window_.memory().set_cache_enabled(saved_cache_);
    window_.memory().invalidate();
}

std::string ModifyMemoryModel::address_text() const { return text::hex(address_, window_.digits()); }

void ModifyMemoryModel::set_size(Size size) {
    size_ = size;
    show_value();
}

void ModifyMemoryModel::show_value() {
    WindowMemory& memory = window_.memory();
    // The cell at the dialog address shows the chip byte at address - offset.
    const std::int64_t chip = std::int64_t{address_} - window_.offset();
    auto byte = [&](std::int64_t a) -> std::uint16_t {
        if (a < 0 || a > std::int64_t{window_.wrap()}) return kOutside;
        return memory.read_byte(static_cast<std::uint32_t>(a));
    };
    if (size_ == Size::byte) {
        present_ = byte_hex_or_unknown(byte(chip));
    } else {
        // The byte at the lower address is the high half: 0x12 followed by 0x34 shows as "1234".
        const std::uint16_t high = byte(chip), low = byte(chip + 1);
        // Tested first, as kOutside would also pass the test for values above 0xFF.
        if (high == kOutside || low == kOutside) present_ = "UUUU";
        else if (high > 0xFF || low > 0xFF) present_ = "XXXX";
        else present_ = text::hex(static_cast<std::uint32_t>(high << 8 | low), 4);
    }
    // Only cells outside the chip are locked; a word showing "XXXX" can still be overwritten.
    editable_ = present_.find("UU") == std::string::npos;
}

ModifyMemoryModel::Apply ModifyMemoryModel::apply(std::string_view text) {
    const std::string typed = trim_blanks(text);
    if (typed == ".") return Apply::close;
    std::uint32_t value = 0;
    const bool parsed = !typed.empty() && text_to_long("$" + typed, value);
    // The limit follows the size: 1FF is accepted for a word but refused for a byte.
    const bool fits = parsed && value <= (size_ == Size::byte ? 0xFFu : 0xFFFFu);
    const std::int64_t chip = std::int64_t{address_} - window_.offset();
    // editable_ describes the address and size last shown, so whatever changes either has to call
    // show_value before the next apply.
    if (!fits || !editable_ || chip < 0 || chip > std::int64_t{window_.wrap()}) {
        state_.report_error(ErrorMessage::unknown_input);
        return Apply::refused;
    }
    // The write goes where the cell's byte comes from, so what is shown is what changes.
    WindowMemory& memory = window_.memory();
    if (size_ == Size::byte) memory.write_byte(static_cast<std::uint32_t>(chip), static_cast<std::uint8_t>(value));
    else memory.write_word(static_cast<std::uint32_t>(chip), static_cast<std::uint16_t>(value));
    last_action_ = ' ';
    // The window's own cache setting is in force while the refresh hook runs, with the cache
    // emptied so the old byte is not drawn again. Afterwards the dialog returns to uncached reads.
    memory.set_cache_enabled(saved_cache_);
    memory.invalidate();
    if (refresh_address) {
        refresh_address(address_);
        refresh_address(address_ + 3);
    }
    memory.set_cache_enabled(false);
    return Apply::written;
}

ModifyMemoryModel::Apply ModifyMemoryModel::equals(std::string_view text) {
    last_action_ = '=';
    const Apply r = apply(text);
    // Reads the cell again, so the dialog shows what the memory holds now rather than what was
    // typed.
    show_value();
    return r;
}

ModifyMemoryModel::Apply ModifyMemoryModel::back(std::string_view text) {
    // At the range start there is nowhere to go back to, so the value is written and the address
    // stays.
    if (std::int64_t{address_} - step() < std::int64_t{window_.range_start()}) return equals(text);
    last_action_ = '^';
    const Apply r = apply(text);
    // Moves only after a write; refused input leaves the address where it is for another try.
    if (r == Apply::written) {
        address_ = (address_ - step()) & window_.wrap();
        last_written_ = (last_written_ - step()) & window_.wrap();
    }
    show_value();
    return r;
}

ModifyMemoryModel::Apply ModifyMemoryModel::forward(std::string_view text) {
    // At the range end the step would leave the range: the button acts as "=".
    if (std::uint64_t{address_} + 2 * step() - 1 > std::uint64_t{window_.range_end()}) return equals(text);
    const Apply r = apply(text);
    if (r == Apply::written) {
        address_ = (address_ + step()) & window_.wrap();
        last_written_ = (last_written_ + step()) & window_.wrap();
    }
    show_value();
    return r;
}

void ModifyMemoryModel::address_typed(std::string_view text) {
    std::uint32_t a = 0;
    const std::string t = trim_blanks(text);
    // Unreadable or out-of-range text is ignored without an error, and the dialog keeps its last
    // good address.
    if (t.empty() || !text_to_long("$" + t, a)) return;
    if (a < window_.range_start() || std::uint64_t{a} + step() - 1 > window_.range_end()) return;
    address_ = a;
    show_value();
}

} // namespace varnok::programmer
