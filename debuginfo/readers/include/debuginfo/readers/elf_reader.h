#pragma once
// Reader module 3: 32-bit big-endian ELF executables. Loadable segments become object
// records; the DWARF 2 information becomes source files, line records, symbols and types.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/readers/dwarf.h"
#include "debuginfo/readers/load_file_reader.h"

namespace varnok::debuginfo {

class ByteCursor;

namespace elf_error {
inline constexpr std::uint8_t not_found = 1;
inline constexpr std::uint8_t bad_magic = 2;
inline constexpr std::uint8_t not_executable = 3;
inline constexpr std::uint8_t not_big_endian = 5;
inline constexpr std::uint8_t no_program_headers = 6;
inline constexpr std::uint8_t not_32_bit = 8;
inline constexpr std::uint8_t no_loadable_segments = 10;
inline constexpr std::uint8_t no_allocatable_sections = 11;
inline constexpr std::uint8_t no_debug_line = 12;
inline constexpr std::uint8_t file_table_full = 13;
inline constexpr std::uint8_t line_table_full = 14;
inline constexpr std::uint8_t unit_version = 18;
inline constexpr std::uint8_t dwarf_version_1 = 19;
inline constexpr std::uint8_t out_of_memory = 20;
inline constexpr std::uint8_t line_version = 21;
inline constexpr std::uint8_t abbreviations = 22;
inline constexpr std::uint8_t damaged_file = 23;   // a table or section outside the file
inline constexpr std::uint8_t damaged_dwarf = 24;  // DWARF data that cannot be parsed
}  // namespace elf_error

struct ElfHeader {
    std::uint8_t ident[16]{};
    std::uint16_t type = 0, machine = 0;
    std::uint32_t version = 0, entry = 0, phoff = 0, shoff = 0, flags = 0;
    std::uint16_t ehsize = 0, phentsize = 0, phnum = 0, shentsize = 0, shnum = 0, shstrndx = 0;
};

struct ElfProgramHeader {
    std::uint32_t type = 0, offset = 0, vaddr = 0, paddr = 0, filesz = 0, memsz = 0, flags = 0, align = 0;
};

struct ElfSectionHeader {
    std::uint32_t name = 0, type = 0, flags = 0, addr = 0, offset = 0, size = 0, link = 0, info = 0,
                  addralign = 0, entsize = 0;
};

// One entry of a location or frame-base table (load time).
struct DwarfLocation {
    std::uint32_t low = 0, high = 0;  // inclusive
    std::int32_t address = 0;         // kind 100
    std::int32_t kind = 100;          // 100 fixed, 2 register, 99 run time, 98 frame-base relative
    std::int32_t reg = 0;             // kind 2
    std::vector<std::uint8_t> expression;
    std::vector<std::uint8_t> frame_base;  // kind 98
};

class ElfDwarfReader final : public LoadFileReader<std::vector<std::uint8_t>> {
public:
    explicit ElfDwarfReader(ReaderHost host = {}, ElfReaderOptions options = {});

    void identify(ReaderState& state) override;
    void error_text(ReaderState& state) override;
    void read_object(ReaderState& state) override;
    void open(ReaderState& state) override;
    void close(ReaderState& state) override;
    void read_debug(ReaderState& state, DebugStore& store) override;
    std::string file_filter() const override;
    void probe(ReaderState& state) override;

    // The choices that live for the whole program run.
    bool use_physical_address() const { return use_physical_address_; }
    bool ask_load_address() const { return ask_load_address_; }
    void set_use_physical_address(bool on) { use_physical_address_ = on; }

    // What the open file holds (valid between open and close).
    const ElfHeader& header() const { return header_; }
    std::uint32_t image_low() const { return image_low_; }
    std::uint32_t image_high() const { return image_high_; }
    const std::string& producer() const { return producer_; }
    int producer_kind() const { return producer_kind_; }
    const std::vector<dwarf::Unit>& units() const { return units_; }

private:
    struct Section {
        ElfSectionHeader h;
        std::string name;
    };
    struct LoadSegment {
        std::size_t ph = 0;
        std::uint32_t address = 0;
    };

    bool load_bytes(const ReaderState& state);
    bool read_header(ReaderState& state, bool full);
    void fail(std::uint8_t code, std::string detail = {});
    void fail_damaged(std::string detail) { fail(elf_error::damaged_file, std::move(detail)); }
    void fail_dwarf(std::string detail) { fail(elf_error::damaged_dwarf, std::move(detail)); }
    const Section* find_section(std::string_view name) const;
    std::span<const std::uint8_t> section_bytes(const Section& s) const;
    bool build_load_segments();
    void release_tables();

    // DWARF: units, abbreviations, strings (dwarf_units.cpp).
    bool read_abbreviations(std::span<const std::uint8_t> sec);
    bool read_units(std::span<const std::uint8_t> sec);
    // Steps over one value while the units are read (strings outside .debug_str are warned
    // about here); false, with the reason, for a form that cannot be read.
    bool skip_value(ByteCursor& c, std::uint16_t form, const dwarf::Unit& unit);
    // The entries of `unit` from the cursor up to `end`. The first read reports what is
    // wrong and notes references that leave their unit; a later one (of a unit whose
    // entries were let go) reads again what the first read accepted.
    bool read_entries(dwarf::Unit& unit, ByteCursor& c, std::size_t end, bool first_read);
    bool reread_entries(dwarf::Unit& unit);
    void read_producer();
    // Line programs (dwarf_lines.cpp).
    bool run_line_programs(std::span<const std::uint8_t> sec, DebugStore& store);
    // Entry walk (dwarf_walk.cpp), types (dwarf_types.cpp), locations (dwarf_locations.cpp).
    void read_dies(DebugStore& store);
    // Code labels of the symbol table that the DWARF information does not name (start-up
    // code in assembly): found by name like functions, and named at their address.
    void read_code_labels(DebugStore& store);
    void walk_entry(DebugStore& store, std::size_t unit, std::size_t& pos);
    void read_type_entry(DebugStore& store, std::size_t unit, std::size_t pos);
    void store_variable(DebugStore& store, std::size_t unit, std::size_t pos);
    void scope_of(std::size_t unit, std::size_t pos, std::uint32_t& start, std::uint32_t& end) const;
    // Every address range an entry's name is known in: an external variable's is the whole
    // program, a file-level static's each range of its unit, a nested entry's its parent's.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> scopes_of(std::size_t unit, std::size_t pos) const;
    // The unit's ranges from its entry, its range list and the address-range table.
    void read_unit_ranges(dwarf::Unit& unit, const dwarf::Entry& e) const;
    struct EntryRef {
        const dwarf::Unit* unit = nullptr;
        std::size_t pos = 0;
        const dwarf::Entry& entry() const { return unit->entries[pos]; }
    };
    std::optional<EntryRef> resolve_reference(const dwarf::Unit& unit, const dwarf::Value& v) const;
    std::int32_t type_number_of(const dwarf::Unit& unit, const dwarf::Entry& e) const;
    // The entry's name, else that of its abstract origin (out-of-line and inlined copies).
    std::string name_of(const dwarf::Unit& unit, const dwarf::Entry& e) const;
    std::optional<EntryRef> origin_of(const dwarf::Unit& unit, const dwarf::Entry& e) const;
    void classify(std::span<const std::uint8_t> expr, const dwarf::Unit& unit, std::uint32_t low,
                  std::uint32_t high, bool list_entry, std::vector<DwarfLocation>& out) const;
    void read_location_list(const dwarf::Unit& unit, std::uint32_t offset, std::uint32_t start,
                            std::uint32_t end, bool frame_base_list, std::vector<DwarfLocation>& out) const;
    void frame_base(std::size_t unit, std::size_t pos);
    std::uint32_t section_base_address(std::uint32_t address) const;

    ElfReaderOptions options_;

    // Survive closing and reopening.
    bool use_physical_address_ = false;
    bool ask_load_address_ = true;

    std::shared_ptr<const LoadFile> file_;  // held while bytes_ points into it
    // Lets the pages of `range` (of bytes_) go from resident memory once a pass is done with them.
    void done_with(std::span<const std::uint8_t> range) const;
    std::span<const std::uint8_t> bytes_;
    std::string detail_;
    ElfHeader header_{};
    bool has_sections_ = false;
    bool has_vnkcrt0_ = false;
    bool abbrev_read_ = false;
    bool info_read_ = false;
    std::vector<ElfProgramHeader> program_headers_;
    std::vector<Section> sections_;
    std::vector<std::size_t> allocatable_;
    std::vector<LoadSegment> segments_;
    std::uint32_t image_low_ = 0, image_high_ = 0;
    std::size_t cursor_segment_ = 0;
    std::uint32_t cursor_address_ = 0;
    std::uint64_t bytes_left_ = 0;
    std::size_t cursor_offset_ = 0;  // file offset of the next byte

    // DWARF.
    std::span<const std::uint8_t> debug_str_{};
    bool has_debug_str_ = false;
    std::size_t str_cache_end_ = 0;
    std::uint32_t abbrev_file_offset_ = 0, abbrev_addr_ = 0, info_file_offset_ = 0;
    std::vector<dwarf::AbbreviationTable> abbreviations_;
    std::vector<dwarf::Unit> units_;
    // Some reference may lead out of its unit: every unit's entries stay until the walk ends.
    bool cross_unit_references_ = false;
    dwarf::ValueSections value_sections_;  // what the units' values point into
    std::string producer_;
    int producer_kind_ = 0;
    std::span<const std::uint8_t> debug_loc_{};
    std::span<const std::uint8_t> debug_ranges_{};
    std::span<const std::uint8_t> debug_aranges_{};
    std::vector<DwarfLocation> locations_;
    std::vector<DwarfLocation> frame_bases_;
};

}  // namespace varnok::debuginfo
