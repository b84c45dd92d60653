/*
 * Reads a big-endian 32-bit ELF executable, hands out its loadable bytes in records of at most 256
 * bytes and passes its DWARF information to a DebugStore. open() checks the tables against the
 * file size, then builds the segment list and parses the abbreviations and units. read_object()
 * walks the segments in address order through a cursor kept in the reader, and read_debug() uses
 * the parsed units for the line programs and the entry walk before it adds symbol-table labels.
 * The first failure stays in error_ and is copied to the state; release_tables() drops the file
 * and what was built from it.
 */
#include "debuginfo/readers/elf_reader.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "debuginfo/byte_cursor.h"
#include "debuginfo/store.h"
#include "base/kstring.h"

namespace varnok::debuginfo {

namespace {

// Values and record sizes of the 32-bit ELF format. The sizes are those in the file, so bounds are
// computed from them and not from sizeof of the reader's own structures.
constexpr std::uint32_t kPtLoad = 1;
constexpr std::uint32_t kShtNobits = 8;
constexpr std::uint32_t kShtSymtab = 2;
constexpr std::uint32_t kShfAlloc = 2;
constexpr std::uint32_t kShfExecInstr = 4;
constexpr std::size_t kSymbolSize = 16;
constexpr std::size_t kElfHeaderSize = 52;
constexpr std::size_t kProgramHeaderSize = 32;
constexpr std::size_t kSectionHeaderSize = 40;
// Upper limit on the bytes read_object() delivers in one call.
constexpr std::size_t kMaxRecord = 256;

std::string hex8(std::uint32_t v) { return long_to_hex(v); }

}  // namespace

ElfDwarfReader::ElfDwarfReader(ReaderHost host, ElfReaderOptions options)
    : LoadFileReader(std::move(host)), options_(std::move(options)) {}

void ElfDwarfReader::identify(ReaderState& state) { state.format_name = "ELF/DWARF"; }

std::string ElfDwarfReader::file_filter() const { return "ELF/DWARF(2.0) | *.elf;*.abs;*.bin;*.out"; }

// The code comes from the state, but file_name_ and detail_ come from the reader. Ask for the text
// before the next probe(), open() or read_debug(), since these clear detail_.
void ElfDwarfReader::error_text(ReaderState& state) {
    std::string t;
    switch (state.error_code) {
        case elf_error::not_found: t = "ERROR - Load file " + file_name_ + " does not exist."; break;
        case elf_error::bad_magic: t = "ERROR - Invalid ELF header."; break;
        case elf_error::not_executable: t = "ERROR - File is not an executable ELF file."; break;
        case elf_error::not_big_endian: t = "ERROR - ELF file format is not Big Endian."; break;
        case elf_error::no_program_headers: t = "ERROR - ELF file contains no program headers."; break;
        case elf_error::not_32_bit: t = "ERROR - ELF file is not 32 bit format."; break;
        case elf_error::no_loadable_segments: t = "ERROR - ELF program headers specify no loadable segments."; break;
        case elf_error::no_allocatable_sections:
            t = "ERROR - ELF section headers specify no allocatable sections.";
            break;
        case elf_error::no_debug_line:
            t = "ERROR - ELF file contains no .debug_line section. Recompile file to include DWARF 2.0 debug "
                "information.";
            break;
        case elf_error::file_table_full: t = "ERROR - Memory allocation error during debug file analysis."; break;
        case elf_error::line_table_full: t = "ERROR - Memory allocation error during debug line analysis."; break;
        case elf_error::unit_version: t = "ERROR - Debug information is not Dwarf version 2.0. "; break;
        case elf_error::dwarf_version_1:
            t = "ERROR - Debug information is Dwarf version 1. Debugger currently supports version 2.0 only.";
            break;
        case elf_error::out_of_memory: t = "ERROR - Memory allocation error. "; break;
        case elf_error::line_version:
            t = "ERROR - DWARF line number information is not version 2.0  Debug information not loaded.";
            break;
        case elf_error::abbreviations:
            t = "ERROR - DWARF debug abbreviation information is not valid  Debug information not loaded.";
            break;
        case elf_error::damaged_file: t = "ERROR - ELF file " + file_name_ + " is damaged: " + detail_ + "."; break;
        case elf_error::damaged_dwarf:
            t = "ERROR - DWARF debug information is damaged: " + detail_ + ".  Debug information not loaded.";
            break;
        default: t = "ERROR - Unknown"; break;
    }
    state.error_text = t;
}

// The first failure wins: once error_ is set, later calls change neither the code nor the detail.
// A caller can therefore report a general failure after a helper has already recorded the precise
// one.
void ElfDwarfReader::fail(std::uint8_t code, std::string detail) {
    if (error_ == 0) {
        error_ = code;
        detail_ = std::move(detail);
    }
}

// bytes_ comes from file_, so file_ is kept as long as the bytes are in use; release_tables()
// drops the two together.
bool ElfDwarfReader::load_bytes(const ReaderState& state) {
    file_ = open_load_file(state, "elf");
    if (!file_) {
        fail(elf_error::not_found);
        return false;
    }
    bytes_ = file_->bytes();
    return true;
}

// Header checks in the order the codes are given; `full` adds the machine warning.
bool ElfDwarfReader::read_header(ReaderState& state, bool full) {
    (void)state;
    static constexpr std::uint8_t kMagic[4] = {0x7F, 'E', 'L', 'F'};
    // The size test comes first, so that memcmp has its four bytes and the fixed reads below stay
    // in range: 16 identification bytes, two 16-bit fields, five 32-bit fields and six 16-bit
    // fields make 16 + 4 + 20 + 12 = 52.
    if (bytes_.size() < kElfHeaderSize || std::memcmp(bytes_.data(), kMagic, 4) != 0) {
        fail(elf_error::bad_magic);
        return false;
    }
    ByteCursor c(bytes_);
    for (auto& b : header_.ident) b = c.u8();
    // Records the code, shows its text to the host at once and yields false, so a check can return
    // the result directly. The bad-magic path above does not use it and stays quiet.
    auto say = [&](std::uint8_t code) {
        fail(code);
        host_.status(error_text_of(code));
        return false;
    };
    // Identification byte 4 is the word size (1 for 32 bit) and byte 5 the byte order (2 for big
    // endian). Both must be tested before the first be16(): in a little-endian file the type 2
    // would read as 0x0200 and be reported as not executable.
    if (header_.ident[4] != 1) return say(elf_error::not_32_bit);
    if (header_.ident[5] != 2) return say(elf_error::not_big_endian);
    header_.type = c.be16();
    if (header_.type != 2) return say(elf_error::not_executable);
    header_.machine = c.be16();
    // A machine number outside the list is only warned about; the file is still accepted.
    if (full && std::find(options_.silent_machines.begin(), options_.silent_machines.end(), header_.machine) ==
                    options_.silent_machines.end())
        host_.status("WARNING - Unknown value specified for target architecture");
    header_.version = c.be32();
    header_.entry = c.be32();
    header_.phoff = c.be32();
    header_.shoff = c.be32();
    header_.flags = c.be32();
    header_.ehsize = c.be16();
    header_.phentsize = c.be16();
    header_.phnum = c.be16();
    header_.shentsize = c.be16();
    header_.shnum = c.be16();
    header_.shstrndx = c.be16();
    if (header_.phnum == 0) return say(elf_error::no_program_headers);
    return true;
}

// A light check that reads the header and builds no section or segment list. On success the file
// stays held and open_ is set; on failure it is released at once. open() starts afresh, so it does
// not depend on a probe.
void ElfDwarfReader::probe(ReaderState& state) {
    state.error_code = 0;
    error_ = 0;
    detail_.clear();
    open_ = false;
    if (load_bytes(state) && read_header(state, false)) open_ = true;
    if (!open_) release_tables();
    state.error_code = error_;
}

// The first section of that name wins, and nullptr means there is none. The pointer goes into
// sections_ and is void once release_tables() has run.
const ElfDwarfReader::Section* ElfDwarfReader::find_section(std::string_view name) const {
    for (const auto& s : sections_)
        if (s.name == name) return &s;
    return nullptr;
}

// Precondition: offset and size lie within the file, because subspan() does not check them.
// Compare them with the file size before calling this for a section that open() has not tested.
std::span<const std::uint8_t> ElfDwarfReader::section_bytes(const Section& s) const {
    return std::span<const std::uint8_t>(bytes_).subspan(s.h.offset, s.h.size);
}

// The steps build on each other: header, section table, section names, program headers, load
// segments, abbreviations, units and last the delivery cursor. open_ becomes true only at the very
// end, so a failure on the way leaves the reader closed.
void ElfDwarfReader::open(ReaderState& state) {
    state.error_code = 0;
    error_ = 0;
    detail_.clear();
    open_ = false;
    abbrev_read_ = info_read_ = false;
    release_tables();
    // Common exit for success and failure. Tables are dropped when an error was recorded, but
    // error_ and detail_ survive for error_text().
    auto done = [&] {
        if (error_) release_tables();
        state.error_code = error_;
    };
    if (!load_bytes(state) || !read_header(state, true)) return done();
    const std::uint64_t file_size = bytes_.size();
    has_sections_ = header_.shnum != 0;

    if (has_sections_) {
        // Larger entries are accepted, since the loop below steps by shentsize and reads just the
        // first 40 bytes. Smaller ones would make an entry's fields run into the next entry.
        if (header_.shentsize < kSectionHeaderSize) {
            fail_damaged("section header entries of " + std::to_string(header_.shentsize) + " bytes");
            return done();
        }
        // Computed in 64 bits because the header fields can wrap 32: an offset of 0xFFFFFFF0 with
        // two entries of 40 bytes ends at 0x100000040, which a 32-bit sum would turn into 0x40 and
        // let pass.
        const std::uint64_t table_end =
            std::uint64_t(header_.shoff) + std::uint64_t(header_.shentsize) * header_.shnum;
        if (table_end > file_size) {
            fail_damaged("the section header table lies outside the file");
            return done();
        }
        sections_.resize(header_.shnum);
        for (std::size_t i = 0; i < header_.shnum; ++i) {
            ByteCursor c(bytes_, header_.shoff + i * header_.shentsize);
            auto& h = sections_[i].h;
            h.name = c.be32();
            h.type = c.be32();
            h.flags = c.be32();
            h.addr = c.be32();
            h.offset = c.be32();
            h.size = c.be32();
            h.link = c.be32();
            h.info = c.be32();
            h.addralign = c.be32();
            h.entsize = c.be32();
        }
        // The index is tested before sections_ is indexed with it; the names are needed for
        // find_section() and for the checks that go by name.
        if (header_.shstrndx >= header_.shnum) {
            fail_damaged("the section name table index " + std::to_string(header_.shstrndx) + " is out of range");
            return done();
        }
        const auto& names = sections_[header_.shstrndx].h;
        if (std::uint64_t(names.offset) + names.size > file_size) {
            fail_damaged("the section name table lies outside the file");
            return done();
        }
        auto name_bytes = std::span<const std::uint8_t>(bytes_).subspan(names.offset, names.size);
        for (auto& s : sections_) {
            if (s.h.name >= name_bytes.size()) {
                // With an empty name table, a name offset of 0 is accepted and the section simply
                // stays nameless. Other offsets past the table mean damage.
                if (s.h.name != 0 || !name_bytes.empty()) {
                    fail_damaged("a section name lies outside the section name table");
                    return done();
                }
                continue;
            }
            ByteCursor c(name_bytes, s.h.name);
            std::string_view n = c.cstring();
            // Names are cut to 255 characters, so two longer names that differ only after that
            // compare equal.
            s.name.assign(n.substr(0, 255));
            if (s.name == ".vnkcrt0") has_vnkcrt0_ = true;
        }
        // Every section whose contents the reader uses or delivers must lie in the file.
        for (const auto& s : sections_) {
            // NOBITS sections occupy no bytes in the file, so their offset and size describe no
            // file range to test.
            if (s.h.type == kShtNobits || s.h.size == 0) continue;
            bool used = s.name.rfind(".debug_", 0) == 0;
            if (used && std::uint64_t(s.h.offset) + s.h.size > file_size) {
                fail_damaged("section " + s.name + " lies outside the file");
                return done();
            }
        }
        if (const Section* s = find_section(".debug_str"); s && s->h.size != 0) {
            debug_str_ = section_bytes(*s);
            has_debug_str_ = true;
            // The leading strings up to the first empty one are the ones read ahead.
            std::size_t p = 1;
            // Starts at 1, past the empty string that begins the table. For the bytes 0 a b c 0 d
            // e 0 0 the inner loop stops at 4 and p becomes 5, then at 7 and p becomes 8, where
            // the zero ends the scan, so the end is 8.
            while (p < debug_str_.size() && debug_str_[p] != 0) {
                while (p < debug_str_.size() && debug_str_[p] != 0) ++p;
                ++p;
            }
            // If the last string has no terminator, the ++p above steps one past the table; the
            // minimum brings it back.
            str_cache_end_ = std::min(p, debug_str_.size());
        }
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            const auto& h = sections_[i].h;
            // Flag 2 marks sections that take memory in the running program. The type mask passes
            // 1 (program contents) and 8 (NOBITS) but not 2 (symbol table). Empty sections are
            // left out because no address can fall into them.
            if ((h.flags & 2) && (h.type & 9) && h.size != 0) allocatable_.push_back(i);
        }
        // section_base_address() searches in this order. Indices are sorted and sections_ keeps
        // its file order, on which the link fields and the name table index rely.
        std::stable_sort(allocatable_.begin(), allocatable_.end(),
                         [&](std::size_t a, std::size_t b) { return sections_[a].h.addr < sections_[b].h.addr; });
    }

    const std::uint64_t ph_end = std::uint64_t(header_.phoff) + kProgramHeaderSize * header_.phnum;
    if (ph_end > file_size) {
        fail_damaged("the program header table lies outside the file");
        return done();
    }
    program_headers_.resize(header_.phnum);
    bool any_load = false;
    for (std::size_t i = 0; i < header_.phnum; ++i) {
        ByteCursor c(bytes_, header_.phoff + i * kProgramHeaderSize);
        auto& p = program_headers_[i];
        p.type = c.be32();
        p.offset = c.be32();
        p.vaddr = c.be32();
        p.paddr = c.be32();
        p.filesz = c.be32();
        p.memsz = c.be32();
        p.flags = c.be32();
        p.align = c.be32();
        if (p.type == kPtLoad) {
            any_load = true;
            // Only loadable segments with file contents are range-checked, since theirs are the
            // bytes read_object() copies. A segment with filesz 0 takes up memory but has nothing
            // to read.
            if (p.filesz > 0 && std::uint64_t(p.offset) + p.filesz > file_size) {
                fail_damaged("program segment " + std::to_string(i) + " lies outside the file");
                return done();
            }
        }
    }
    if (!any_load) {
        fail(elf_error::no_loadable_segments);
        return done();
    }

    // Without a section table the image can still be delivered. abbrev_read_ and info_read_ stay
    // false, which makes read_debug() pass over the DWARF steps.
    if (!has_sections_) {
        host_.status("WARNING - ELF/DWARF file contains no section header table.");
        host_.status("No debug information will be loaded.");
        if (!build_load_segments()) return done();
    } else {
        if (!build_load_segments()) return done();
        if (allocatable_.empty()) {
            fail(elf_error::no_allocatable_sections);
            return done();
        }
        // A missing .debug_abbrev or .debug_info is a warning and not an error, so the program
        // still loads. Abbreviations are read first because DWARF units describe their entries by
        // abbreviation codes.
        if (const Section* s = find_section(".debug_abbrev")) {
            abbrev_read_ = true;
            abbrev_file_offset_ = s->h.offset;
            abbrev_addr_ = s->h.addr;
            if (!read_abbreviations(section_bytes(*s))) return done();
        } else {
            host_.status("WARNING - ELF file does not contains DWARF 2.0 debug_abbrev section.");
            host_.status("Debug information will not be loaded");
        }
        if (abbrev_read_) {
            if (const Section* s = find_section(".debug_info")) {
                info_read_ = true;
                info_file_offset_ = s->h.offset;
                if (!read_units(section_bytes(*s))) return done();
                // The producer is taken after the units have been read, and its kind is found from
                // the upper-case form, so the case used in the file does not matter. A name that
                // matches none of the three gives kind 0.
                read_producer();
                std::string up = upper_case(producer_);
                producer_kind_ = (up == "ICC6812" || up == "A6812") ? 1 : up == "MW EABI PPC C-COMPILER" ? 2 : 0;
            } else {
                host_.status("WARNING - ELF file does not contains DWARF 2.0 debug_info section.");
                host_.status("Debug information will not be loaded");
            }
        }
    }

    cursor_segment_ = 0;
    bytes_left_ = 0;
    // Counts file bytes, not memory bytes: segments of 600 and 100 file bytes give 700, however
    // much memory they take.
    for (const auto& s : segments_) bytes_left_ += program_headers_[s.ph].filesz;
    // front() is valid here because build_load_segments() fails when the list would be empty.
    cursor_address_ = segments_.front().address;
    cursor_offset_ = program_headers_[segments_.front().ph].offset;
    state.object_address = cursor_address_;
    open_ = true;
    done();
}

// Makes two results from the program headers: the address range of the image, in virtual
// addresses, and the list of segments to deliver, in load addresses. Needs has_vnkcrt0_, so the
// section names must have been read before.
bool ElfDwarfReader::build_load_segments() {
    bool first = true;
    image_low_ = 0;
    image_high_ = 0;
    for (const auto& p : program_headers_) {
        if (p.type != kPtLoad) continue;
        if (first) {
            image_low_ = p.vaddr;
            first = false;
        }
        // Segments without file bytes still widen the range, because they take up memory. With
        // vaddr 0x1000 and memsz 0x200 the top is 0x11FF, the last address inside; memsz 0 falls
        // back to filesz.
        if (p.filesz > 0 || p.memsz > 0) {
            if (p.vaddr < image_low_) image_low_ = p.vaddr;
            std::uint32_t top = p.vaddr + (p.memsz ? p.memsz : p.filesz) - 1;
            if (top > image_high_) image_high_ = top;
        }
    }
    std::size_t same = 0, zero = 0;
    for (std::size_t i = 0; i < program_headers_.size(); ++i) {
        const auto& p = program_headers_[i];
        if (p.type != kPtLoad || p.filesz == 0) continue;
        // The address is a placeholder: it can be filled in only after the choice between physical
        // and virtual addresses below.
        segments_.push_back({i, 0});
        if (p.paddr == p.vaddr) ++same;
        if (p.paddr == 0) ++zero;
    }
    if (segments_.empty()) {
        fail(elf_error::no_loadable_segments);
        return false;
    }
    // The question makes sense only if the two kinds of address differ and the physical ones were
    // filled in. With pairs 0x1000/0x1000 and 0x2000/0x8000, same is 1 and zero is 0 out of 2
    // segments, so a choice is needed; if all physical addresses are 0, none is asked for.
    if (ask_load_address_ && same != segments_.size() && zero != segments_.size()) {
        // A .vnkcrt0 section settles the choice for physical addresses without asking the user.
        if (has_vnkcrt0_) {
            use_physical_address_ = true;
        } else {
            LoadAddressAnswer a;
            // Without a callback the default answer stands. "Don't ask again" also affects later
            // opens, because release_tables() does not reset ask_load_address_.
            if (host_.ask_load_address_field) a = host_.ask_load_address_field();
            use_physical_address_ = a.use_physical;
            if (a.dont_ask_again) ask_load_address_ = false;
        }
    }
    for (auto& s : segments_) {
        const auto& p = program_headers_[s.ph];
        s.address = use_physical_address_ ? p.paddr : p.vaddr;
    }
    // Delivery follows load addresses, so the sort must wait until the addresses are set. Each
    // entry carries its program header index and thus finds its data after the move.
    std::stable_sort(segments_.begin(), segments_.end(),
                     [](const LoadSegment& a, const LoadSegment& b) { return a.address < b.address; });
    return true;
}

// Delivers one record and moves the cursor. A segment of 600 bytes comes out as 256, 256 and 88.
// Empty object_data with error code 0 tells the caller that the image is finished; the same comes
// back if the reader is not open.
void ElfDwarfReader::read_object(ReaderState& state) {
    state.error_code = 0;
    state.object_data.clear();
    state.object_address = cursor_address_;
    if (!open_ || bytes_left_ == 0 || cursor_segment_ >= segments_.size()) return;
    const auto& seg = segments_[cursor_segment_];
    const auto& ph = program_headers_[seg.ph];
    // cursor_offset_ is a file offset, so subtracting the segment's own offset gives what has gone
    // out already. A record is cut at the segment's end and does not join two segments, whose
    // addresses need not adjoin.
    const std::uint64_t delivered = cursor_offset_ - ph.offset;
    const std::uint64_t in_segment = ph.filesz - delivered;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kMaxRecord, in_segment));
    state.object_data.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(cursor_offset_),
                             bytes_.begin() + static_cast<std::ptrdiff_t>(cursor_offset_ + n));
    bytes_left_ -= n;
    cursor_offset_ += n;
    // Advancing as soon as the segment is used up avoids an empty record in between, which would
    // look like the end: a 512-byte segment gives exactly two records.
    if (n == in_segment) {
        if (file_) file_->done_with(std::span<const std::uint8_t>(bytes_).subspan(ph.offset, ph.filesz));
        if (cursor_segment_ + 1 >= segments_.size()) {
            // After the last segment the cursor address stands just past the final byte, and the
            // next call reports it with no data.
            cursor_address_ = state.object_address + static_cast<std::uint32_t>(n);
            bytes_left_ = 0;
        } else {
            ++cursor_segment_;
            cursor_address_ = segments_[cursor_segment_].address;
            cursor_offset_ = program_headers_[segments_[cursor_segment_].ph].offset;
        }
    } else {
        cursor_address_ = state.object_address + static_cast<std::uint32_t>(n);
    }
}

// Runs after open(). The line programs go first, then the entry walk, then the labels, each only
// if nothing failed before. If abbreviations or units are missing, the DWARF part is passed over
// without an error.
void ElfDwarfReader::read_debug(ReaderState& state, DebugStore& store) {
    state.error_code = 0;
    error_ = 0;
    detail_.clear();
    if (open_ && abbrev_read_ && info_read_) {
        const Section* line = find_section(".debug_line");
        if (!line) {
            // A .line section without .debug_line is the mark of DWARF version 1, which gets its
            // own message.
            fail(find_section(".line") ? elf_error::dwarf_version_1 : elf_error::no_debug_line);
        } else if (run_line_programs(section_bytes(*line), store)) {
            done_with(section_bytes(*line));
            store.give_back_growth_room();
            // The optional sections become views before read_dies() runs; an absent or empty one
            // leaves its view empty.
            if (const Section* loc = find_section(".debug_loc"); loc && loc->h.size != 0)
                debug_loc_ = section_bytes(*loc);
            if (const Section* r = find_section(".debug_ranges"); r && r->h.size != 0 && r->h.type != kShtNobits)
                debug_ranges_ = section_bytes(*r);
            if (const Section* r = find_section(".debug_aranges"); r && r->h.size != 0 && r->h.type != kShtNobits)
                debug_aranges_ = section_bytes(*r);
            if (host_.producer_detected) host_.producer_detected(producer_);
            read_dies(store);
            for (const char* name : {".debug_info", ".debug_str", ".debug_loc", ".debug_abbrev"})
                if (const Section* s = find_section(name); s && s->h.type != kShtNobits) done_with(section_bytes(*s));
            // The labels must follow read_dies(), since read_code_labels() asks the store which
            // names the walk has already put there.
            if (!error_) read_code_labels(store);
            // The entries served the walk only: they go before the store sorts what it got.
            std::vector<dwarf::Unit>().swap(units_);
            // Swapping with an empty temporary returns the memory, whereas clear() would keep the
            // capacity.
            std::vector<DwarfLocation>().swap(locations_);
            std::vector<DwarfLocation>().swap(frame_bases_);
        }
        if (error_) {
            state.error_code = error_;
            // Closes the reader for further reads, but the tables stay until close() or the next
            // open() releases them.
            open_ = false;
            return;
        }
    }
    // Also runs for a program without debug information, because that case is no error.
    if (open_ && options_.set_pc_after_load)
        host_.run_command("pc " + hex8(header_.entry) + "   ;Setting PC to entry point of application.");
    state.error_code = error_;
}

// Adds code labels from the ELF symbol table that the DWARF information did not name, such as
// those of assembly code. Must run while the file is held, because the label names are views into
// it.
void ElfDwarfReader::read_code_labels(DebugStore& store) {
    const Section* table = nullptr;
    for (const auto& s : sections_)
        if (s.h.type == kShtSymtab) table = &s;
    // The link field of a symbol table is the section index of its string table. The entry size
    // test also rules out 0, with which the loop below would not advance.
    if (!table || table->h.link >= sections_.size() || table->h.entsize < kSymbolSize) return;
    const Section& strings = sections_[table->h.link];
    const std::uint64_t size = bytes_.size();
    // A table that does not lie in the file adds nothing; the DWARF information stands.
    if (std::uint64_t(table->h.offset) + table->h.size > size ||
        std::uint64_t(strings.h.offset) + strings.h.size > size)
        return;
    const auto names = section_bytes(strings);
    // The labels first, as views of the file's string table; then which of them the DWARF
    // walk named already, asked of the store in its own name and address order (sorted once,
    // no copy of a large program's names while the store is at its largest); then the rest
    // go in.
    struct Label {
        std::string_view name;
        std::uint32_t value;
    };
    std::vector<Label> labels;
    // Starts at the second entry because the first one in an ELF symbol table is reserved. The
    // condition demands a whole 16-byte record, so a cut last entry is ignored.
    for (std::uint64_t at = table->h.entsize; at + kSymbolSize <= table->h.size; at += table->h.entsize) {
        ByteCursor c(bytes_, table->h.offset + at);
        const std::uint32_t name = c.be32();
        const std::uint32_t value = c.be32();
        c.be32();  // size
        const std::uint8_t info = c.u8();
        c.u8();  // visibility
        const std::uint16_t index = c.be16();
        const unsigned type = info & 0xFu;  // 0 no type (an assembly label), 2 function
        // Index 0 means the symbol is undefined here, and values from 0xFF00 up are reserved and
        // refer to no section.
        if ((type != 0 && type != 2) || index == 0 || index >= 0xFF00 || name >= names.size()) continue;
        // By its address, not its section index: some writers number the sections wrongly.
        const bool in_code = std::any_of(sections_.begin(), sections_.end(), [value](const Section& s) {
            return (s.h.flags & kShfAlloc) && (s.h.flags & kShfExecInstr) && value >= s.h.addr &&
                   std::uint64_t(value) < std::uint64_t(s.h.addr) + s.h.size;
        });
        if (!in_code) continue;
        ByteCursor n(names, name);
        const std::string_view text = n.cstring();
        // Local labels and the compilers' own marks ($-names) are no names a user types.
        if (text.empty() || text.front() == '.' || text.find('$') != std::string_view::npos) continue;
        labels.push_back({text.substr(0, 255), value});
    }
    std::vector<bool> address_known(labels.size());
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // Compacts in place: kept does not run ahead of i, so no unread label is overwritten,
            // and address_known[kept] describes the label moved to the same slot. These questions
            // come before the first put, so they see only what the store held before.
            if (store.has_symbol_named(labels[i].name)) continue;
            address_known[kept] = store.has_address_entry(labels[i].value);
            labels[kept++] = labels[i];
        }
        labels.resize(kept);
    }
    std::unordered_set<std::string_view> added;
    std::unordered_set<std::uint32_t> added_addresses;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Label& l = labels[i];
        // Several entries may share a name; the first one goes in and the rest are dropped.
        if (!added.insert(l.name).second) continue;
        SymbolSpec s;
        s.name = std::string(l.name);
        s.attribute = 4;
        s.type_number = 88;
        s.address = static_cast<std::int32_t>(l.value);
        s.scope_start = image_low_;
        s.scope_end = image_high_;
        // Two labels at 0x1000 give two symbols but one address entry: the second insert into
        // added_addresses fails. Addresses the store knew beforehand are not added again.
        const bool new_address = !address_known[i] && added_addresses.insert(l.value).second;
        if (!store.PUT_DEBUG_SYMBOL(std::move(s)) || (new_address && !store.PUT_DEBUG_ADDRESS(l.value))) {
            fail(elf_error::out_of_memory);
            return;
        }
    }
}

void ElfDwarfReader::close(ReaderState& state) {
    (void)state;
    open_ = false;
    release_tables();
}

// Shared by open(), close() and failed probes. error_, detail_ and open_ are left to the callers,
// so a failure can still be explained after the tables have gone.
void ElfDwarfReader::release_tables() {
    bytes_ = {};
    file_.reset();
    program_headers_.clear();
    sections_.clear();
    allocatable_.clear();
    segments_.clear();
    has_sections_ = has_vnkcrt0_ = false;
    debug_str_ = {};
    value_sections_ = {};
    has_debug_str_ = false;
    str_cache_end_ = 0;
    abbreviations_.clear();
    units_.clear();
    cross_unit_references_ = false;
    producer_.clear();
    producer_kind_ = 0;
    debug_loc_ = {};
    debug_ranges_ = {};
    debug_aranges_ = {};
    locations_.clear();
    frame_bases_.clear();
    bytes_left_ = 0;
    cursor_segment_ = 0;
}

void ElfDwarfReader::done_with(std::span<const std::uint8_t> range) const {
    if (file_) file_->done_with(range);
}

// The first match in address order decides. A section at 0x1000 of size 0x100 covers 0x10FF but
// not 0x1100. The end is computed in 64 bits, so a section that reaches the top of the address
// space does not wrap. 0 means no section, or one that starts at 0.
std::uint32_t ElfDwarfReader::section_base_address(std::uint32_t address) const {
    for (std::size_t i : allocatable_) {
        const auto& h = sections_[i].h;
        if (address >= h.addr && std::uint64_t(address) < std::uint64_t(h.addr) + h.size) return h.addr;
    }
    return 0;
}

}  // namespace varnok::debuginfo
