/*
 * Edits one byte or one big-endian word of the target at a time: shows what the cell holds, takes
 * typed text, writes it and steps to a neighbouring cell. The equals, back and forward buttons go
 * through apply and then show_value, which also decides whether the next apply may write. While
 * the dialog is shown the window memory's cache is off. A successful apply puts the saved setting
 * back just long enough to refresh the windows, and hide restores it for good.
 */
#include "programmer/common/modify_memory_model.h"

#include <algorithm>

#include "base/kstring.h"
#include "base/status_output.h"
#include "platform/text.h"

namespace varnok::programmer {

// ---- modify-memory dialog ----------------------------------------------------------------------

void ModifyMemoryModel::show(std::uint32_t address) {
    WindowMemory& memory = window_.memory();
    saved_cache_ = memory.cache_enabled();
    memory.set_cache_enabled(false);
    shown_ = true;
    address_ = address;
    last_written_ = address;
    last_action_ = ' ';
    show_value();
}

void ModifyMemoryModel::hide() {
    // A second hide must not put back the cache setting and drop cached bytes again.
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
    // The address is signed and 64 bits wide, so one below the offset comes out negative and reads
    // as outside instead of wrapping.
    auto byte = [&](std::int64_t a) -> std::uint16_t {
        if (a < 0 || a > std::int64_t{window_.wrap()}) return varnok::ui::kCellOutside;
        return memory.read_byte(static_cast<std::uint32_t>(a));
    };
    if (size_ == Size::byte) {
        present_ = byte_hex_or_unknown(byte(chip));
    } else {
        const std::uint16_t high = byte(chip), low = byte(chip + 1);
        // The byte at the lower address is the high one: $12 then $34 shows as 1234. One outside
        // byte makes the whole word UUUU, one unreadable byte XXXX.
        if (high == varnok::ui::kCellOutside || low == varnok::ui::kCellOutside) present_ = "UUUU";
        else if (high > 0xFF || low > 0xFF) present_ = "XXXX";
        else present_ = text::hex(static_cast<std::uint32_t>(high << 8 | low), 4);
    }
    editable_ = present_.find("UU") == std::string::npos;
}

ModifyMemoryModel::Apply ModifyMemoryModel::apply(std::string_view text) {
    const std::string typed = trim_blanks(text);
    if (typed == ".") return Apply::close;
    std::uint32_t value = 0;
    const bool parsed = !typed.empty() && text_to_long("$" + typed, value);
    const bool fits = parsed && value <= (size_ == Size::byte ? 0xFFu : 0xFFFFu);
    const std::int64_t chip = std::int64_t{address_} - window_.offset();
    // A word whose second byte lies past the wrap is caught by editable_, since show_value gave it
    // UUUU.
    if (!fits || !editable_ || chip < 0 || chip > std::int64_t{window_.wrap()}) {
        state_.report_error(ErrorMessage::unknown_input);
        return Apply::refused;
    }
    // The write goes where the cell's byte comes from, so what is shown is what changes.
    WindowMemory& memory = window_.memory();
    if (size_ == Size::byte) memory.write_byte(static_cast<std::uint32_t>(chip), static_cast<std::uint8_t>(value));
    else memory.write_word(static_cast<std::uint32_t>(chip), static_cast<std::uint16_t>(value));
    last_action_ = ' ';
    // The windows are refreshed under their own cache setting, with old bytes dropped first so
    // that they show the write.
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
    show_value();
    return r;
}

ModifyMemoryModel::Apply ModifyMemoryModel::back(std::string_view text) {
    // At the range start there is no cell before this one, so the button writes in place.
    if (std::int64_t{address_} - step() < std::int64_t{window_.range_start()}) return equals(text);
    last_action_ = '^';
    const Apply r = apply(text);
    if (r == Apply::written) {
        address_ = (address_ - step()) & window_.wrap();
        last_written_ = (last_written_ - step()) & window_.wrap();
    }
    show_value();
    return r;
}

// With a step of 2 and a range end of $FFFF, $FFFC may move on (its next word ends at $FFFF) but
// $FFFE may not.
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
    if (t.empty() || !text_to_long("$" + t, a)) return;
    // The whole cell has to fit in the range; otherwise the old address stays.
    if (a < window_.range_start() || std::uint64_t{a} + step() - 1 > window_.range_end()) return;
    address_ = a;
    show_value();
}

} // namespace varnok::programmer
