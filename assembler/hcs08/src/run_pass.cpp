// The two passes: labels and sizes in pass 1, bytes in pass 2; segments and directives.
#include <algorithm>
#include <functional>
#include <tuple>

#include "base/kstring.h"
#include "run.h"

namespace varnok::asm08 {

namespace {

bool in_range(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

// Two sets of choices share these values; the instruction's form tells which set applies. The
// numbers are also the alternatives that encode_instruction picks, from shortest to longest.
enum Choice : std::uint8_t { kShort = 0, kLong = 1, kNoOffset = 0, kOffset8 = 1, kOffset16 = 2 };

}  // namespace

// Returns null for an unknown name. In pass 2 a lookup also records a cross reference with the
// current mark, so code that only wants the value reads symbols_ directly.
const Symbol* Run::find_symbol(const std::string& name) {
    auto it = symbols_.find(name);
    if (it == symbols_.end()) return nullptr;
    if (pass_ == 2 && record_xref_ && opt_.cross_reference)
        grow(Store::labels, [&] { it->second.references.push_back({source_line_number_, xref_mark_}); });
    return &it->second;
}

// Pass 1 leaves the symbols and the size choices behind; pass 2 starts again from the same
// location, base and segment state and must arrive at the same addresses.
void Run::assemble_passes() {
    start_outputs();

    // Pass 1: labels and sizes.
    pass_ = 1;
    record_xref_ = false;
    lc_ = 0;
    default_base_ = opt_.base;
    grow(Store::temporaries, [&] { segments_.assign(1, Segment{}); });
    current_segment_ = 0;
    // Cleared for pass 1 only. Pass 2 rewinds choice_index_ and reads the recorded choices.
    size_choices_.clear();
    reset_source_state();
    if (!opt_.quiet) {
        view_.show_status("Pass 1 : Assembling", false);
        view_.show_main_file(shorten_path(upper_case(src_.location_name())));
    }
    const std::string main_name = main_path_.generic_string();
    open_main_file();
    run_pass(1);
    show_line_counts();
    // assembler_error returns when the run goes on after errors, so the open blocks are dropped
    // first and do not reach into pass 2.
    if (conditions_.blocks_open()) {
        conditions_.reset();
        assembler_error(kErrUnbalancedIf);
    }
    if (error_count_ > 0) {
        write_error_line("End of pass 1 errors.");
        if (listing_on_) list_text("End of pass 1 errors.", 22);
    }

    // Pass 2: bytes, listing, S-records and MAP entries.
    pass_ = 2;
    record_xref_ = true;
    if (!opt_.quiet) {
        view_.show_status("Pass 2 : Assembling", false);
        view_.show_main_file(shorten_path(upper_case(main_name)));
    }
    // The listing begins with pass 2, when the sizes and labels are settled. The title has to be
    // ready before page_header, because the pager's title callback builds its line from title_.
    if (opt_.listing) {
        listing_on_ = true;
        const DateTime now = hooks_.clock();
        title_ = main_path_.filename().string() + "  Assembled with " + std::string(kProductName) + " v" +
                 std::string(kProductVersion) + "  " + assembler::date_text(now) + "  " + assembler::time_text(now);
        pager_.page_header();
    }
    // Only the current map variant takes entries line by line; the older one gets the whole symbol
    // table after the pass.
    map_entries_on_ = out_.map() && out_.map()->variant() == debuginfo::MapVariant::current;
    reset_source_state();
    open_main_file();
    if (out_.object()) out_.object()->set_address(0);
    lc_ = 0;
    default_base_ = opt_.base;
    choice_index_ = 0;
    // The table is rebuilt from scratch: with the segments of pass 1 still in it, a named segment
    // would resume at its old end instead of its start.
    grow(Store::temporaries, [&] { segments_.assign(1, Segment{}); });
    current_segment_ = 0;
    run_pass(2);
    show_line_counts();
    // The other segments were closed when the source left them; this one is still open, and
    // check_memory_use needs its end.
    segments_[current_segment_].end = lc_;
    list_symbol_table();
    if (debuginfo::MapFileWriter* map = out_.map(); map && map->variant() == debuginfo::MapVariant::older) {
        for (const auto& [name, sym] : symbols_)
            if (map->write_older_symbol(name, static_cast<std::uint32_t>(sym.value)) != debuginfo::MapWriteError::none)
                assembler_error(kErrMapWrite);
    }
    check_memory_use();
    if (out_.object()) out_.object()->finish();
    if (conditions_.blocks_open()) {
        conditions_.reset();
        assembler_error(kErrUnbalancedIf);
    }
}

// Ends at an END directive, through end_of_pass_, or when the source lines run out. ctx_ gets its
// own copy of the pass number, which must agree with pass_.
void Run::run_pass(int pass) {
    pass_ = pass;
    ctx_.pass = pass;
    while (!end_of_pass_ && next_source_line()) {
        process_line();
        poll_user_abort();
    }
}

// Clears the state of the previous line, handles the label and operation, and in pass 2 lists and
// stores the result. The listing, the map entry and the object bytes all read the members set
// here, so a new member describing one line needs its reset here too.
void Run::process_line() {
    // Saved before the operation moves lc_: the listing, the map and the encoder need the address
    // where the line starts.
    line_address_ = static_cast<std::int32_t>(lc_);
    bytes_.clear();
    reserved_ = 0;
    repeat_ = 0;
    fill_line_ = macro_call_line_ = equ_line_ = instruction_line_ = false;
    line_cycles_ = 0;
    label_entered_ = false;
    local_names_.clear();
    line_printed_ = false;
    line_skipped_ = conditions_.skipping();

    ParsedLine p = parse_line(line_skipped_);
    if (!p.ignore) {
        if (line_skipped_) {
            // Only the conditional directives are looked at inside a skipped block.
            handle_conditional(p);
        } else {
            resolve_operation(p);
            // The label is entered before the operation advances lc_, so it gets the address of
            // the line's start. An EQU replaces that value afterwards.
            if (p.has_label) {
                if (pass_ == 1) {
                    enter_symbol(p.label);
                } else if (listing_on_ && opt_.cross_reference) {
                    // The asterisk marks the defining line in the cross reference. It goes back to
                    // a blank at once, since later lookups use the same member.
                    xref_mark_ = '*';
                    find_symbol(p.label);
                    xref_mark_ = ' ';
                }
            }
            if (p.row) {
                size_or_encode(p);
            } else if (p.macro >= 0) {
                // Unknown operations are reported in pass 1 alone, so an error is not counted
                // twice when the run continues.
                start_macro_call(p);
            } else if (!p.op.empty() && pass_ == 1) {
                assembler_error(kErrInvalidOpcodeForm);
            }
        }
    }
    if (pass_ != 2) return;
    // Checked ahead of the listing, so the error line precedes its source line there.
    const bool fits = line_fits_segment();
    // Changes line_.text, so it must wait until the operands have been read from it and come
    // before the line is listed.
    show_local_names();
    if (!macro_definition_line_) list_source_line(p);
    // Follows the listing because it uses line_printed_ and printed_listing_line_, which
    // list_source_line sets.
    write_map_entry(p);
    // What runs past the segment cannot go into the object file, which the error keeps
    // from being written anyway: a fill of millions of units is not spelled out for nothing.
    if (fits) emit_line_bytes();
    // The hook sees the text with the local suffixes already inserted. For a fill, bytes_ holds
    // one unit and not the repetitions.
    if (hooks_.on_line && !line_skipped_) {
        EncodedLine e;
        e.file = src_.location_name();
        e.line = src_.location_line();
        e.address = static_cast<std::uint32_t>(line_address_);
        e.bytes = bytes_;
        e.text = line_.text;
        e.from_macro = line_.from_macro;
        hooks_.on_line(e);
    }
}

// Register names are refused in upper or lower case, even when labels are case sensitive. A
// duplicate leaves the first definition as it was.
void Run::enter_symbol(const std::string& name) {
    const std::string reserved = upper_case(name);
    if (hcs08::is_register_word(reserved)) {
        assembler_error(kErrReservedName);
        return;
    }
    bool inserted = false;
    SymbolTable::iterator it;
    grow(Store::labels, [&] { std::tie(it, inserted) = symbols_.try_emplace(name); });
    if (!inserted) {
        assembler_error(kErrDuplicateLabel);
        return;
    }
    it->second.value = static_cast<std::int32_t>(lc_);
    it->second.flags = kSymbolDefined;
    // Stays false after either error above, which keeps an EQU from overwriting the symbol that
    // was there first.
    label_entered_ = true;
}

// Directives run in both passes and sort out for themselves what belongs to which; instructions
// are measured in pass 1 and encoded in pass 2.
void Run::size_or_encode(const ParsedLine& p) {
    const PatternRow& row = *p.row;
    if (!row.is_instruction()) {
        handle_directive(p);
        return;
    }
    instruction_line_ = true;
    if (pass_ == 1) {
        size_instruction(row);
    } else {
        encode_instruction(row);
    }
}

// Records one choice for an instruction of variable size, in source order. Pass 2 reads them back
// by position, so both passes must meet these instructions in the same order.
void Run::choose_size(std::uint8_t choice) {
    grow(Store::temporaries, [&] { size_choices_.push_back(choice); });
}

// row.size is the longest form, and a value already known in pass 1 shortens it. For an indexed
// row of size 3, the value 0 gives 1 byte, 1 to 255 gives 2, and anything else stays at 3.
void Run::size_instruction(const PatternRow& row) {
    int size = row.size;
    const bool defined = !slots_.empty() && !slots_[0].invalid;
    const std::int32_t v = slots_.empty() ? 0 : slots_[0].value;
    switch (row.form) {
    case kFormSizedDirect:
    case kFormSizedPrefixed:
        if (defined && in_range(v, 0, 255)) {
            choose_size(kShort);
            size -= 1;
        } else {
            // A value not known yet takes the long form and keeps it in pass 2, even if it turns
            // out small: shortening it then would move the labels after it.
            choose_size(kLong);
        }
        break;
    case kFormSizedIndexed:
        if (defined && v == 0) {
            choose_size(kNoOffset);
            size -= 2;
        } else if (defined && in_range(v, 1, 255)) {
            choose_size(kOffset8);
            size -= 1;
        } else {
            choose_size(kOffset16);
        }
        break;
    default: break;
    }
    lc_ += size;
}

// A missing or undefined operand counts as 0. It is an error in pass 2 only, because in pass 1 the
// label may still follow.
std::int32_t Run::slot_value(int k, int undefined_error) {
    const std::size_t i = static_cast<std::size_t>(k);
    if (i >= slots_.size() || slots_[i].invalid) {
        if (pass_ == 2) assembler_error(undefined_error);
        return 0;
    }
    return slots_[i].value;
}

void Run::put_value(std::int32_t value, int bytes, int error_if_not_fit) {
    const std::uint32_t u = static_cast<std::uint32_t>(value);
    // Tested as an unsigned number, so a negative value does not fit in fewer than 4 bytes. For 4
    // bytes the test is left out, since shifting a 32-bit value by 32 is undefined.
    if (bytes < 4 && (u >> (8 * bytes)) != 0) assembler_error(error_if_not_fit);
    // Highest byte first: 0x1234 in 2 bytes is stored as 12 34. A value that does not fit keeps
    // its low bytes.
    for (int i = bytes - 1; i >= 0; --i) bytes_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

namespace {

// The operand values of a line for the HCS08 encoder: field k of the instruction is expression
// slot k (after an empty first operand, k + 1). Errors are the ones the language gives each
// slot and field; a value that does not fit is reported and its low bits are kept.
class SlotValues final : public hcs08::OperandValues {
public:
    using SlotValue = std::function<std::int32_t(int slot, int undefined_error)>;
    using Report = std::function<void(int error)>;
    SlotValues(int first_slot, SlotValue slot_value, Report report)
        : first_slot_(first_slot), slot_value_(std::move(slot_value)), report_(std::move(report)) {}

    bool value(int index, hcs08::Field, std::int64_t& v) override {
        static constexpr int kUndefined[] = {kErrFirstUndefined, kErrSecondUndefined, kErrThirdUndefined};
        const int slot = first_slot_ + index;
        // The error follows the slot in the source, not the field of the instruction; slots after
        // the third share its error.
        v = slot_value_(slot, kUndefined[slot < 3 ? slot : 2]);
        // An undefined operand has been reported by now and reads as 0, so encoding goes on and
        // the line keeps its size.
        return true;
    }
    bool out_of_range(int index, hcs08::Field kind, std::int64_t v) override {
        using F = hcs08::Field;
        switch (kind) {
        case F::kBit: report_(kErrBitNumber); break;
        case F::kByte: report_(index == 0 ? kErrFirstNotByte : kErrSecondNotByte); break;
        case F::kSignedByte: report_(kErrFirstNotSigned); break;
        // Compare immediates take -128..255.
        case F::kCompareByte:
            // The encoder may pass a value here that the language accepts: -2 and 254 are both
            // valid and store the same byte, so neither is reported.
            if (v < -128 || v > 255) report_(kErrCompareImmediate);
            break;
        case F::kWord: report_(kErrFirstNotWord); break;
        case F::kRelative: {
            static constexpr int kBranch[] = {kErrFirstNotSigned, kErrSecondNotSigned, kErrThirdNotSigned};
            // The position of the branch target among the fields selects the error; in third place
            // it is kErrThirdNotSigned.
            report_(kBranch[index < 3 ? index : 2]);
            break;
        }
        }
        return true;
    }

private:
    int first_slot_;
    SlotValue slot_value_;
    Report report_;
};

}  // namespace

// Takes the form whose size pass 1 counted, without looking at the operand's value again. lc_ then
// moves by the bytes produced, which must equal that size or later labels would be off.
void Run::encode_instruction(const PatternRow& row) {
    const hcs08::Spelling& spelling = *row.spelling;
    // Uses up one recorded choice, so it may run only for instructions that recorded one; a call
    // for a fixed form would shift the choices of the lines after it. If the list has run out, the
    // longest form is taken.
    auto next_choice = [&](std::uint8_t longest) {
        return choice_index_ < size_choices_.size() ? size_choices_[choice_index_++] : longest;
    };
    int alternative = 0;
    switch (spelling.choice) {
    case hcs08::SizeChoice::kFixed: break;
    case hcs08::SizeChoice::kShortOrLong: alternative = next_choice(kLong) == kShort ? 0 : 1; break;
    // The recorded value serves directly as the alternative: 0 for no offset, 1 for 8 bits and 2
    // for 16 bits.
    case hcs08::SizeChoice::kOffset: alternative = next_choice(kOffset16); break;
    }
    const hcs08::Instruction& form = spelling.form(alternative);
    SlotValues values(
        spelling.first_slot, [this](int slot, int undefined_error) { return slot_value(slot, undefined_error); },
        [this](int error) { assembler_error(error); });
    hcs08::EncodedBytes encoded;
    hcs08::encode(form, line_address_, values, encoded);
    bytes_.assign(encoded.bytes.begin(), encoded.bytes.begin() + encoded.length);
    lc_ += static_cast<std::int64_t>(bytes_.size());
    line_cycles_ = listed_cycles(form);
    // Adds up between the cycle-on and cycle-off directives, in the order of the source and not of
    // execution.
    if (cycle_adder_on_) cycle_total_ += static_cast<std::uint32_t>(line_cycles_);
}

// Moves the object output along in pass 2, so the skipped addresses are not filled with bytes.
void Run::new_location(std::int64_t address) {
    lc_ = address;
    if (pass_ == 2 && out_.object()) out_.object()->set_address(static_cast<std::uint32_t>(lc_));
}

// Must run before current_segment_ or lc_ changes, or the end would go to the wrong segment or be
// the wrong address.
void Run::close_segment() { segments_[current_segment_].end = lc_; }

// The address has to be known in both passes, since the labels that follow depend on it. The
// operands are checked before the current segment is closed, so a bad ORG leaves the location as
// it was.
void Run::org_directive(const ParsedLine& p) {
    if (slots_.empty() || slots_[0].invalid) {
        assembler_error(kErrNotPreviouslyDefined);
        return;
    }
    std::int64_t limit = 0xFFFF;
    if (p.row->form == kFormOrgLimit) {
        if (slots_.size() < 2 || slots_[1].invalid) {
            assembler_error(kErrNotPreviouslyDefined);
            return;
        }
        limit = slots_[1].value;
    }
    close_segment();
    Segment s;
    // Starts out empty, and without a name, so segment_directive cannot return to it.
    s.start = s.end = slots_[0].value;
    s.limit = limit;
    grow(Store::temporaries, [&] { segments_.push_back(s); });
    current_segment_ = segments_.size() - 1;
    new_location(s.start);
}

// A known name resumes that segment where it stopped; a new name opens one. If a segment from
// 0x100 was left at 0x120, naming it again continues at 0x120.
void Run::segment_directive(const ParsedLine& p) {
    const std::string name = fold_name(read_word(p.operand_begin, p.code_end), opt_.case_sensitive, 255);
    close_segment();
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (segments_[i].name.empty() || segments_[i].name != name) continue;
        // Address operands are for the first use only. When the run goes on after this error, they
        // are ignored and the segment resumes at its end.
        if (slots_.size() > 1) assembler_error(kErrSegment);
        current_segment_ = i;
        new_location(segments_[i].end);
        return;
    }
    Segment s;
    s.name = name;
    // Slot 0 is the name, slot 1 the start and slot 2 the limit. With a start the segment is
    // absolute; without one it is relative and counts from 0.
    if (slots_.size() >= 2) {
        s.kind = 'A';
        if (slots_[1].invalid) assembler_error(kErrNotPreviouslyDefined);
        s.start = slots_[1].invalid ? 0 : slots_[1].value;
        if (slots_.size() >= 3) {
            if (slots_[2].invalid) assembler_error(kErrNotPreviouslyDefined);
            s.limit = slots_[2].invalid ? 0xFFFF : slots_[2].value;
        }
    } else {
        s.kind = 'R';
        s.start = 0;
    }
    s.end = s.start;
    grow(Store::temporaries, [&] { segments_.push_back(s); });
    current_segment_ = segments_.size() - 1;
    new_location(s.start);
}

// A bad count reserves nothing. An undefined one is reported in pass 1, a negative one in both
// passes.
void Run::space_directive(std::int64_t multiplier) {
    std::int64_t n = 0;
    if (slots_.empty() || slots_[0].invalid || slots_[0].value < 0) {
        if (pass_ == 1 || (!slots_.empty() && slots_[0].value < 0)) assembler_error(kErrNotPreviouslyDefined);
    } else {
        n = static_cast<std::int64_t>(slots_[0].value) * multiplier;
    }
    // Besides the size, this marks the line as located, so the listing shows its address though it
    // has no bytes.
    reserved_ = n;
    new_location(lc_ + n);
}

namespace {

// One data value as bytes, most significant first; strings padded to the unit.
void append_unit(std::vector<std::uint8_t>& out, const ExprSlot& s, int unit, std::int32_t value) {
    // The padding is measured on the whole of out, so out must already end on a unit boundary.
    // "ABC" in units of 2 becomes 41 42 43 00.
    if (s.is_string) {
        for (char c : s.text) out.push_back(static_cast<std::uint8_t>(c));
        while (out.size() % static_cast<std::size_t>(unit) != 0) out.push_back(0);
        return;
    }
    const std::uint32_t u = static_cast<std::uint32_t>(value);
    for (int i = unit - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Rounds up to whole units: 3 characters in units of 2 take 4 bytes, and 0 take none. It must
// agree with the padding in append_unit, or pass 1 would count a different size than pass 2
// stores.
std::int64_t padded(std::size_t n, int unit) {
    const std::size_t u = static_cast<std::size_t>(unit);
    return static_cast<std::int64_t>((n + u - 1) / u * u);
}

// The error a data item gives for its unit; 0 when it has none.
int data_value_error(const ExprSlot& s, int unit) {
    if (s.is_string) return 0;
    if (s.invalid) return kErrDataValue;
    // Words run from -32767, unlike bytes, which take -128: -32768 gives the word error.
    if (unit == 1 && !in_range(s.value, -128, 255)) return kErrByteData;
    // 4-byte units fall through without a range check, since the value is itself 32 bits wide.
    if (unit == 2 && !in_range(s.value, -32767, 65535)) return kErrWordData;
    return 0;
}

// The number a data item stores: 0 for a string or a bad value.
std::int32_t stored_value(const ExprSlot& s) { return s.is_string || s.invalid ? 0 : s.value; }

}  // namespace

// The number a data slot stores, its range checked against the unit.
std::int32_t Run::data_value(const ExprSlot& s, int unit) {
    if (const int error = data_value_error(s, unit)) assembler_error(error);
    return stored_value(s);
}

// Adds up the size in both passes, but keeps bytes and errors in pass 2 only. A bad item still
// takes its full space, so the addresses after it hold.
void Run::add_data_item(const ExprSlot& s) {
    const int unit = data_.unit;
    data_.size += s.is_string ? padded(s.text.size(), unit) : unit;
    if (pass_ != 2) return;
    if (const int error = data_value_error(s, unit)) data_.errors.push_back(static_cast<std::uint8_t>(error));
    append_unit(data_.bytes, s, unit, stored_value(s));
}

void Run::data_directive() {
    if (pass_ == 2) {
        // Errors noted by add_data_item are reported now, in the order of the items.
        for (const std::uint8_t error : data_.errors) assembler_error(error);
        bytes_.swap(data_.bytes);
    }
    lc_ += data_.size;
}

void Run::fill_directive(const ParsedLine& p) {
    const char last = p.op.back();
    // The last letter of the operation gives the unit: B is 1 byte, W is 2 and anything else 4.
    const int unit = last == 'B' ? 1 : last == 'W' ? 2 : 4;
    std::int64_t count = 0;
    // Slot 0 is the value and slot 1 the count. A bad count is taken as 0, so the line reserves
    // nothing.
    if (slots_.size() < 2 || slots_[1].invalid || slots_[1].value < 0) {
        if (pass_ == 1 || (slots_.size() >= 2 && slots_[1].value < 0)) assembler_error(kErrNotPreviouslyDefined);
    } else {
        count = slots_[1].value;
    }
    const ExprSlot& s = slots_[0];
    const std::int64_t unit_size = s.is_string ? padded(s.text.size(), unit) : unit;
    // Pass 1 needs just the size. A count of 0 stores nothing, but an undefined value is still
    // reported in pass 2.
    if (pass_ == 1 || count == 0) {
        if (pass_ == 2 && !s.is_string && s.invalid) assembler_error(kErrDataValue);
        lc_ += unit_size * count;
        return;
    }
    // One unit is stored and the rest left to repeat_. A word fill with a count of 100 keeps 2
    // bytes, sets repeat_ to 99 and moves lc_ by 200.
    append_unit(bytes_, s, unit, data_value(s, unit));
    repeat_ = count - 1;
    fill_line_ = true;
    lc_ += unit_size * count;
}

// Directives that affect addresses or number bases act in both passes, so that the passes stay in
// step. Those for the listing and the map act mostly in pass 2, and definitions in pass 1.
void Run::handle_directive(const ParsedLine& p) {
    const std::uint8_t form = p.row->form;
    const bool pass2 = pass_ == 2;
    auto first_value = [&]() -> std::optional<std::int32_t> {
        if (slots_.empty() || slots_[0].invalid) return std::nullopt;
        return slots_[0].value;
    };
    switch (form) {
    case kFormEqu:
        equ_line_ = true;
        // The value was fixed in pass 1; pass 2 needs equ_line_ alone, for the listing and the map
        // entry.
        if (pass2) break;
        if (!p.has_label) {
            assembler_error(kErrEquLabel);
            break;
        }
        if (!first_value()) {
            assembler_error(kErrNotPreviouslyDefined);
            break;
        }
        // False for a reserved or duplicate name, whose error is already reported; the earlier
        // symbol must keep its value.
        if (label_entered_) {
            Symbol& sym = symbols_[p.label];
            sym.value = slots_[0].value;
            sym.flags = static_cast<std::uint8_t>(slots_[0].flags | kSymbolEqu | kSymbolDefined);
        }
        break;
    case kFormOrg:
    case kFormOrgLimit: org_directive(p); break;
    case kFormSegment1:
    case kFormSegment2:
    case kFormSegment3: segment_directive(p); break;
    // Rounds up to the next multiple and leaves an aligned address alone: 5 becomes 6 and 6 stays.
    // The long form below takes 5 to 8.
    case kFormAlignWord: new_location((lc_ + 1) & ~std::int64_t{1}); break;
    case kFormAlignLong: new_location((lc_ + 3) & ~std::int64_t{3}); break;
    // DS.W n reserves 4n bytes and DS.L n 2n bytes, not the units DC.W and DC.L store:
    // sources written for this assembler lay their memory out by that rule.
    case kFormSpace: space_directive(1); break;
    case kFormSpaceW: space_directive(4); break;
    case kFormSpaceL: space_directive(2); break;
    case kFormDataByte:
    case kFormDataWord:
    case kFormDataLong: data_directive(); break;
    case kFormFillMd: fill_directive(p); break;
    case kFormBase: {
        const auto v = first_value();
        const bool ok = v && (*v == 2 || *v == 8 || *v == 10 || *v == 16);
        if (!ok) {
            if (!pass2) assembler_error(kErrBase);
            break;
        }
        // Set again in pass 2, because assemble_passes restores the command line's base between
        // the passes.
        default_base_ = *v;
        break;
    }
    // Inside an include file, too, this ends the whole pass and not just that file.
    case kFormEnd: close_includes(); end_of_pass_ = true; break;
    case kFormList:
        // Cannot turn on a listing that was not asked for on the command line.
        if (pass2 && opt_.listing) listing_on_ = true;
        break;
    case kFormNoList:
        if (pass2) listing_on_ = false;
        break;
    case kFormPage:
        if (pass2 && listing_on_) {
            pager_.request_new_page();
            list_text("", 0);
        }
        break;
    case kFormPageLength:
        if (!pass2) break;
        if (const auto v = first_value(); v && in_range(*v, 10, 255)) {
            pager_.page_length = *v;
        } else {
            assembler_error(kErrPageLength);
        }
        break;
    case kFormPageWidth: {
        const auto v = first_value();
        if (!pass2) {
            // The first valid width is taken in pass 1 already, since page_header starts the
            // listing before pass 2 reads a line. Pass 2 then applies each width where it stands
            // and reports the bad ones.
            if (!page_width_set_ && v && in_range(*v, 40, 255)) {
                pager_.page_width = *v;
                page_width_set_ = true;
            }
            break;
        }
        if (!v) {
            assembler_error(kErrFirstUndefined);
        } else if (!in_range(*v, 40, 255)) {
            assembler_error(kErrPageWidth);
        } else {
            pager_.page_width = *v;
        }
        break;
    }
    case kFormHeader:
        // Read in pass 1 so that the header is set before the first page begins. A subheader is
        // taken in pass 2, where the source reaches it.
        if (pass2) break;
        if (header_set_) {
            assembler_error(kErrHeaderTwice);
            break;
        }
        pager_.header = raw_operand(p, true).substr(0, 255);
        header_set_ = true;
        break;
    case kFormSubheader:
        if (pass2) pager_.subheader = raw_operand(p, true).substr(0, 255);
        break;
    case kFormCycleOn:
        if (pass2) {
            cycle_total_ = 0;
            cycle_adder_on_ = true;
        }
        break;
    case kFormCycleOff:
        if (pass2) {
            cycle_adder_on_ = false;
            if (listing_on_) list_text("TOTAL CYCLES = " + std::to_string(cycle_total_) + " decimal", 22);
        }
        break;
    case kFormMap:
        // Stays off for the older variant, which takes no entries for single lines.
        if (pass2) map_entries_on_ = out_.map() && out_.map()->variant() == debuginfo::MapVariant::current;
        break;
    case kFormNoMap:
        if (pass2) map_entries_on_ = false;
        break;
    case kFormMacro:
        if (pass2) {
            // The macro was defined in pass 1; its lines only have to be passed over here.
            pass_over_macro();
        } else {
            define_macro(p);
        }
        break;
    case kFormMacroEnd: break;
    case kFormDefine:
    case kFormSetNot: {
        if (pass2) break;
        const std::string name = fold_name(read_word(p.operand_begin, p.code_end), opt_.case_sensitive, 255);
        auto defined = assembler::Conditions::Define::added;
        // Both directives enter the name: kFormDefine as true, kFormSetNot as false.
        grow(Store::labels, [&] { defined = conditions_.define(name, form == kFormDefine); });
        if (defined == assembler::Conditions::Define::duplicate) assembler_error(kErrConditionDefined);
        break;
    }
    case kFormIf:
    case kFormIfCond:
    case kFormIfNdef:
    case kFormElse:
    case kFormEndif: handle_conditional(p); break;
    case kFormInclude: do_include(p); break;
    default: break;
    }
}

// A line whose bytes run past its segment's limit is reported at that line, once per
// segment; the segment table at the end of the run could only name the listing line.
bool Run::line_fits_segment() {
    Segment& s = segments_[current_segment_];
    // An absolute segment from 0xFFFE with limit 0xFFFF holds 2 bytes, as lc_ may reach 0x10000; a
    // third does not fit. A segment still at its start has stored nothing, so a start above the
    // limit is not reported yet.
    const bool beyond = s.kind == 'R' ? lc_ > s.limit : lc_ != s.start && lc_ > s.limit + 1;
    if (!beyond) return true;
    if (!s.overflow_reported) {
        s.overflow_reported = true;
        // The general kind makes the message name the source file and line.
        assembler_error(kErrAllocation, MessageKind::general);
    }
    // Also returned for later lines after the one report, so their bytes are not emitted either.
    return false;
}

void Run::emit_line_bytes() {
    assembler::ObjectRecords* object = out_.object();
    if (!object || bytes_.empty()) return;
    // Set only when the output is not already at this line's address, so consecutive lines
    // continue without a break.
    if (object->next_address() != static_cast<std::uint32_t>(line_address_))
        object->set_address(static_cast<std::uint32_t>(line_address_));
    // Written out piece by piece: a line of millions of bytes, or a fill repeated as often,
    // is not held whole as record text.
    constexpr std::size_t kPiece = 1u << 14;
    const std::span<const std::uint8_t> bytes(bytes_);
    // Counts repeats beyond the first copy: with repeat_ at 0 the bytes go out once.
    for (std::int64_t i = 0; i <= repeat_; ++i) {
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
            // 40000 bytes go out as 16384, 16384 and 7232, with a spill after each piece to keep
            // the held text small.
            object->append(bytes.subspan(at, std::min(kPiece, bytes.size() - at)));
            if (!out_.spill_object()) assembler_error(kErrObjectWrite);
        }
    }
}

}  // namespace varnok::asm08
