// The two passes: labels and sizes in pass 1, bytes, listing, object records and MAP
// entries in pass 2; the directives.
#include "base/kstring.h"
#include "run.h"

namespace varnok::asmcf {

namespace {

bool in_range(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

// Expects upper case, which parse_line() has already given the label. Only one digit from 0 to 7
// counts as a register, so A7 is refused and A8 or D10 is an ordinary label.
bool is_reserved(std::string_view name) {
    if (name.size() == 2 && (name[0] == 'A' || name[0] == 'D') && name[1] >= '0' && name[1] <= '7') return true;
    return name == "PC" || name == "CCR" || name == "SR";
}

}  // namespace

// The expression evaluator gets its labels here. In pass 1 a label further down is not yet found,
// which is why callers accept an undefined value then; pass 2 sees all that pass 1 defined.
bool Run::find_symbol(std::string_view name, assembler::FoundSymbol& found) {
    auto it = symbols_.find(name);
    if (it == symbols_.end()) return false;
    found.value = it->second.value;
    found.flags = assembler::kSymbolDefined;
    return true;
}

// Both passes must start from the same state, because pass 2 takes the recorded size choices by
// position. The symbols and the recorded choices themselves are kept, since pass 2 depends on
// them.
void Run::reset_pass() {
    src_.reset();
    conditions_.reset();
    lc_ = 0;
    base_ = 16;
    sizing_ = false;
    choice_index_ = 0;
    // The main file is number 1 and includes count on from 2, in the same order in both passes.
    file_counter_ = 1;
    const std::string name = main_path_.generic_string();
    src_.open(main_path_, name, 1);
    view_.show_current_file(shorten_path(upper_case(name)));
    if (pass_ == 2 && out_.object()) out_.object()->set_address(0);
}

// A LineStop gives up the rest of one line only; `error_code_` decides whether the pass ends. In
// pass 2 the line is finished before that test, so the line that ends the pass can still be
// listed.
void Run::run_pass(int pass) {
    pass_ = pass;
    ctx_.pass = pass;
    reset_pass();
    while (error_code_ == 0 && read_line()) {
        if (error_code_ == 0) {
            try {
                process_line();
            } catch (const LineStop&) {
            }
        }
        if (pass_ == 2) finish_line();
        if (error_code_ != 0) break;
        view_.process_events();
        if (view_.abort_requested()) set_error(kErrAborted);
    }
}

bool Run::read_line() {
    if (pass_ == 2) detail_.clear();
    p_.reset();
    operand_count_ = 0;
    byte_count_ = 0;
    reserved_ = 0;
    macro_call_line_ = false;
    table_line_ = false;
    line_listed_ = false;
    in_macro_definition_ = false;
    // Taken before the line is acted on: a directive that starts skipping is itself not skipped,
    // while the one that ends it still counts as skipped.
    line_skipped_ = conditions_.skipping();
    // Kept for the whole line, because `lc_` moves on while listing, MAP entry and object bytes
    // still need the start address.
    line_address_ = lc_;
    try {
        if (!src_.next_line()) return false;
    } catch (const LineStop&) {
        return true;  // the expansion line could not be built; the error ends the pass
    }
    if (line_.text.size() >= 254) set_error(kErrParameter, kDetailLineTooLong);
    return true;
}

void Run::process_line() {
    parse_line();
    if (p_.comment) return;
    if (line_skipped_) {
        // Only these are acted on while lines are skipped.
        if (!p_.row) return;
        // Blocks nested in skipped text must still be entered and left, or the ends would no
        // longer pair up. Macro definitions are read through as a whole, so directives in their
        // bodies do not act here.
        switch (p_.row->handler) {
        case kMacroStart:
        case kMacroEnd:
        case kSet:
        case kSetNot:
        case kIf:
        case kIfNot:
        case kElseIf:
        case kEndIf:
        case kInclude: directive(); break;
        default: break;
        }
        return;
    }
    // The label is defined before the directive runs. It therefore gets the address before an ORG,
    // space or alignment moves `lc_`, and EQU can then replace that value.
    if (p_.has_label && pass_ == 1) define_label(p_.label);
    if (p_.row) {
        table_line_ = true;
        if (p_.row->is_instruction()) {
            encode_instruction();
        } else {
            directive();
        }
    } else if (p_.macro >= 0) {
        start_macro_call();
    }
}

// Pass 2: the line's listing, MAP entry and object bytes.
void Run::finish_line() {
    // skip_macro_definition() lists its lines itself and sets the flag, so the last of them is not
    // listed twice.
    if (!line_listed_) list_line();
    write_map_entry();
    if (byte_count_ > 0) {
        if (assembler::ObjectRecords* object = out_.object()) {
            // A new address is set only when this line does not follow on from the bytes already
            // recorded.
            if (object->next_address() != static_cast<std::uint32_t>(line_address_))
                object->set_address(static_cast<std::uint32_t>(line_address_));
            object->append(std::span<const std::uint8_t>(bytes_, byte_count_));
            if (!out_.spill_object()) set_error(kErrObjectWrite);
        }
    }
    if (hooks_.on_line && !line_skipped_ && !in_macro_definition_) {
        EncodedLine e;
        e.file = src_.location_name();
        e.line = src_.location_line();
        e.address = static_cast<std::uint32_t>(line_address_);
        e.bytes.assign(bytes_, bytes_ + byte_count_);
        e.text = line_.text;
        e.from_macro = line_.from_macro;
        hooks_.on_line(e);
    }
}

void Run::define_label(const std::string& name) {
    if (is_reserved(name)) fail(kErrReservedLabel);
    bool inserted = false;
    // try_emplace leaves an existing entry alone, so a duplicate label keeps its first value.
    store([&] { inserted = symbols_.try_emplace(name, Symbol{lc_}).second; });
    if (!inserted) fail(kErrDuplicateLabel);
}

// Takes 64 bits so that callers can add to `lc_` without overflow before the result is narrowed to
// 32.
void Run::new_location(std::int64_t address) {
    lc_ = static_cast<std::int32_t>(address);
    if (pass_ == 2 && out_.object()) out_.object()->set_address(static_cast<std::uint32_t>(lc_));
}

// The operand field's one expression: its value, or nullopt while a label in it is undefined.
std::optional<std::int32_t> Run::single_value(std::size_t pos, std::size_t end) {
    CfOperand o;
    const std::size_t stop = evaluate_at(pos, end, o);
    // Only a blank or tab may follow the expression; text after that is ignored.
    if (stop < end && line_.text[stop] != ' ' && line_.text[stop] != '\t') fail(kErrExpression);
    if (o.undefined) return std::nullopt;
    return static_cast<std::int32_t>(o.value);
}

// Pass 1 only adds up the size and pass 2 also stores the bytes, so the two counts must agree or
// later labels would shift. `lc_` moves once at the end, which leaves it unchanged when an item
// fails.
void Run::data_directive(int unit) {
    const std::string& t = line_.text;
    std::size_t pos = p_.operand_begin;
    const std::size_t end = p_.code_end;
    const std::size_t u = static_cast<std::size_t>(unit);
    std::int64_t size = 0;
    while (pos < end && t[pos] != ' ' && t[pos] != '\t') {
        assembler::ExprSlot slot;
        // Each item is evaluated with the address of the line's start, not its own place in the
        // list.
        ctx_.location = line_address_;
        ctx_.pass = pass_;
        ctx_.base = base_;
        ctx_.expansion = line_.from_macro ? line_.expansion : -1;
        pos = expressions_.evaluate(t, pos, end, ctx_, *this, slot);
        if (slot.unknown_name) detail_ = kDetailUnknownLabel;
        if (slot.empty) fail(kErrExpression);
        if (slot.is_string) {
            // A string is filled up with zero bytes to a whole number of units: 5 characters with
            // unit 4 give (5 + 3) / 4 * 4 = 8 bytes, 3 of them zero.
            const std::size_t padded = (slot.text.size() + u - 1) / u * u;
            size += static_cast<std::int64_t>(padded);
            if (pass_ == 2) {
                if (byte_count_ + padded > sizeof bytes_) fail(kErrForm);
                for (std::size_t i = 0; i < padded; ++i)
                    bytes_[byte_count_++] = i < slot.text.size() ? static_cast<std::uint8_t>(slot.text[i]) : 0;
            }
        } else {
            size += unit;
            if (pass_ == 2) {
                // In pass 1 an undefined label is let through, since the item's size does not
                // depend on its value.
                if (slot.invalid) fail(kErrUndefinedLabel);
                if (byte_count_ + u > sizeof bytes_) fail(kErrForm);
                const auto v = static_cast<std::uint32_t>(slot.value);
                // The high byte goes first: 0x1234 with unit 2 is stored as 12, 34.
                for (int i = unit - 1; i >= 0; --i) bytes_[byte_count_++] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        }
        if (pos < end && t[pos] == ',') {
            ++pos;
            // A trailing comma announces an item that is not there.
            if (pos >= end || t[pos] == ' ' || t[pos] == '\t') fail(kErrExpression);
            continue;
        }
        if (pos < end && t[pos] != ' ' && t[pos] != '\t') fail(kErrExpression);
        break;
    }
    lc_ += static_cast<std::int32_t>(size);
}

void Run::directive() {
    const OpcodeEntry& row = *p_.row;
    const bool pass2 = pass_ == 2;
    const std::size_t pos = p_.operand_begin;
    const std::size_t end = p_.code_end;
    switch (row.handler) {
    case kDataByte: data_directive(1); break;
    case kDataWord: data_directive(2); break;
    case kDataLong: data_directive(4); break;
    case kSizingOn:
    case kSizingOff:
        if (pass2 && (line_address_ & 1) != 0) fail(kErrOddAddress);
        // Set in both passes, so that pass 2 asks for size choices at the same places where pass 1
        // recorded them.
        sizing_ = row.handler == kSizingOn;
        break;
    case kMacroStart:
        if (pass2) {
            skip_macro_definition();
        } else {
            define_macro();
        }
        break;
    case kMacroEnd: break;
    case kSet:
    case kSetNot: {
        if (pass2) break;
        // Both directives share one count; the 26th definition is refused.
        if (condition_count_ >= 25) fail(row.handler == kSet ? kErrTooManyConditionsSet : kErrTooManyConditionsSetNot);
        const std::string name = assembler::fold_name(first_word(pos, end), false, 16);
        store([&] { conditions_.define(name, row.handler == kSet); });
        ++condition_count_;
        break;
    }
    case kIf:
    case kIfNot: {
        // The name is folded exactly as in kSet, or the lookup would miss it.
        const bool* value = conditions_.value(assembler::fold_name(first_word(pos, end), false, 16));
        if (!value) fail(row.handler == kIf ? kErrConditionNotFoundIf : kErrConditionNotFoundIfNot);
        conditions_.enter_block();
        conditions_.set_skipping(row.handler == kIf ? !*value : *value);
        break;
    }
    case kElseIf: conditions_.other_part(); break;
    case kEndIf: conditions_.leave_block(); break;
    case kInclude: include_file(); break;
    case kBase: {
        // The operand is evaluated with the base still in force, not the one being set.
        const auto v = single_value(pos, end);
        if (!v || (*v != 2 && *v != 8 && *v != 10 && *v != 16)) fail(kErrBase);
        base_ = *v;
        break;
    }
    case kPage:
        if (pass2 && listing_on_ && (!line_.from_include || opt_.include_lines)) pager_.request_new_page();
        break;
    case kPageLength:
        if (pass2) {
            const auto v = single_value(pos, end);
            if (!v || !in_range(*v, 10, 255)) fail(kErrPageLength);
            pager_.page_length = *v;
        }
        break;
    case kPageWidth:
        if (pass2) {
            const auto v = single_value(pos, end);
            if (!v || !in_range(*v, 40, 255)) fail(kErrPageWidth);
            pager_.page_width = *v;
        }
        break;
    case kSubheader:
        // Set during pass 2, so that a subheader changes as the listing reaches its line.
        if (pass2) pager_.subheader = upper_case(quoted_text(pos, false));
        break;
    case kHeader:
        // The header is taken in pass 1, so it is known before the first line is listed.
        // `header_set_` is not cleared between passes; acting on the line again would report it as
        // a second header.
        if (pass2) break;
        if (header_set_) fail(kErrHeaderTwice);
        pager_.header = upper_case(quoted_text(pos, false));
        header_set_ = true;
        break;
    case kNoTrunk: break;
    case kSpace: {
        const auto v = single_value(pos, end);
        if (!v || *v < 0) {
            // A negative size is an error in both passes, an undefined one only in pass 1. In pass
            // 2 an undefined size reserves nothing.
            if (!pass2 || v) fail(kErrSpaceUndefined);
        }
        reserved_ = v ? *v : 0;
        new_location(static_cast<std::int64_t>(lc_) + reserved_);
        break;
    }
    case kEqu: {
        const auto v = single_value(pos, end);
        if (pass2) break;
        if (!v) fail(kErrEquUndefined);
        // Replaces the line address that define_label() stored. The value must be known in pass 1,
        // so an EQU cannot refer to a label further down.
        if (p_.has_label) symbols_[p_.label].value = *v;
        break;
    }
    case kAlign: {
        const std::int64_t unit = p_.size == 'W' ? 2 : 4;
        // Rounds up to a multiple of `unit`, which must be a power of two for the mask to work.
        // From 0x1001, size W gives 0x1002 and otherwise 0x1004; an address already aligned stays.
        new_location((static_cast<std::int64_t>(lc_) + unit - 1) & ~(unit - 1));
        break;
    }
    case kOrg: {
        const auto v = single_value(pos, end);
        if (!v) {
            if (!pass2) fail(kErrOrgUndefined);
            break;
        }
        new_location(*v);
        break;
    }
    case kList:
        // Listing comes back only if it was asked for and its output is still open, so this cannot
        // revive a listing that was dropped.
        if (pass2) listing_on_ = opt_.listing && out_.listing_open();
        break;
    case kNoList:
        if (pass2) listing_on_ = false;
        break;
    default: break;
    }
}

}  // namespace varnok::asmcf
