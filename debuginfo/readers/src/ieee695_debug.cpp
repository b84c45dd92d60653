// IEEE-695 reader: the debug part (types, scopes, line numbers) and the external part.
#include <array>

#include "debuginfo/readers/ieee695_reader.h"
#include "debuginfo/store.h"
#include "base/kstring.h"

namespace varnok::debuginfo {

namespace {
// Limit on the values kept from one ATN record; further ones are read but do not make the list
// grow.
constexpr std::size_t kMaxAtnValues = 50;
}  // namespace

// ATN record, from its 0xF1 code byte.
bool Ieee695Reader::get_atn() {
    // Throughout the reader cur_ is the byte under examination and pos_ the offset just after it.
    // A wrong code byte returns false before anything is consumed.
    if (eof_ || cur_ != 0xF1) return false;
    next();
    if (eof_ || cur_ != 0xCE) return false;
    next();
    std::uint32_t sym = 0, type = 0, attr = 0;
    if (!get_number(sym) || !get_number(type) || !get_number(attr)) return false;
    // atn_ outlives the record on purpose: the 0xE2 record that follows brings only an address,
    // and its handler takes the type and attribute from here. These fields are replaced even if
    // reading the values then fails.
    atn_.symbol = sym;
    atn_.type = static_cast<std::uint16_t>(type);
    atn_.attribute = static_cast<std::uint16_t>(attr);
    atn_.values.clear();
    auto value = [&](bool required) {
        if (!is_number_start()) return !required;
        std::uint32_t v;
        if (!get_number(v)) return false;
        // Past the limit the last slot is overwritten. After 52 values, slots 0 to 48 hold the
        // first 49 and slot 49 holds the 52nd.
        if (atn_.values.size() < kMaxAtnValues)
            atn_.values.push_back(v);
        else
            atn_.values.back() = v;
        return true;
    };
    // The attribute decides what follows the three numbers. Reading too few or too many would
    // leave cur_ inside the record, and the caller would take a data byte for a record code.
    switch (atn_.attribute) {
        case 1:
        case 2: return value(true);
        case 7: return value(true) && value(true);
        case 10:
            if (!value(true)) return false;
            // Only the first value is kept; further numbers are consumed so that the next record
            // starts in the right place.
            skip_numbers();
            return error_ == 0;
        case 3:
        case 4:
        // These have no values here. Their address comes in a separate 0xE2 record.
        case 8: return true;
        case 62:
        case 63:
        case 64: return value(true) && value(true);
        case 65: {
            std::string s;
            // The string is read to get past it and then dropped, so values stays empty.
            return get_string(s);
        }
        default:
            while (is_number_start())
                if (!value(true)) return false;
            return true;
    }
}

// ASN or ASI record, from its 0xE2 code byte.
bool Ieee695Reader::get_asn_asi() {
    if (eof_ || cur_ != 0xE2) return false;
    next();
    if (eof_ || (cur_ != 0xCE && cur_ != 0xC9)) return false;
    next();
    std::uint32_t idx = 0, v = 0;
    // The index is read but not used. symbol_address_ changes only when both numbers were read, so
    // a failed record leaves the earlier address in place.
    if (!get_number(idx) || !get_number(v)) return false;
    symbol_address_ = v;
    return true;
}

// Skips the records that belong to an attribute 62 to 64, whose second value gives their count.
// They are skipped by parsing them, so atn_ and symbol_address_ hold the contents of the last ones
// afterwards; take what you need from atn_ before the call.
bool Ieee695Reader::skip_misc(std::uint32_t count) {
    skip_numbers();
    if (error_) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (eof_) return false;
        bool ok = cur_ == 0xF1 ? get_atn() : get_asn_asi();
        if (!ok) return false;
    }
    return true;
}

// Reads the debug part, then the external part, and stops if the first one fails. A helper that
// returns false without setting a code gets the general code of its part. If the reader is not
// open, nothing is stored and the code stays 0.
void Ieee695Reader::read_debug(ReaderState& state, DebugStore& store) {
    state.error_code = 0;
    error_ = 0;
    if (!open_) return;
    if (read_debug_section(store)) {
        if (!read_externals_section(store) && error_ == 0) error_ = ieee695_error::bad_externals;
    } else if (error_ == 0) {
        error_ = ieee695_error::bad_debug_block;
    }
    state.error_code = error_;
}

// Seeks to the debug part and gives each block to the method for its type. A byte other than 0xF8
// where a block should start is the normal end and not an error.
bool Ieee695Reader::read_debug_section(DebugStore& store) {
    if (!open_) return false;
    if (w_[4] == 0) return true;  // no debug part
    seek(w_[4]);
    for (;;) {
        if (eof_ || cur_ != 0xF8) return true;
        // pos_ is already one past cur_, so this is the offset of the 0xF8 byte itself, from which
        // skip_assembler_block() measures the length.
        const std::size_t block_start = pos_ - 1;
        next();
        std::uint32_t type = 0;
        if (!get_number(type) || !get_number(bb_length_) || !get_string(bb_name_))
            return fail(ieee695_error::bad_debug_block);
        // Only the low byte selects the block type: 0x103 is handled as 3.
        bb_type_ = static_cast<std::uint16_t>(type & 0xFF);
        bool ok = false;
        switch (bb_type_) {
            case 1:
            case 2: ok = read_type_block(store); break;
            case 3: ok = read_module_block(store); break;
            case 5: ok = read_line_block(store, bb_name_); break;
            case 10: ok = skip_assembler_block(bb_length_, block_start); break;
            default: return fail(ieee695_error::bad_debug_block);
        }
        if (!ok) return false;
    }
}

// Two ways to skip. With a length the target is computed: a block at 0x400 with length 0x80 leads
// to 0x480. A target equal to the file size is allowed and means the block was the last thing in
// the file.
bool Ieee695Reader::skip_assembler_block(std::uint32_t block_length, std::size_t block_start) {
    if (block_length != 0) {
        // The next block starts block_length bytes after this one; never backwards.
        const std::uint64_t target = std::uint64_t(block_start) + block_length;
        if (target <= block_start || target > bytes_.size()) return fail(ieee695_error::bad_debug_block);
        seek(static_cast<std::uint32_t>(target));
        return true;
    }
    // Without a length, block starts and ends are counted. The opening 0xF8 has been read already,
    // hence the 1: a nested start makes it 2, its end 1, and the block's own end 0. next() comes
    // after the count, so the final 0xF9 is consumed as well.
    int count = 1;
    while (!eof_ && count > 0) {
        if (cur_ == 0xF8) ++count;
        if (cur_ == 0xF9) --count;
        next();
    }
    return true;
}

// Reads pairs of a 0xF0 name record and a 0xF2 type record until 0xF9 ends the block. Other orders
// are refused, because the name for the store must come from the record directly before.
bool Ieee695Reader::read_type_block(DebugStore& store) {
    for (;;) {
        if (eof_) return fail(ieee695_error::bad_debug_block);
        if (cur_ == 0xF9) {
            next();
            return true;
        }
        if (cur_ != 0xF0) return fail(ieee695_error::bad_debug_block);
        next();
        std::uint32_t idx = 0;
        if (!get_number(idx) || !get_string(name_)) return fail(ieee695_error::bad_debug_block);
        if (eof_ || cur_ != 0xF2) return fail(ieee695_error::bad_debug_block);
        next();
        std::uint32_t type_index = 0, name_index = 0, type_id = 0;
        if (!get_number(type_index)) return fail(ieee695_error::bad_debug_block);
        if (eof_ || cur_ != 0xCE) return fail(ieee695_error::bad_debug_block);
        next();
        if (!get_number(name_index) || !get_number(type_id)) return fail(ieee695_error::bad_debug_block);
        type_fill_ = 0;
        // The buffer is shared by the types, so the fill starts at 0 for each. When it reaches
        // kTypeBufferSize it goes back to kTypeBufferRestart; the beginning of a long description
        // is kept and later bytes replace those from there on.
        auto collect = [&](std::uint8_t b) {
            type_buffer_[type_fill_++] = b;
            if (type_fill_ == kTypeBufferSize) type_fill_ = kTypeBufferRestart;
        };
        // A description runs until a byte of 0x85 or more. Bytes 0x80 to 0x84 announce 0 to 4 raw
        // bytes: for 82 F0 12, the prefix and both bytes are collected here, so the F0 is not
        // mistaken for the next record.
        while (!eof_ && cur_ < 0x85) {
            const std::uint8_t b = cur_;
            collect(b);
            if (b >= 0x80) {
                const std::size_t n = b - 0x80u;
                if (pos_ + n > bytes_.size()) return fail(ieee695_error::cut_short);
                for (std::size_t i = 0; i < n; ++i) collect(bytes_[pos_++]);
            }
            next();
        }
        // The store receives the encoded bytes with their length prefixes, not decoded numbers.
        if (!store.PUT_DEBUG_TYPE(name_, static_cast<std::int32_t>(type_index), static_cast<std::int32_t>(type_id),
                                  std::span<const std::uint8_t>(type_buffer_.data(), type_fill_)))
            return fail(ieee695_error::no_debug_space);
    }
}

// Reads one module block with its nested blocks. Names, attributes and addresses arrive in
// separate records, and name_, atn_ and symbol_address_ carry them until a symbol can be staged.
bool Ieee695Reader::read_module_block(DebugStore& store) {
    // Symbols wait here until their scope end is known (a block's end comes with its BE);
    // they go to the store when the module block is over.
    struct Staged {
        SymbolSpec spec;
        // Tells flush() to enter the symbol's address in the address table too.
        bool index = false;
    };
    std::vector<Staged> staged;
    struct Level {
        std::uint32_t scope_start = 0;
        // Positions in staged, not pointers, because staged may move its contents as it grows.
        std::vector<std::size_t> pending;
    };
    // Level 0 is the module block itself. Its symbols are on no pending list and keep the open
    // scope end 0xFFFFFFFF.
    std::vector<Level> levels(1);
    std::uint32_t scope_start = 0;
    std::uint32_t last_frame_size = 0;
    // Also called before the error returns, so symbols read ahead of a damaged spot still reach
    // the store. The address is copied first because the spec is moved away by the put.
    auto flush = [&] {
        for (auto& s : staged) {
            const auto address = static_cast<std::uint32_t>(s.spec.address);
            if (!store.PUT_DEBUG_SYMBOL(std::move(s.spec))) return fail(ieee695_error::bad_debug_block);
            if (s.index && !store.PUT_DEBUG_ADDRESS(address)) return fail(ieee695_error::bad_debug_block);
        }
        staged.clear();
        return true;
    };
    auto stage_symbol = [&] {
        Staged s;
        s.spec.attribute = static_cast<std::uint8_t>(atn_.attribute);
        s.spec.type_number = atn_.type;
        s.spec.name = name_;
        s.spec.address = static_cast<std::int32_t>(symbol_address_);
        s.spec.scope_start = scope_start;
        s.spec.scope_end = 0xFFFFFFFF;
        // The frame size of the latest block goes along low byte first: 0x0128 is stored as 28 01.
        if (atn_.attribute == 1)
            s.spec.extra_info.push_back(
                {1, {static_cast<std::uint8_t>(last_frame_size & 0xFF), static_cast<std::uint8_t>((last_frame_size >> 8) & 0xFF)}});
        s.index = (atn_.attribute >= 3 && atn_.attribute <= 8) || atn_.attribute == 19;
        staged.push_back(std::move(s));
        if (levels.size() > 1) levels.back().pending.push_back(staged.size() - 1);
    };
    auto level = [&] { return levels.size() - 1; };
    for (;;) {
        if (eof_) {
            flush();
            return fail(ieee695_error::bad_debug_block);
        }
        if (cur_ == 0xF0) {
            next();
            std::uint32_t idx;
            if (!get_number(idx) || !get_string(name_)) break;
        } else if (cur_ == 0xF1 || cur_ == 0xE2) {
            const bool was_at = cur_ == 0xF1;
            bool atn_ok = false;
            if (was_at) {
                atn_ok = get_atn();
                // Only a record cut short ends the block here. After other failures in get_atn()
                // the loop goes on from where the reader stands.
                if (!atn_ok && error_ == ieee695_error::cut_short) break;
            }
            const std::uint16_t a = atn_.attribute;
            if (atn_ok && level() > 0) {
                if (a == 1 || a == 2 || a == 10) {
                    // These attributes bring their address as the first value and need no 0xE2
                    // record, so the symbol is staged at once.
                    symbol_address_ = atn_.values.empty() ? 0 : atn_.values[0];
                    stage_symbol();
                } else if (a == 9) {
                    // With a symbol number this is a symbol of its own. With number 0 it adjusts
                    // the one staged last: a scope start of 0x1000 and a value of 0x20 give
                    // 0x1020.
                    if (atn_.symbol != 0)
                        stage_symbol();
                    else if (!staged.empty() && !atn_.values.empty())
                        staged.back().spec.scope_start += atn_.values[0];
                } else if (a >= 62 && a <= 64) {
                    if (!skip_misc(atn_.values.size() > 1 ? atn_.values[1] : 0)) break;
                }
            } else {
                if (atn_ok && a >= 62 && a <= 64) {
                    if (!skip_misc(atn_.values.size() > 1 ? atn_.values[1] : 0)) break;
                } else if (!eof_ && cur_ == 0xE2) {
                    // The address completes the symbol begun by the preceding name and ATN
                    // records, so stage_symbol() must come after it.
                    if (get_asn_asi()) stage_symbol();
                    else if (error_ == ieee695_error::cut_short) break;
                }
            }
        } else if (cur_ == 0xF8) {
            next();
            std::uint32_t type = 0, length = 0, frame = 0, type_index = 0, address = 0;
            std::string bname;
            if (!get_number(type) || !get_number(length) || !get_string(bname) || !get_number(frame) ||
                !get_number(type_index) || !get_number(address))
                break;
            skip_numbers();
            if (error_) break;
            // Limits nesting before anything is staged for the new block; what was read so far is
            // still flushed.
            if (level() + 1 > kMaxLevels) {
                flush();
                return fail(ieee695_error::no_debug_space);
            }
            last_frame_size = frame;
            Staged s;
            s.spec.attribute = static_cast<std::uint8_t>(type & 0xFF);
            s.spec.type_number = static_cast<std::int32_t>(type_index);
            s.spec.name = bname;
            s.spec.address = static_cast<std::int32_t>(address);
            // A block's own symbol belongs to the scope around it, so it takes the outer start,
            // and scope_start moves on only after the staging.
            s.spec.scope_start = scope_start;
            s.spec.scope_end = 0xFFFFFFFF;
            s.spec.extra_info.push_back(
                {1, {static_cast<std::uint8_t>(frame & 0xFF), static_cast<std::uint8_t>((frame >> 8) & 0xFF)}});
            s.index = true;
            staged.push_back(std::move(s));
            // Must come before the new level is pushed, so that the block's symbol gets its end
            // from the enclosing block and not from itself.
            if (level() >= 1) levels.back().pending.push_back(staged.size() - 1);
            levels.push_back(Level{address, {}});
            scope_start = address;
        } else if (cur_ == 0xF9) {
            next();
            // The module's own end mark carries no address, unlike those of nested blocks below.
            // Success then depends on the store taking the staged symbols.
            if (level() == 0) return flush();
            std::uint32_t end = 0;
            if (!get_number(end)) break;
            // If an outer block starts at 0x1000 and an inner one at 0x1010 ends at 0x1040, the
            // inner block's symbols get the range 0x1010 to 0x1040. Returning to the outer level
            // sets scope_start to 0x1000 again.
            for (std::size_t i : levels.back().pending) staged[i].spec.scope_end = end;
            levels.pop_back();
            scope_start = level() == 0 ? 0 : levels.back().scope_start;
        } else {
            break;
        }
    }
    flush();
    return fail(ieee695_error::bad_debug_block);
}

// Turns line records into store entries and keeps track of which file they belong to. Nested
// blocks name further files, and the end of such a block returns to the file around it.
bool Ieee695Reader::read_line_block(DebugStore& store, const std::string& block_name) {
    // Levels count from 1, so slot 0 is unused and the extra element makes kMaxLevels a valid
    // index.
    std::array<std::int32_t, kMaxLevels + 1> level_file{};
    std::size_t level = 1;
    if (!store.PUT_DEBUG_FILE(block_name)) return fail(ieee695_error::no_debug_space);
    // The size of the file table after the put serves as the file's number, so it must be taken
    // before another file is added.
    std::int32_t current = static_cast<std::int32_t>(store.debug_file_table().size());
    level_file[1] = current;
    for (;;) {
        if (eof_) return fail(ieee695_error::bad_debug_block);
        switch (cur_) {
            case 0xF8: {
                next();
                std::uint32_t type = 0, length = 0;
                std::string name;
                if (!get_number(type) || !get_number(length) || !get_string(name))
                    return fail(ieee695_error::bad_debug_block);
                skip_numbers();
                if (error_) return fail(ieee695_error::bad_debug_block);
                // Guards level_file: without it, deep nesting would write past the array.
                if (level + 1 > kMaxLevels) return fail(ieee695_error::no_debug_space);
                ++level;
                if (!store.PUT_DEBUG_FILE(name)) return fail(ieee695_error::no_debug_space);
                current = static_cast<std::int32_t>(store.debug_file_table().size());
                level_file[level] = current;
                break;
            }
            case 0xE2: {
                if (!get_asn_asi()) return fail(ieee695_error::bad_debug_block);
                // The record gives just the address. The line number is the first value of the
                // attribute 7 ATN record read before it, so the two must come in that order.
                const bool valid = atn_.attribute == 7 && atn_.values.size() >= 2;
                const auto line = static_cast<std::int32_t>(atn_.values.empty() ? 0 : atn_.values[0]);
                if (!store.PUT_DEBUG_LINE(symbol_address_, current, line) || !valid)
                    return fail(ieee695_error::bad_debug_block);
                break;
            }
            case 0xF0: {
                next();
                std::uint32_t idx;
                std::string ignored;
                if (!get_number(idx) || !get_string(ignored)) return fail(ieee695_error::bad_debug_block);
                break;
            }
            case 0xF1: {
                if (!get_atn()) return fail(ieee695_error::bad_debug_block);
                if (atn_.attribute >= 62 && atn_.attribute <= 64 &&
                    !skip_misc(atn_.values.size() > 1 ? atn_.values[1] : 0))
                    return fail(ieee695_error::bad_debug_block);
                break;
            }
            case 0xF9:
                // The end of the outermost block brings level to 0 and finishes; otherwise lines
                // go to the file of the enclosing block again.
                next();
                --level;
                if (level == 0) return true;
                current = level_file[level];
                break;
            default: return fail(ieee695_error::bad_debug_block);
        }
    }
}

// Builds external symbols from a name record and a pair of records, one with type and attribute
// (0xF1) and one with the address (0xE2). Either may come first: pending remembers that one half
// is there, and the second half completes the symbol.
bool Ieee695Reader::read_externals_section(DebugStore& store) {
    if (!open_) return false;
    if (w_[3] == 0) return true;  // no external part
    seek(w_[3]);
    bool pending = false;
    std::uint16_t ati_type = 0, ati_attr = 0;
    for (;;) {
        // The external part has no end mark of its own, so the end of the file is a normal finish.
        if (eof_) return true;
        bool at_or_as = false, first_half = false;
        switch (cur_) {
            case 0xE8: {
                next();
                std::uint32_t idx;
                if (!get_number(idx) || !get_string(name_)) return false;
                // A new name drops a half-finished pair, so that its data cannot end up under the
                // wrong name.
                pending = false;
                continue;
            }
            case 0xF1: {
                next();
                if (eof_) return false;
                if (cur_ == 0xC9) {
                    next();
                    std::uint32_t idx = 0, type = 0, attr = 0;
                    if (!get_number(idx) || !get_number(type) || !get_number(attr)) return false;
                    skip_numbers();
                    if (error_) return false;
                    ati_type = static_cast<std::uint16_t>(type);
                    ati_attr = static_cast<std::uint16_t>(attr);
                    // Only the 0xC9 forms of the two records can start a pair; the 0xCE forms
                    // leave pending unset.
                    first_half = true;
                } else if (cur_ == 0xCE) {
                    // Put the code byte back so the ATN reader sees the whole record.
                    --pos_;
                    // cur_ must be set by hand because stepping pos_ back does not reload it;
                    // get_atn() tests it and then reads the 0xCE again through next().
                    cur_ = 0xF1;
                    if (!get_atn()) return false;
                    if (atn_.attribute >= 62 && atn_.attribute <= 64 &&
                        !skip_misc(atn_.values.size() > 1 ? atn_.values[1] : 0))
                        return false;
                } else if (cur_ == 0xD8) {
                    next();
                    skip_numbers();
                    if (error_) return false;
                } else {
                    return false;
                }
                at_or_as = true;
                break;
            }
            case 0xE2: {
                next();
                if (eof_ || (cur_ != 0xC9 && cur_ != 0xCE)) return false;
                first_half = cur_ == 0xC9;
                next();
                std::uint32_t idx = 0, v = 0;
                if (!get_number(idx) || !get_number(v)) return false;
                symbol_address_ = v;
                at_or_as = true;
                break;
            }
            case 0xE9: {
                next();
                std::uint32_t idx;
                std::string ignored;
                if (!get_number(idx) || !get_string(ignored)) return false;
                continue;
            }
            case 0xF0: {
                next();
                std::uint32_t idx;
                if (!get_number(idx) || !get_string(name_)) return false;
                continue;
            }
            case 0xF4:
                next();
                skip_numbers();
                if (error_) return false;
                continue;
            default:
                // An unknown byte is a proper end if it stands where another part begins: with an
                // entry of 0x2A00 in w_ and the current byte at 0x2A00, this part is over.
                // Elsewhere it is reported and the read fails. Zero entries mark absent parts and
                // are passed over.
                for (std::uint32_t w : w_)
                    if (w != 0 && pos_ - 1 == w) return true;
                host_.status("External Section Error - Unknown Character Detected($" + byte_to_hex(cur_) + ").");
                return false;
        }
        if (!at_or_as) continue;
        if (pending) {
            SymbolSpec s;
            s.attribute = static_cast<std::uint8_t>(ati_attr);
            s.type_number = ati_type;
            s.name = name_;
            s.address = static_cast<std::int32_t>(symbol_address_);
            // External symbols are visible over the whole address range, unlike the scoped ones
            // from the module blocks.
            s.scope_start = 0;
            s.scope_end = 0xFFFFFFFF;
            const std::uint32_t address = symbol_address_;
            if (!store.PUT_DEBUG_SYMBOL(std::move(s))) return fail(ieee695_error::no_debug_space);
            // Fewer attributes get an address entry here than in a module block, where 3 to 8 and
            // 19 do.
            if ((ati_attr == 8 || ati_attr == 19) && !store.PUT_DEBUG_ADDRESS(address))
                return fail(ieee695_error::no_debug_space);
            pending = false;
        } else if (first_half) {
            pending = true;
        }
    }
}

}  // namespace varnok::debuginfo
