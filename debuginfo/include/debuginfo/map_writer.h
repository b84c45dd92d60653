#pragma once
// Writer of the MAP debug file, used by the assemblers. Every file it writes loads in the
// debuggers (reader module 1 and LOADMAP); names are cut to the limits both readers take.
//
// Life of a current-variant file, as an assembler drives it:
//   auto w = MapFileWriter::create(path, MapVariant::current, "MAIN.ASM");
//   w.add_file_name("INC.INC");          // pass 1, each executed INCLUDE
//   w.write_entry(0x8000, 1, 12, "START"); // pass 2, each qualifying line
//   w.finish();                           // fills in the entry and file counts, closes
// After a fatal error call abandon() (or just destroy the writer): the header keeps the
// entry count 0 it was created with, and readers ignore the entries of such a file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/map_format.h"

namespace varnok::debuginfo {

enum class MapVariant : std::uint8_t {
    current,  // "VNK Microcomputer Map File", files, lines and labels
    older,    // "OSTR debug file ", chained 20-byte symbol records only
};

enum class MapWriteError : std::uint8_t {
    none,
    create_failed,   // the file could not be created (assembler error 51)
    write_failed,    // a write or the final seek failed (assembler error 24)
    too_many_files,  // a 256th file name (assembler error 69)
    wrong_variant,   // the call does not belong to this variant
    closed,          // the writer was already finished or abandoned
};

// One entry of the current variant, as readers return it and tests build it.
struct MapEntry {
    std::uint32_t address = 0;
    std::uint8_t file_number = 0;  // 1-based index into the file names; 0 = no line
    std::uint16_t line = 0;        // 0 = no line
    std::string name;              // empty = no symbol
    bool operator==(const MapEntry&) const = default;
};

class MapFileWriter {
public:
    // Creates `path` (truncating it) and writes the variant's header; the current variant
    // also writes `first_file_name` as file number 1. Check error() afterwards.
    static MapFileWriter create(const std::filesystem::path& path, MapVariant variant,
                                std::string_view first_file_name);
    // The same, kept in memory only (see bytes()).
    static MapFileWriter in_memory(MapVariant variant, std::string_view first_file_name);

    MapFileWriter(MapFileWriter&&) noexcept;
    MapFileWriter& operator=(MapFileWriter&&) noexcept;
    ~MapFileWriter();  // an unfinished writer is abandoned

    MapVariant variant() const;
    bool is_open() const;
    // The first error met; writing stops at it (later calls return it again).
    MapWriteError error() const;

    // Current variant: appends a file name (cut to kMapMaxFileName characters, and at a
    // 0 byte); its file number is file_count() afterwards.
    MapWriteError add_file_name(std::string_view name);
    // Current variant: one entry; the name is cut to kMapMaxSymbolName characters.
    MapWriteError write_entry(std::uint32_t address, std::uint8_t file_number,
                              std::uint16_t line, std::string_view name);
    MapWriteError write_entry(const MapEntry& entry);
    // Older variant: one symbol record (name padded or cut to 16, low 16 bits of value).
    MapWriteError write_older_symbol(std::string_view name, std::uint32_t value);

    // Current variant: writes the entry count (saturated at 0xFFFF) and file count at
    // offset 27, then closes. Older variant: closes.
    MapWriteError finish();
    // Closes without filling in the counts (after a fatal assembly error).
    void abandon();

    std::uint32_t entry_count() const;  // entries written (not cut to 16 bits)
    std::uint32_t file_count() const;   // file names written
    // Every byte written so far, header counts as patched by finish(); for files too.
    const std::string& bytes() const;

private:
    struct State;
    explicit MapFileWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A whole current-variant file in one go (tests, fuzz seeds, tools).
std::string build_map_file(const std::vector<std::string>& file_names,
                           const std::vector<MapEntry>& entries);

// The text assemblers show for a writer error ("" for none).
std::string_view map_write_error_text(MapWriteError error);

}  // namespace varnok::debuginfo
