/*
 * Edits target memory one byte, word or longword at a time, and echoes each entry as command text
 * that is also recorded for macros. show() turns the cache off and reads the present value; the
 * stepping methods and ok() go through write_value(), which writes, echoes and tells after_write.
 * previous_address_ and previous_size_ remember where the echoed command stands, so a jump or a
 * new size starts another one. close() echoes the final "." and hide() restores the cache, in that
 * order.
 */
#include "windows/modify_memory_model.h"

#include "base/kstring.h"
#include "session/command/command_loop.h"

namespace varnok::ui {

namespace {
constexpr char kCommandColor = '\x01';
constexpr std::string_view kAlignedMessage = "Memory Edit Window : Word/Longword access forced to even address.";

std::string size_command(int bytes) { return bytes == 1 ? "MM" : (bytes == 2 ? "MM.W" : "MM.L"); }
}  // namespace

ModifyMemoryModel::ModifyMemoryModel(MemoryWindowTarget target, CommandLoop& loop, ModifyMemoryOptions options)
    : target_(std::move(target)), loop_(loop), options_(options), digits_(address_digits_for(target_.memory_end)) {}

std::string ModifyMemoryModel::address_text() const { return address_hex(address, digits_); }

// Rounds down: 0x1003 becomes 0x1002 for a word, and 0x1006 becomes 0x1004 for a longword. The
// message appears just when the address really changes.
std::uint32_t ModifyMemoryModel::aligned(std::uint32_t a) const {
    if (!options_.align_word_access || size_ == 1) return a;
    const std::uint32_t mask = size_ == 2 ? ~1u : ~3u;
    if ((a & mask) != a) loop_.status().write_status_line(kAlignedMessage);
    return a & mask;
}

// A byte result above 0xFF marks an unreadable address, shown as X digits. Byte addresses wrap at
// memory_end.
std::string ModifyMemoryModel::read_value(std::uint32_t at, int bytes) {
    TargetMemoryAccess& m = *target_.memory;
    at &= target_.memory_end;
    if (bytes == 1) return byte_hex_or_unknown(m.read_memory_byte(at));
    if (bytes == 2) {
        // A word is readable when both its bytes are; the word read itself carries no error.
        const std::uint16_t high = m.read_memory_byte(at), low = m.read_memory_byte((at + 1) & target_.memory_end);
        if (high > 0xFF || low > 0xFF) return "XXXX";
        return word_to_hex(m.read_memory_word(at));
    }
    for (std::uint32_t i = 0; i < 4; ++i)
        if (m.read_memory_byte((at + i) & target_.memory_end) > 0xFF) return "XXXXXXXX";
    return long_to_hex(m.read_memory_long(at));
}

void ModifyMemoryModel::show_present_value() {
    present_ = read_value(address, size_);
    new_value = present_;
}

void ModifyMemoryModel::show() {
    // The setting must be saved before the cache is turned off, since write_value() and hide() put
    // it back. Call hide() before showing again, or the disabled state is what gets saved.
    saved_cache_ = target_.memory->cache_enabled();
    target_.memory->set_cache_enabled(false);
    shown_ = true;
    cancelled_ = false;
    address = aligned(address);
    previous_address_ = address;
    previous_size_ = size_;
    navigation_ = ' ';
    show_present_value();
}

void ModifyMemoryModel::hide() {
    // A second hide() must not restore an old setting over one made since.
    if (!shown_) return;
    shown_ = false;
    target_.memory->set_cache_enabled(saved_cache_);
    target_.memory->invalidate_cache();
}

void ModifyMemoryModel::set_size(int bytes) {
    if (bytes != 1 && bytes != 2 && bytes != 4) return;
    size_ = bytes;
    // Before show() the size is just stored, as show() does the aligning and reading itself.
    if (!shown_) return;
    address = aligned(address);
    show_present_value();
}

// Text that does not convert or lies out of range leaves the address alone. The sum is 64 bits
// wide because 0xFFFFFFFF plus a word's second byte would wrap to 0 in 32 bits and pass the check.
void ModifyMemoryModel::address_edited(std::string_view text) {
    std::uint32_t a = 0;
    const std::string trimmed = trim_blanks(text);
    if (!trimmed.empty() && text_to_long("$" + trimmed, a) && a >= target_.memory_start &&
        std::uint64_t{a} + static_cast<std::uint64_t>(size_) - 1 <= target_.memory_end) {
        address = aligned(a);
    }
    show_present_value();
}

void ModifyMemoryModel::echo_line(std::uint32_t at, int bytes, std::string_view text) {
    StatusOutput& status = loop_.status();
    status.write_status_text(">" + address_hex(at, digits_) + "=" + read_value(at, bytes) + ">");
    status.write_status_line(std::string(1, kCommandColor) + std::string(text));
    loop_.record_macro_line(text);
}

// Returns true when the value was written or left unedited, and false for "." or refused input. A
// "." ends the edit without an echo here.
bool ModifyMemoryModel::write_value() {
    const std::string text = trim_blanks(new_value);
    if (text == ".") {
        cancelled_ = true;
        return false;
    }
    // The address or size was changed by hand, so the running command is ended with "." and a new
    // one such as MM.W is echoed, keeping the recorded macro in step with the edit.
    if (address != previous_address_ || size_ != previous_size_) {
        echo_line(previous_address_, previous_size_, ".");
        loop_.status().write_status_text(">");
        const std::string command = size_command(size_) + " " + address_text();
        loop_.status().write_status_line(std::string(1, kCommandColor) + command);
        loop_.record_macro_line(command);
        previous_address_ = address;
        previous_size_ = size_;
    }
    // Read before the write, so that the echo shows the old value.
    const std::string present = ">" + address_text() + "=" + read_value(address, size_) + ">";
    // The edit starts out holding the value read: stepping over a value nobody typed leaves
    // it alone, so walking through peripheral registers does not write back what reading
    // them showed (which would clear status flags or send data).
    bool written = text == present_;
    if (!written) {
        std::uint32_t value = 0;
        const bool converts = !text.empty() && text.size() <= static_cast<std::size_t>(max_length()) &&
                              text_to_long("$" + text, value);
        TargetMemoryAccess& m = *target_.memory;
        if (converts && size_ == 1 && value <= 0xFF) {
            m.write_memory_byte(address, static_cast<std::uint8_t>(value));
            written = true;
        } else if (converts && size_ == 2 && value <= 0xFFFF) {
            m.write_memory_word(address, static_cast<std::uint16_t>(value));
            written = true;
        } else if (converts && size_ == 4) {
            m.write_memory_long(address, value);
            written = true;
        }
    }
    StatusOutput& status = loop_.status();
    status.write_status_text(present);
    // The suffix records the direction: 12 followed by a blank goes forward, 12^ goes back and 12=
    // stays.
    const std::string echoed = text + navigation_;
    status.write_status_line(std::string(1, kCommandColor) + echoed);
    loop_.record_macro_line(echoed);
    if (!written) status.report_error(ErrorMessage::unknown_input);
    navigation_ = ' ';
    // Listeners refresh with the normal cache setting but with its old contents dropped. The cache
    // goes off again afterwards because the edit is still open.
    target_.memory->set_cache_enabled(saved_cache_);
    target_.memory->invalidate_cache();
    // The range spans four bytes whatever the size, enough for the widest write.
    if (after_write) after_write(address, (address + 3) & target_.memory_end);
    target_.memory->set_cache_enabled(false);
    return written;
}

void ModifyMemoryModel::navigate(int direction) {
    const auto step = static_cast<std::uint32_t>(size_);
    if (write_value()) {
        address = (direction > 0 ? address + step : address - step) & target_.memory_end;
        // Moving both addresses together keeps a plain step from looking like a jump, which would
        // echo a new command. A refused value leaves the address where it is.
        previous_address_ = address;
    }
    if (!cancelled_) show_present_value();
}

void ModifyMemoryModel::step_forward() {
    const std::uint64_t step = static_cast<std::uint64_t>(size_);
    // The whole next item must fit. With memory_end 0xFFFF and words, 0xFFFC may step since 0xFFFC
    // + 4 - 1 is 0xFFFF, but 0xFFFE stays.
    if (std::uint64_t{address} + 2 * step - 1 > target_.memory_end) return stay();
    navigation_ = ' ';
    navigate(+1);
}

void ModifyMemoryModel::step_back() {
    const std::int64_t step = size_;
    // Signed arithmetic lets address 0 less 1 give -1, which fails the check instead of wrapping.
    if (std::int64_t{address} - step < std::int64_t{target_.memory_start}) return stay();
    navigation_ = '^';
    navigate(-1);
}

void ModifyMemoryModel::stay() {
    navigation_ = '=';
    write_value();
    if (!cancelled_) show_present_value();
}

bool ModifyMemoryModel::ok() {
    navigation_ = ' ';
    write_value();
    // The result does not depend on whether the value was accepted.
    return true;
}

void ModifyMemoryModel::close() {
    // Uses the previous address and size, because those belong to the command last echoed.
    echo_line(previous_address_, previous_size_, ".");
}

}  // namespace varnok::ui
