#pragma once
// One-line descriptions of symbols for listings and pick lists, and the diagnostic dumps
// a load writes while the loader debug flag is on.
#include <cstdint>
#include <filesystem>
#include <string>

#include "debuginfo/names.h"

namespace varnok::debuginfo {

class DebugStore;
struct DebugSymbolRecord;
class RegisterMap;

// Follows type records (ELF 'T' and 'n' on to what they name); false and `number`
// unchanged when a number has no record. Cycles end the walk.
bool final_type_number(const DebugStore& store, LoadFileType type, std::int32_t number,
                       std::int32_t& final_number);

struct ListingContext {
    const DebugStore& store;
    LoadFileType file_type;
    TextSet texts = TextSet::debugger;
    const RegisterMap* registers = nullptr;  // register names of IEEE-695 register variables
};

// The listing line of one symbol ("" for none).
std::string symbol_list_line(const ListingContext& ctx, const DebugSymbolRecord* symbol);

// Writes file.dat, line.dat, symbol.dat, address.dat and type.dat into `dir`; false when
// one of them cannot be written.
bool dump_debug_files(const ListingContext& ctx, const std::filesystem::path& dir);
// datalist.dat: the object records with the counts of this load.
bool dump_object_records(const DebugStore& store, std::uint64_t records_read, std::uint64_t bytes_read,
                         const std::filesystem::path& dir);

}  // namespace varnok::debuginfo
