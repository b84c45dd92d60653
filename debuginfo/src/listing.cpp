/*
 * Turns debug records into text, as rows for the symbol list and as .dat files for diagnosis.
 * symbol_list_line picks a row layout by file type and, for ELF and imagecraft files, uses
 * final_type_number to reach a type it can name. The two dump functions write into a given
 * directory and share hex_block for raw bytes. The store is read and not changed.
 */
#include "debuginfo/listing.h"

#include <fstream>

#include "debuginfo/register_map.h"
#include "debuginfo/store.h"
#include "platform/text.h"

namespace varnok::debuginfo {

using text::hex;
using text::pad_left;
using text::fit;

// Follows a type number through the type records until it reaches one of 255 or less. If 300 has
// kind 260 and 260 has kind 5, final_number becomes 5. Returns false when a record is missing or
// the step limit ends the walk above 255.
bool final_type_number(const DebugStore& store, LoadFileType type, std::int32_t number,
                       std::int32_t& final_number) {
    // Set before the walk, so a missing record leaves the caller with the number it started from
    // and not one from the middle of the chain.
    final_number = number;
    std::int32_t n = number;
    // A malformed file can make 'T' records name each other; stop after as many steps as
    // there are records.
    for (std::size_t steps = 0; n > 255 && steps <= store.types().size(); ++steps) {
        const DebugTypeRecord* t = store.find_type(n);
        if (!t) return false;
        n = t->kind;
        // In ELF files these records only name or qualify another type, so the walk goes on from
        // the type they refer to instead of from their kind.
        if (type == LoadFileType::elf && (t->kind == kind::type_name || t->kind == kind::qualifier))
            n = t->more.pointed_type;
    }
    final_number = n;
    return n <= 255;
}

std::string symbol_list_line(const ListingContext& ctx, const DebugSymbolRecord* s) {
    if (!s) return {};
    const std::string n22 = fit(s->name, 22);
    const std::string n12 = fit(s->name, 12);
    // A trimmed name of 23 or more characters does not fit the 22 columns; byte 0x04 then follows
    // it in place of the space.
    const char sep = trim_symbol_name(s->name).size() < 23 ? ' ' : '\x04';
    const auto attr = symbol_attribute_name(s->attribute, ctx.file_type, ctx.texts);
    const auto addr = static_cast<std::uint32_t>(s->address);
    switch (ctx.file_type) {
        case LoadFileType::elf:
        case LoadFileType::imagecraft: {
            std::int32_t fin;
            // The return value can be ignored because fin is set on failure too, either to the
            // starting number or to where the walk stopped.
            final_type_number(ctx.store, ctx.file_type, s->type_number, fin);
            std::string t20 = text::pad_right(debug_type_name(static_cast<std::uint16_t>(fin), ctx.texts), 20);
            std::string head = n22 + sep + "  $" + hex(s->scope_start, 8) + "   $" + hex(s->scope_end, 8) + "   " + t20;
            // Rows with these attributes end after the attribute name and show no address.
            if (s->attribute == 2 || s->attribute == 98 || s->attribute == 99) return head + "  (" + attr + ")";
            return head + "  " + text::pad_right("(" + attr + ")", 12) + "   $" + text::pad_right(hex(addr, 8), 14);
        }
        case LoadFileType::ieee695: {
            std::string t = debug_type_name(static_cast<std::uint16_t>(s->type_number), ctx.texts);
            // Here the address is printed in decimal and signed, so a negative offset stays
            // readable.
            if (s->attribute == 1)
                return n22 + sep + "  " + "STK FRM - " + pad_left(std::to_string(s->address), 9) + "   " + t + "  (" + attr + ")";
            if (s->attribute == 2 || s->attribute == 10) {
                // The address field serves as a register number here. Without a register map the
                // name column stays blank.
                std::string reg = ctx.registers ? ctx.registers->ieee_register_name(addr) : "";
                return n22 + sep + "  " + text::pad_right("Reg " + pad_left(reg, 9), 12) + t + "  (" + attr + ")";
            }
            return n12 + sep + "    $" + hex(addr, 8) + "     " + t + "    (" + attr + ")";
        }
        default:
            return n12 + sep + "    $" + hex(addr, 8) + "     ";
    }
}

namespace {

// Writes 16 bytes to a line: 20 bytes give one line of 16 and one of 4, and an empty vector writes
// nothing.
void hex_block(std::ofstream& f, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        f << ' ';
        for (std::size_t k = i; k < bytes.size() && k < i + 16; ++k) f << hex(bytes[k], 2);
        f << '\n';
    }
}

}  // namespace

// Writes five files, each in its own block so that its stream closes before the next one opens. A
// failure clears ok but does not stop the later files. The directory must exist, since ofstream
// does not create it.
bool dump_debug_files(const ListingContext& ctx, const std::filesystem::path& dir) {
    const DebugStore& s = ctx.store;
    bool ok = true;
    {
        std::ofstream f(dir / "file.dat");
        const auto& files = s.debug_file_table();
        // File numbers are printed from 1, while the table is indexed from 0.
        for (std::size_t i = 0; i < files.size(); ++i) f << ' ' << hex(i + 1, 2) << "  " << files[i] << '\n';
        ok = ok && f.good();
    }
    {
        std::ofstream f(dir / "line.dat");
        // Just the low byte of the file index is shown, so file 257 appears as 01.
        for (const auto* l : s.lines_in_order())
            f << hex(l->address, 8) << ' ' << hex(static_cast<std::uint32_t>(l->file_index) & 0xFF, 2) << '/'
              << pad_left(std::to_string(l->line), 5) << '\n';
        ok = ok && f.good();
    }
    {
        std::ofstream f(dir / "symbol.dat");
        for (const auto* y : s.symbols_in_order())
            f << hex(y->attribute, 2) << '-' << hex(static_cast<std::uint32_t>(y->type_number) & 0xFFFF, 4) << ' '
              << hex(y->scope_start, 8) << "..." << hex(y->scope_end, 8) << ' '
              << hex(static_cast<std::uint32_t>(y->address), 8) << ' ' << y->name << '\n';
        ok = ok && f.good();
    }
    {
        std::ofstream f(dir / "address.dat");
        // Relies on symbol being set in each address record.
        for (const auto* a : s.addresses_in_order())
            f << hex(a->address, 8) << ' ' << hex(a->symbol->attribute, 4) << '-'
              << hex(static_cast<std::uint32_t>(a->symbol->type_number) & 0xFFFF, 4) << ' ' << a->symbol->name << '\n';
        ok = ok && f.good();
    }
    {
        std::ofstream f(dir / "type.dat");
        for (const auto& t : s.types()) {
            f << 'T' << hex(static_cast<std::uint32_t>(t.number) & 0xFFFF, 4) << '('
              << hex(static_cast<std::uint32_t>(t.kind) & 0xFFFF, 4) << ") " << t.name << '\n';
            hex_block(f, t.more.more_bytes);
        }
        ok = ok && f.good();
    }
    return ok;
}

// The totals are printed as the caller counted them and are not recomputed from the blocks listed
// below them.
bool dump_object_records(const DebugStore& store, std::uint64_t records_read, std::uint64_t bytes_read,
                         const std::filesystem::path& dir) {
    std::ofstream f(dir / "datalist.dat");
    f << "Total Records = " << records_read << '\n' << "Total Bytes = " << bytes_read << "\n\n";
    for (const auto& r : store.object_records()) {
        f << "Address $" << hex(r.address, 8) << "(length=" << hex(r.data.size(), 4) << ") :\n";
        hex_block(f, r.data);
    }
    return f.good();
}

}  // namespace varnok::debuginfo
