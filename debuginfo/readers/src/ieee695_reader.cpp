// IEEE-695 reader: field encodings, module header, part pointers and the data part.
#include "debuginfo/readers/ieee695_reader.h"

#include "base/kstring.h"

namespace varnok::debuginfo {

namespace {
// The most bytes one repeat record may make the data part deliver.
constexpr std::uint64_t kMaxRepeatedBytes = 16u * 1024 * 1024;
}  // namespace

// The host is moved into the base class; this reader later uses it to report the execution start
// address.
Ieee695Reader::Ieee695Reader(ReaderHost host) : LoadFileReader(std::move(host)) {}

void Ieee695Reader::identify(ReaderState& state) { state.format_name = "IEEE695"; }

std::string Ieee695Reader::file_filter() const { return "IEEE-695 Object/Debug | *.695"; }

void Ieee695Reader::error_text(ReaderState& state) {
    switch (state.error_code) {
        case 1: state.error_text = "ERROR - Load file " + file_name_ + " does not exist."; break;
        case 2: state.error_text = "ERROR - Invalid string in 695 file."; break;
        case 3: state.error_text = "ERROR - Invalid count/number in 695 file."; break;
        case 4: state.error_text = "ERROR - Invalid 695 header, no Module Beginning."; break;
        case 5: state.error_text = "ERROR - Invalid 695 header, no Address Descriptor."; break;
        case 6: state.error_text = "ERROR - Invalid 695 header, missing File Part Pointer."; break;
        case 7: state.error_text = "ERROR - Invalid 695 header, null Expansion or Data File Part."; break;
        case 9: state.error_text = "ERROR - Not an ABSOLUTE 695 file, can not be loaded."; break;
        case 10: state.error_text = "ERROR - Invalid 695 file Section Address."; break;
        case 11: state.error_text = "ERROR - Invalid 695 file debug block."; break;
        case 12: state.error_text = "ERROR - Insufficient space to load 695 debug info."; break;
        case 13: state.error_text = "ERROR - Not enough memory to allocate data structures."; break;
        case 14: state.error_text = "ERROR - Number too larger in IEEE695 value."; break;
        case 15: state.error_text = "ERROR - 695 file " + file_name_ + " is cut short or points outside itself."; break;
        case 16: state.error_text = "ERROR - Invalid 695 file load or repeat record."; break;
        case 17: state.error_text = "ERROR - Invalid 695 file external part."; break;
        default: state.error_text = "ERROR - Unknown"; break;
    }
}

// A routine's failure replaces the field reader's code, except that a file cut short
// stays the reported cause.
bool Ieee695Reader::fail(std::uint8_t code) {
    if (error_ != ieee695_error::cut_short) error_ = code;
    return false;
}

// Moves a one-byte window over the file: cur_ is the byte at pos_ - 1 and pos_ is the index of the
// byte after it. At the end cur_ becomes 0, which would also read as the number 0 or an empty
// string, so eof_ has to be tested first.
void Ieee695Reader::next() {
    if (pos_ < bytes_.size()) {
        cur_ = bytes_[pos_++];
        eof_ = false;
    } else {
        cur_ = 0;
        eof_ = true;
    }
}

void Ieee695Reader::seek(std::uint32_t pos) {
    pos_ = pos;
    if (pos_ > bytes_.size()) pos_ = bytes_.size();
    next();
}

// 0x85 to 0x88 count as a start although get_number() refuses them, so skip_numbers() ends with an
// error there instead of stopping as if the list were over.
bool Ieee695Reader::is_number_start() const { return !eof_ && (cur_ <= 0x88 || cur_ == 0xBE); }

// Decodes the number at cur_ and leaves cur_ on the byte after it. A byte below 0x80 is the value
// itself; 0x80 to 0x84 give the count of big-endian bytes that follow, so 82 12 34 yields 0x1234
// and a lone 80 yields 0. On success the value is also kept in last_number_, which open() tests.
bool Ieee695Reader::get_number(std::uint32_t& value) {
    if (eof_) return fail(ieee695_error::cut_short);
    bool expression = false;
    if (cur_ == 0xBE) {
        expression = true;
        next();
        if (eof_) return fail(ieee695_error::cut_short);
    }
    const std::uint8_t b = cur_;
    if (b < 0x80) {
        value = b;
        next();
    } else if (b <= 0x84) {
        const std::size_t n = b - 0x80u;
        // pos_ is already past the count byte, so the value bytes start there. The loop below
        // indexes bytes_ directly and relies on this check.
        if (pos_ + n > bytes_.size()) return fail(ieee695_error::cut_short);
        value = 0;
        for (std::size_t i = 0; i < n; ++i) value = (value << 8) | bytes_[pos_++];
        next();
    } else if (b <= 0x88) {
        return fail(ieee695_error::number_too_large);
    } else {
        return fail(ieee695_error::bad_number);
    }
    if (expression) {
        // Only the first number of an expression counts; the rest up to 0xBF is passed over.
        while (!eof_ && cur_ != 0xBF) next();
        if (eof_) return fail(ieee695_error::cut_short);
        next();
    }
    last_number_ = value;
    return true;
}

// The length is cur_ itself and the characters start at pos_, so 03 41 42 43 gives "ABC". Lengths
// of 0x80 and up are refused, and s is left untouched on failure.
bool Ieee695Reader::get_string(std::string& s) {
    if (eof_) return fail(ieee695_error::cut_short);
    const std::size_t len = cur_;
    if (len >= 0x80) return fail(ieee695_error::bad_string);
    if (pos_ + len > bytes_.size()) return fail(ieee695_error::cut_short);
    s.assign(reinterpret_cast<const char*>(bytes_.data()) + pos_, len);
    pos_ += len;
    next();
    return true;
}

// Has no result of its own: a number that fails to decode leaves its code in error_, which callers
// have to check afterwards.
void Ieee695Reader::skip_numbers() {
    std::uint32_t v;
    while (is_number_start())
        if (!get_number(v)) return;
}

// Reads one assignment record: 0xE2, a letter byte, then numbers. A wrong code, an index above 7
// or an unlisted letter can return false with error_ still 0, so callers follow up with fail() to
// set a code.
bool Ieee695Reader::get_as(bool in_data) {
    if (eof_ || cur_ != 0xE2) return false;
    next();
    if (eof_) return fail(ieee695_error::cut_short);
    const std::uint8_t letter = cur_;
    next();
    std::uint32_t a = 0, v = 0;
    switch (letter) {
        case 0xD7:  // W: part pointer
            if (!get_number(a) || !get_number(v) || a > 7) return false;
            w_[a] = v;
            return true;
        case 0xD0:  // P: load pointer
            if (!get_number(a) || !get_number(v)) return false;
            next_address_ = v;
            return true;
        case 0xD3:  // S: section size
            if (!get_number(a) || !get_number(v)) return false;
            return true;
        case 0xC7:  // G: execution start, no object data after it
            if (!get_number(v)) return false;
            // Ends the record loop in read_object(); the address is reported to the host only when
            // the record was met in the data part.
            data_loop_ = false;
            if (in_data) host_.status("Note - Execution start record found. Start address = $" + long_to_hex(v));
            return true;
        case 0xC9:
        case 0xCE:
            if (!get_number(a) || !get_number(v)) return false;
            symbol_address_ = v;
            return true;
        case 0xC1:
        case 0xC2:
        case 0xC6:
        case 0xCC:
        case 0xCD:
        case 0xD2:
        case 0xD8: skip_numbers(); return error_ == 0;
        default: skip_numbers(); return false;
    }
}

// Passes the 0xF1 code and its letter-number pairs, then reads two numbers, the second of which,
// if present, is the attribute. For F1 CE 00 00 26 01 the pair is CE 00, the next number is 0, the
// attribute is 38, and skip_numbers() leaves the final 1 in last_number_.
bool Ieee695Reader::get_at_extension() {
    next();
    std::uint32_t v = 0;
    while (!eof_ && cur_ >= 0xC0 && cur_ <= 0xDF) {
        next();
        if (!get_number(v)) return false;
    }
    std::uint32_t symbol = 0;
    if (!get_number(symbol)) return false;
    std::uint32_t index = 0;
    if (is_number_start() && !get_number(index)) return false;
    skip_numbers();
    if (error_) return false;
    atn_.attribute = static_cast<std::uint16_t>(index);
    return true;
}

// Checks the header, fills w_ and readies the state for read_object(). Every exit runs through
// done(), which hands error_ to the caller and, on an error, gives up the file.
void Ieee695Reader::open(ReaderState& state) {
    state.error_code = 0;
    error_ = 0;
    open_ = false;
    auto done = [&] {
        if (error_) {
            bytes_ = {};
            file_.reset();
        }
        state.error_code = error_;
    };
    file_ = open_load_file(state, "695");
    if (!file_) {
        error_ = ieee695_error::not_found;
        return done();
    }
    bytes_ = file_->bytes();
    // Cleared so that a pointer the header does not assign stays 0 and is caught by the null test
    // for parts 0 and 5.
    w_.fill(0);
    last_number_ = 0;
    pos_ = 0;
    next();  // the module-begin code (not checked)
    if (eof_) {
        error_ = ieee695_error::no_module_begin;
        return done();
    }
    next();
    std::string processor, module;
    if (!get_string(processor)) {
        fail(ieee695_error::no_module_begin);
        return done();
    }
    // The module name is optional: a byte below 0x80 is taken as its length, anything higher as
    // the next record code.
    if (!eof_ && cur_ < 0x80 && !get_string(module)) {
        fail(ieee695_error::no_module_begin);
        return done();
    }
    next();  // the address-descriptor code (not checked)
    std::uint32_t bits = 8, maus = 1;
    if (!get_number(bits)) {
        fail(ieee695_error::no_address_descriptor);
        return done();
    }
    if (is_number_start()) {
        if (!get_number(maus)) {
            fail(ieee695_error::no_address_descriptor);
            return done();
        }
        if (!eof_ && (cur_ == 0xCC || cur_ == 0xCD)) next();
    }
    for (int i = 0; i < 8; ++i) {
        if (!get_as(false)) {
            fail(ieee695_error::no_part_pointer);
            return done();
        }
    }
    if (w_[0] == 0 || w_[5] == 0) {
        error_ = ieee695_error::null_part;
        return done();
    }
    // All eight pointers have to lie inside the file, so the later seek() calls land on a real
    // byte.
    for (std::uint32_t w : w_) {
        if (w >= bytes_.size()) {
            error_ = ieee695_error::cut_short;
            return done();
        }
    }
    seek(w_[0]);
    bool loop = true;
    while (!eof_ && loop) {
        bool ok = false;
        if (cur_ == 0xE2) {
            ok = get_as(false);
        } else if (cur_ == 0xF0) {
            next();
            std::uint32_t idx;
            ok = get_number(idx) && get_string(name_);
        } else if (cur_ == 0xF1) {
            ok = get_at_extension();
            if (ok && atn_.attribute == 38) loop = false;
        }
        if (!ok) {
            fail(ieee695_error::null_part);
            return done();
        }
    }
    // Attribute 38 ends the loop right after its trailing numbers, so last_number_ holds the last
    // of them; only 1 passes as absolute.
    if (last_number_ != 1) {
        error_ = ieee695_error::not_absolute;
        return done();
    }
    type_buffer_.assign(kTypeBufferSize, 0);
    load_continue_ = false;
    first_load_ = true;
    repeat_ = 0;
    // Header records may have moved this through get_as(), so the data part starts from 0 until it
    // sets its own address.
    next_address_ = 0;
    last_data_.clear();
    open_ = true;
    done();
}

// Each call delivers at most one group of bytes with its address and resumes where the last call
// stopped. Waiting repeats go first, then further groups of the current 0xED record, then new
// records. Empty object_data with error code 0 means there is no more data or no file is open.
void Ieee695Reader::read_object(ReaderState& state) {
    state.error_code = 0;
    error_ = 0;
    auto done = [&] { state.error_code = error_; };
    state.object_data.clear();
    if (!open_) return done();
    if (first_load_) {
        repeat_ = 0;
        first_load_ = false;
        seek(w_[5]);
    }
    state.object_address = next_address_;
    // After a group with repeat count n, the next n calls return copies without moving in the
    // file. With F7 03 and a two-byte group at 0x100, the group comes at 0x100 and its copies at
    // 0x102, 0x104 and 0x106.
    if (repeat_ > 0) {
        --repeat_;
        state.object_data = last_data_;
        next_address_ = state.object_address + static_cast<std::uint32_t>(last_data_.size());
        return done();
    }
    auto take_group = [&](std::size_t count) {
        if (pos_ + count > bytes_.size()) return fail(ieee695_error::cut_short);
        state.object_data.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                 bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + count));
        pos_ += count;
        next();
        // Multiplied in 64 bits because repeat_ comes from the file and the product can pass 32
        // bits. A count of 200000 with a 127-byte group asks for 25400000 bytes, over the limit of
        // 16777216, and fails.
        if (std::uint64_t(repeat_) * count > kMaxRepeatedBytes) return fail(ieee695_error::bad_data);
        last_data_ = state.object_data;
        next_address_ = state.object_address + static_cast<std::uint32_t>(count);
        return true;
    };
    // Further count groups of the LD record read last; an empty group is passed over.
    while (load_continue_ && !eof_ && cur_ < 0x80) {
        const std::size_t count = cur_;
        if (count == 0) {
            next();
            continue;
        }
        take_group(count);
        return done();
    }
    load_continue_ = false;
    // Set anew on each call, since a start record clears it in get_as(), even one in the header.
    data_loop_ = true;
    while (!eof_ && data_loop_) {
        switch (cur_) {
            case 0xE2:
                if (!get_as(true)) {
                    fail(ieee695_error::bad_section_address);
                    return done();
                }
                // The record may have been a load pointer, so the address taken at the start of
                // the call is refreshed before a group is delivered.
                state.object_address = next_address_;
                break;
            case 0xE5: {
                next();
                std::uint32_t sec;
                if (!get_number(sec)) {
                    fail(ieee695_error::bad_section_address);
                    return done();
                }
                break;
            }
            case 0xF7: {
                next();
                std::uint32_t n;
                if (!get_number(n)) {
                    fail(ieee695_error::bad_section_address);
                    return done();
                }
                repeat_ = n;
                break;
            }
            case 0xED: {
                next();
                if (eof_) {
                    fail(ieee695_error::cut_short);
                    return done();
                }
                if (cur_ >= 0x80) {
                    fail(ieee695_error::bad_data);
                    return done();
                }
                // Empty groups end nothing: the data go on after them.
                while (!eof_ && cur_ == 0) next();
                // Only empty groups were found. This break leaves the switch, and the loop carries
                // on with the record code now in cur_.
                if (eof_ || cur_ >= 0x80) break;
                load_continue_ = true;
                take_group(cur_);
                return done();
            }
            // An unlisted code ends the data without an error, and cur_ stays on it, so another
            // call ends the same way.
            default: data_loop_ = false; break;
        }
    }
    state.object_data.clear();
    done();
}

void Ieee695Reader::close(ReaderState& state) {
    (void)state;
    open_ = false;
    bytes_ = {};
    file_.reset();
    type_buffer_.clear();
    last_data_.clear();
}

}  // namespace varnok::debuginfo
