// The listing file, the symbol table, the memory tables and the MAP entries of pass 2.
#include <algorithm>

#include "base/kstring.h"
#include "run.h"

namespace varnok::asm08 {

// A failed write does not return to the caller: listing_write_failed drops the listing, closes the
// sources and throws RunAborted, so callers need no check.
void Run::write_listing_line(std::string_view line) {
    if (!out_.listing_line(line)) listing_write_failed();
}

// Callers pass 22 for source lines because their text starts after 7 columns of address, 8 of
// bytes, 2 blanks, 4 of line number and 1 blank. The cycle column adds 5 more, so it is added here
// and not by the callers.
void Run::list_text(std::string_view text, int indent) {
    pager_.text(text, static_cast<std::size_t>(indent) + (opt_.cycles ? 5u : 0u));
}

// Keeps one entry for an end position, so a name reached twice at the same place gets its suffix
// once.
void Run::local_name_used(std::size_t end, std::string_view suffix) {
    for (const LocalNameUse& u : local_names_)
        if (u.end == end) return;
    grow(Store::temporaries, [&] { local_names_.push_back({end, std::string(suffix)}); });
}

// The line as listed names the local labels it reached, suffix and all.
void Run::show_local_names() {
    if (local_names_.empty()) return;
    // Inserting from right to left keeps the remaining positions valid. With names ending at 3 and
    // 10, a suffix put in at 3 first would shift the second place.
    std::sort(local_names_.begin(), local_names_.end(),
              [](const LocalNameUse& a, const LocalNameUse& b) { return a.end > b.end; });
    // A position equal to the length appends; one beyond it is skipped, since insert would throw.
    for (const LocalNameUse& u : local_names_)
        if (u.end <= line_.text.size()) line_.text.insert(u.end, u.suffix);
    local_names_.clear();
}

// The line number advances only for lines that get this far. find_symbol stores the same counter
// while the line is processed, before it moves on, so cross references match the numbers printed
// here.
void Run::list_source_line(const ParsedLine& p) {
    if (!listing_on_) return;
    if (p.prefix == '.') return;
    if (line_.from_macro && !opt_.macro_lines) return;
    if (line_.from_include && !opt_.include_lines) return;

    std::string out;
    // Lines that place nothing in memory, such as an EQU, get blanks of the same width, so the
    // columns stay aligned.
    const bool located = !line_skipped_ && (!bytes_.empty() || reserved_ != 0 || macro_call_line_);
    out += located ? " " + word_to_hex(static_cast<std::uint16_t>(line_address_)) + "  " : std::string(7, ' ');
    if (opt_.cycles)
        out += (instruction_line_ && !line_skipped_) ? "[" + byte_to_hex(static_cast<std::uint8_t>(line_cycles_)) + "] "
                                                     : std::string(5, ' ');
    std::string field;
    if (!line_skipped_) {
        if (macro_call_line_) {
            field = "macro   ";
        } else if (equ_line_ && p.has_label) {
            // Looked up directly, because find_symbol would add a cross reference for merely
            // printing the value.
            auto it = symbols_.find(p.label);
            if (it != symbols_.end()) field = long_to_hex(static_cast<std::uint32_t>(it->second.value));
        } else {
            for (std::size_t i = 0; i < bytes_.size() && i < 4; ++i) field += byte_to_hex(bytes_[i]);
        }
    }
    field.resize(8, ' ');
    out += field;
    out += "  ";
    out += pad_left(std::to_string(source_line_number_), 4);
    out += ' ';
    out += line_.text;
    list_text(out, 22);
    // Taken before the continuation lines below are written: write_map_entry must point at the
    // line that holds the source text.
    printed_listing_line_ = pager_.last_text_line();
    line_printed_ = true;
    ++source_line_number_;

    if (!line_skipped_) {
        // Four bytes fill the 8-character field, so the rest go on lines of their own under it.
        // Ten bytes give lines of 4, 4 and 2.
        for (std::size_t i = 4; i < bytes_.size(); i += 4) {
            std::string more(opt_.cycles ? 12 : 7, ' ');
            for (std::size_t k = i; k < bytes_.size() && k < i + 4; ++k) more += byte_to_hex(bytes_[k]);
            more += ' ';
            list_text(more, 22);
        }
        // bytes_ holds a single unit of a fill; the dots stand for the repetitions.
        if (fill_line_) list_text(opt_.cycles ? "  ...       ..." : "  ...  ...", 22);
    }
}

// The 6 characters of " macro" plus 11 blanks make 17 columns, the same as address, bytes and gap
// in list_source_line; with cycles it is 22. The line number thus lands in the same column.
void Run::list_macro_line() {
    if (!listing_on_) return;
    if (line_.from_include && !opt_.include_lines) return;
    if (line_.from_macro && !opt_.macro_lines) return;
    std::string out = " macro";
    out.append(opt_.cycles ? 16 : 11, ' ');
    out += pad_left(std::to_string(source_line_number_), 4);
    out += ' ';
    out += line_.text;
    list_text(out, 22);
    ++source_line_number_;
}

void Run::list_symbol_table() {
    if (!listing_on_) return;
    list_text("", 13);
    list_text(" Symbol Table ", 13);
    list_text("", 13);
    for (const auto& [name, sym] : symbols_) {
        list_text(" " + long_to_hex(static_cast<std::uint32_t>(sym.value)) + "  " + name, 13);
        if (!opt_.cross_reference) continue;
        std::string refs(12, ' ');
        for (const CrossReference& r : sym.references) {
            refs += ' ';
            refs += pad_left(std::to_string(r.line), 4);
            refs += r.mark;
            // A reference takes 6 characters while its line number has at most four digits, so a
            // row is flushed at 12 + 39 * 6 = 246, after 39 references.
            if (refs.size() > 245) {
                list_text(refs, 13);
                refs.assign(12, ' ');
            }
        }
        // Nothing but the 12 blanks means no references, or none left after a flush, and no empty
        // row is listed.
        if (refs.size() > 12) list_text(refs, 13);
    }
}

void Run::list_error_lines(std::string_view error_line, std::string_view located, bool fatal) {
    if (!listing_on_ || !out_.listing_open()) return;
    if (!error_line.empty()) list_text(error_line, 22);
    list_text(located, 22);
    if (fatal) list_text("***** FATAL ERROR ***** ASSEMBLY ABORTED *****", 22);
}

// Uses the segment ends of pass 2, so the segment still open must be closed before the call. Kinds
// other than 'R' count as absolute. The pointers stay valid because segments_ does not grow here.
void Run::check_memory_use() {
    std::vector<const Segment*> absolute;
    std::vector<const Segment*> relative;
    for (const Segment& s : segments_) (s.kind == 'R' ? relative : absolute).push_back(&s);
    auto by_start = [](const Segment* a, const Segment* b) { return a->start < b->start; };
    std::stable_sort(absolute.begin(), absolute.end(), by_start);
    std::stable_sort(relative.begin(), relative.end(), by_start);

    if (!absolute.empty() && listing_on_) {
        list_text("", 22);
        list_text(" Absolute Memory Utilization by Segments", 22);
        list_text("   Address Range       Length     Segment Name", 22);
        list_text("-------------------  ----------  --------------", 22);
    }
    bool any = false;
    std::int64_t reach = 0;
    for (const Segment* s : absolute) {
        const std::int64_t length = s->end - s->start;
        // An empty segment occupies nothing, and its last address, end - 1, would lie below its
        // start.
        if (length == 0) continue;
        if (listing_on_) {
            list_text(" " + long_to_hex(static_cast<std::uint32_t>(s->start)) + "-" +
                          long_to_hex(static_cast<std::uint32_t>(s->end - 1)) + "    " +
                          long_to_hex(static_cast<std::uint32_t>(length)) + "    " + s->name,
                      22);
        }
        // With the segments sorted by start, comparing with the highest end so far is enough.
        // After 0x100 to 0x1FF reach is 0x200, so a start of 0x1F0 overlaps.
        if (any && s->start < reach) assembler_error(kErrOverlap);
        // limit is the last usable address while end is one past the last byte: a limit of 0xFFFF
        // allows an end of 0x10000. A segment already reported by line_fits_segment is not
        // reported again.
        if (s->end > s->limit + 1 && !s->overflow_reported) assembler_error(kErrAllocation);
        // The maximum matters when a short segment lies inside a long one: its lower end must not
        // hide a later overlap with the long one.
        reach = any ? std::max(reach, s->end) : s->end;
        any = true;
    }
    if (relative.empty()) return;
    // A single relative segment is enough for this error, even an empty one, when S-records are
    // asked for.
    if (opt_.srecords) assembler_error(kErrRelocation);
    if (listing_on_) {
        list_text("", 22);
        list_text("RELATIVE MEMORY ALLOCATION", 22);
        list_text(" ADDRESS  LENGTH   NAME", 22);
    }
    for (const Segment* s : relative) {
        const std::int64_t length = s->end - s->start;
        if (listing_on_)
            list_text(" " + long_to_hex(static_cast<std::uint32_t>(s->start)) + " " +
                          long_to_hex(static_cast<std::uint32_t>(length)) + " " + s->name,
                      22);
        // For relative segments the end itself must not exceed limit, the same test as in
        // line_fits_segment.
        if (s->end > s->limit && !s->overflow_reported) assembler_error(kErrAllocation);
    }
}

void Run::write_map_entry(const ParsedLine& p) {
    debuginfo::MapFileWriter* map = out_.map();
    if (!map || !map_entries_on_ || line_skipped_ || p.ignore) return;
    const bool code = p.row && p.row->is_instruction();
    if (!p.has_label && !code) return;
    // Entries then refer to listing lines, and a line that was not printed has none.
    if (opt_.map_listing_lines && !line_printed_) return;
    std::uint32_t address = static_cast<std::uint32_t>(line_address_);
    // The entry of an EQU label carries the label's value instead of the location counter.
    if (equ_line_ && p.has_label) {
        auto it = symbols_.find(p.label);
        if (it != symbols_.end()) address = static_cast<std::uint32_t>(it->second.value);
    }
    const bool located = !bytes_.empty() || reserved_ != 0 || macro_call_line_;
    std::uint8_t file = 0;
    std::uint16_t line = 0;
    // Without a place in memory, the file and line stay 0. Under map_listing_lines the file number
    // is 1, because start_outputs gives the listing as the map's first file.
    if (located) {
        file = opt_.map_listing_lines ? 1 : src_.location_file_number();
        line = static_cast<std::uint16_t>(opt_.map_listing_lines ? printed_listing_line_ : src_.location_line());
    }
    const std::string name = p.has_label ? p.label.substr(0, static_cast<std::size_t>(opt_.map_label_limit)) : "";
    if (map->write_entry(address, file, line, name) != debuginfo::MapWriteError::none)
        assembler_error(kErrMapWrite);
}

}  // namespace varnok::asm08
