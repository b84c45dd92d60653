// Real compiler output (sdcc for HCS08, gcc for ColdFire) loaded through the front end and
// compared with what readelf, llvm-dwarfdump and objcopy recorded for the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

#include "debuginfo/readers/elf_reader.h"
#include "reader_test_support.h"

namespace varnok::debuginfo {
namespace {

using testing::LoaderRig;
using testing::readers_fixture;

// One fixture's reference data, parsed from its text file. Rows are a multiset because the order
// does not matter but repeats do: a row listed twice must be in the store twice.
struct Expected {
    std::uint32_t base = 0;
    std::vector<std::string> files;
    std::multiset<std::tuple<std::uint32_t, int, int>> rows;
    std::vector<std::pair<std::string, std::uint32_t>> functions;
    std::vector<std::vector<std::string>> variables;  // name, kind, value
    std::vector<std::vector<std::string>> types;      // number, tag, size, name
    std::map<std::int32_t, std::vector<std::uint32_t>> dims;
    std::vector<std::tuple<std::int32_t, std::uint32_t, std::string>> members;
    std::vector<std::tuple<std::int32_t, std::int64_t, std::string>> enumerators;
};

// Each line starts with a keyword that selects how the rest is parsed; lines with another keyword
// are passed over. A file that cannot be opened yields an empty Expected.
Expected read_expected(const std::string& name) {
    Expected e;
    std::ifstream f(readers_fixture(name + ".expected.txt"));
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string k;
        in >> k;
        if (k == "base") {
            in >> std::hex >> e.base;
        } else if (k == "file") {
            int n;
            std::string rest;
            in >> n;
            // The rest of the line is taken whole so that paths with spaces survive. The number
            // read before it is dropped: the order of the lines gives the index.
            std::getline(in >> std::ws, rest);
            e.files.push_back(rest);
        } else if (k == "line") {
            std::uint32_t a;
            int file, l;
            in >> std::hex >> a >> std::dec >> file >> l;
            e.rows.insert({a, file, l});
        } else if (k == "function") {
            std::string n;
            std::uint32_t a;
            in >> n >> std::hex >> a;
            e.functions.emplace_back(n, a);
        } else if (k == "variable") {
            std::vector<std::string> v(3);
            in >> v[0] >> v[1] >> v[2];
            e.variables.push_back(v);
        } else if (k == "type") {
            // The name comes last because it may contain spaces, as in "unsigned int". For an
            // unnamed type nothing is left on the line and v[3] stays empty.
            std::vector<std::string> v(4);
            in >> v[0] >> v[1] >> v[2];
            std::getline(in >> std::ws, v[3]);
            e.types.push_back(v);
        } else if (k == "dims") {
            // An entry in dims appears only with the first count, so a line holding just the type
            // number adds nothing, and the array check's dims.at(n) would then throw.
            std::int32_t n;
            std::uint32_t c;
            in >> n;
            while (in >> c) e.dims[n].push_back(c);
        } else if (k == "member") {
            std::int32_t n;
            std::uint32_t off;
            std::string m;
            in >> n >> off >> m;
            e.members.emplace_back(n, off, m);
        } else if (k == "enum") {
            std::int32_t n;
            std::int64_t v;
            std::string m;
            in >> n >> v >> m;
            e.enumerators.emplace_back(n, v, m);
        }
    }
    return e;
}

// Returns every record of that name, since one name can stand for several symbols. The pointers
// belong to the store and must not outlive it.
std::vector<const DebugSymbolRecord*> named(const DebugStore& s, const std::string& name) {
    std::vector<const DebugSymbolRecord*> out;
    for (const auto* r : s.symbols_in_order())
        if (r->name == name) out.push_back(r);
    return out;
}

// Lower-case digits without separators, the form the location bytes have in the expected file. The
// buffer holds two digits and the terminator.
std::string hex_of(const std::vector<std::uint8_t>& b) {
    std::string s;
    char buf[3];
    for (auto x : b) {
        std::snprintf(buf, sizeof buf, "%02x", x);
        s += buf;
    }
    return s;
}

// Decodes an unsigned LEB128 number whose bytes are held one per 32-bit element. From index 1,
// {0x23, 0x80, 0x01} gives 0 + (1 << 7) = 128. It also stops at the end of the vector, so a
// truncated number returns what was gathered.
std::uint32_t uleb_at(const std::vector<std::uint32_t>& b, std::size_t i) {
    std::uint32_t v = 0;
    for (unsigned shift = 0; i < b.size(); ++i, shift += 7) {
        v |= (b[i] & 0x7F) << shift;
        if (!(b[i] & 0x80)) break;
    }
    return v;
}

// The parameter is a fixture's base name, from which the test derives its .elf, .bin and
// .expected.txt files.
class ElfFixture : public ::testing::TestWithParam<const char*> {};

// Loads one fixture through the whole loader and then compares the store with the reference data,
// part by part: object bytes, files and line rows, functions, variables, types, members and
// enumerators. ASSERT is used where a later line would otherwise dereference null or index out of
// range; other mismatches are collected so that one run shows them together.
TEST_P(ElfFixture, StoreMatchesReferenceTools) {
    const std::string name = GetParam();
    // The name prefix alone selects the processor, so a new ColdFire fixture has to start with
    // "cf_".
    const bool coldfire = name.rfind("cf_", 0) == 0;
    LoaderRig rig(coldfire ? ElfReaderOptions::coldfire() : ElfReaderOptions::hcs08());
    rig.answer = {true, false};  // p_paddr, as objcopy -O binary uses it
    ASSERT_TRUE(rig.load(readers_fixture(name + ".elf").string())) << ::testing::PrintToString(rig.lines());
    // Every module probes the file and one of them opens it: it is read once for all of them.
    EXPECT_EQ(rig.loader.file_reads(), 1u);
    const Expected ex = read_expected(name);
    const DebugStore& s = rig.store;

    // No warnings: the machine is known and the DWARF is read without repairs.
    for (const auto& l : rig.lines()) EXPECT_EQ(l.find("WARNING"), std::string::npos) << l;
    EXPECT_EQ(rig.questions, coldfire ? 1 : 0);  // gcc's .data has its load address behind the code

    // Object bytes: the image objcopy writes.
    const auto bin = testing::file_bytes(readers_fixture(name + ".bin"));
    // Starts as zeros because objcopy fills the gaps between sections with zeros. Bytes that no
    // record covers are thereby compared as well.
    std::vector<std::uint8_t> image(bin.size(), 0);
    for (const auto& r : s.object_records()) {
        EXPECT_LE(r.data.size(), 256u);
        // These two checks keep the copy below inside image. The lower bound has to come first,
        // because the unsigned subtraction in the next line would wrap for an address below the
        // base.
        ASSERT_GE(r.address, ex.base);
        ASSERT_LE(r.address - ex.base + r.data.size(), image.size());
        std::copy(r.data.begin(), r.data.end(), image.begin() + (r.address - ex.base));
    }
    EXPECT_EQ(image, bin);

    // Source files and line rows.
    std::vector<std::string> files = s.debug_file_table();
    EXPECT_EQ(files, ex.files);
    // Rebuilt in the same multiset form as the expected rows, so equality means the same rows with
    // the same number of repeats, whatever order the store returns them in.
    std::multiset<std::tuple<std::uint32_t, int, int>> rows;
    for (const auto* l : s.lines_in_order()) rows.insert({l->address, l->file_index, l->line});
    EXPECT_EQ(rows, ex.rows);

    // Functions with their start addresses.
    for (const auto& [fn, addr] : ex.functions) {
        // Several symbols may share the name; one with the right attribute, address and type
        // number is enough.
        auto syms = named(s, fn);
        // A named copy: clang 14 cannot capture a structured binding.
        bool found = std::any_of(syms.begin(), syms.end(), [start = addr](const DebugSymbolRecord* r) {
            return r->attribute == 4 && static_cast<std::uint32_t>(r->address) == start && r->type_number == 88;
        });
        EXPECT_TRUE(found) << "function " << fn;
        // Also checks the opposite direction: the start address must lead to an entry, not just
        // the name to an address.
        EXPECT_NE(s.find_address_entry(addr), nullptr) << fn;
    }

    // Variables with their locations.
    for (const auto& v : ex.variables) {
        // For a kind that none of the branches below handles, being present under its name is all
        // that is required of a variable.
        auto syms = named(s, v[0]);
        ASSERT_FALSE(syms.empty()) << "variable " << v[0];
        // Passes if at least one record of the name fits, since a local in another function may
        // share it.
        auto any = [&](auto pred) { return std::any_of(syms.begin(), syms.end(), pred); };
        if (v[1] == "addr") {
            // The value is hexadecimal for "addr" but a decimal register number for "reg", which
            // the store keeps in the same address field.
            std::uint32_t a = std::stoul(v[2], nullptr, 16);
            EXPECT_TRUE(any([&](const DebugSymbolRecord* r) {
                return (r->attribute == 8 || r->attribute == 1) && static_cast<std::uint32_t>(r->address) == a;
            })) << v[0];
        } else if (v[1] == "reg") {
            EXPECT_TRUE(any([&](const DebugSymbolRecord* r) {
                return r->attribute == 2 && r->address == std::stoi(v[2]);
            })) << v[0];
        } else if (v[1] == "fbreg" || v[1] == "breg") {
            const int attr = v[1] == "fbreg" ? 98 : 99;
            // Every record with this name and attribute must carry the same location bytes, so a
            // fixture cannot list one name at two different frame offsets.
            for (const auto* r : syms) {
                if (r->attribute != attr) continue;
                ASSERT_NE(r->more, nullptr);
                EXPECT_EQ(hex_of(r->more->more_bytes), v[2]) << v[0];
                EXPECT_EQ(r->more->address_size, 4);
                // An offset from the frame base means nothing without that base, so these records
                // must also have non-empty extra information.
                if (attr == 98) {
                    ASSERT_NE(find_symbol_extra_info(0, *r), nullptr) << v[0];
                    EXPECT_FALSE(find_symbol_extra_info(0, *r)->bytes.empty()) << v[0];
                }
            }
            // The loop skips records with another attribute and would pass without any match; this
            // line demands at least one.
            EXPECT_TRUE(any([&](const DebugSymbolRecord* r) { return r->attribute == attr; })) << v[0];
        } else if (v[1] == "loclist") {
            // The location list itself is not compared. The check is that no scope ends before it
            // starts; an empty scope is allowed.
            for (const auto* r : syms) EXPECT_LE(r->scope_start, r->scope_end) << v[0];
        }
    }

    // Types: one record per entry, numbered offset + 1000, of the kind its tag makes.
    for (const auto& t : ex.types) {
        // Types are matched by number, not by name, because unnamed types would be
        // indistinguishable otherwise.
        const std::int32_t n = std::stoi(t[0]);
        const DebugTypeRecord* rec = s.find_type(n);
        ASSERT_NE(rec, nullptr) << "type " << t[0] << " " << t[1];
        const std::string& tag = t[1];
        // An unnamed type of the listed tags is called by its entry offset in decimal: number 1045
        // gets the name "45". Other unnamed types, such as pointers, keep an empty name.
        const std::string expected_name =
            !t[3].empty() ? t[3]
                          : (tag == "structure_type" || tag == "union_type" || tag == "enumeration_type" ||
                             tag == "array_type" || tag == "subroutine_type" || tag == "typedef")
                                ? std::to_string(n - 1000)
                                : std::string{};
        EXPECT_EQ(rec->name, expected_name) << t[0];
        // A dash means the entry has no size and becomes -1. Base 0 lets stoi accept both decimal
        // and 0x notation.
        const int size = t[2] == "-" ? -1 : std::stoi(t[2], nullptr, 0);
        if (tag == "structure_type") {
            EXPECT_EQ(rec->kind, 'S') << t[0];
            EXPECT_EQ(rec->more.size, size);
        } else if (tag == "union_type") {
            EXPECT_EQ(rec->kind, 'U') << t[0];
            EXPECT_EQ(rec->more.size, size);
        } else if (tag == "enumeration_type") {
            EXPECT_EQ(rec->kind, 'N') << t[0];
            EXPECT_EQ(rec->more.size, size);
        } else if (tag == "pointer_type") {
            // A pointer entry without a size counts as four bytes wide. The width picks the kind:
            // 'P' for 4, 'O' for 2 and 32 for anything else.
            const int psize = size < 0 ? 4 : size;
            EXPECT_EQ(rec->kind, psize == 4 ? 'P' : psize == 2 ? 'O' : 32) << t[0];
        } else if (tag == "typedef") {
            EXPECT_EQ(rec->kind, 'T') << t[0];
        } else if (tag == "const_type" || tag == "volatile_type") {
            EXPECT_EQ(rec->kind, 'n') << t[0];
        } else if (tag == "array_type") {
            EXPECT_EQ(rec->kind, 'Z') << t[0];
            // Compares all dimensions in order, so a two-dimensional array must keep both counts
            // and their sequence.
            EXPECT_EQ(rec->more.member_types, ex.dims.at(n)) << t[0];
        } else if (tag == "subroutine_type") {
            EXPECT_EQ(rec->kind, 'X') << t[0];
        } else if (tag == "base_type") {
            // The expected file does not say which base type it is, so the kind is checked against
            // the permitted values and the size exactly.
            EXPECT_TRUE((rec->kind >= 2 && rec->kind <= 15) || rec->kind == 150) << t[0];
            EXPECT_EQ(rec->more.size, size) << t[0];
        }
    }
    for (const auto& [n, off, m] : ex.members) {
        const DebugTypeRecord* rec = s.find_type(n);
        ASSERT_NE(rec, nullptr);
        // names and member_locations run in parallel: the position of the name selects the
        // location. Enumerators use names and enum_values in the same way.
        auto it = std::find(rec->more.names.begin(), rec->more.names.end(), m);
        ASSERT_NE(it, rec->more.names.end()) << m;
        const auto& loc = rec->more.member_locations.at(static_cast<std::size_t>(it - rec->more.names.begin()));
        ASSERT_GE(loc.size(), 2u);
        // A member's location is a DWARF expression: the operation 0x23, which adds an unsigned
        // constant, followed by the offset in LEB128. A member at offset 4 is therefore {0x23,
        // 0x04}.
        EXPECT_EQ(loc[0], 0x23u);
        EXPECT_EQ(uleb_at(loc, 1), off) << m;
    }
    for (const auto& [n, v, m] : ex.enumerators) {
        const DebugTypeRecord* rec = s.find_type(n);
        ASSERT_NE(rec, nullptr);
        auto it = std::find(rec->more.names.begin(), rec->more.names.end(), m);
        ASSERT_NE(it, rec->more.names.end()) << m;
        // The store keeps enumerators as unsigned 32-bit values, so an expected -1 is compared as
        // 0xFFFFFFFF.
        EXPECT_EQ(rec->more.enum_values.at(static_cast<std::size_t>(it - rec->more.names.begin())),
                  static_cast<std::uint32_t>(v))
            << m;
    }
    // The ColdFire build sets the program counter to the entry point.
    if (coldfire) {
        ASSERT_EQ(rig.commands.size(), 1u);
        EXPECT_EQ(rig.commands[0].substr(0, 3), "pc ");
        EXPECT_NE(rig.commands[0].find("   ;Setting PC to entry point of application."), std::string::npos);
    } else {
        EXPECT_TRUE(rig.commands.empty());
    }
}

// A name added here needs all three fixture files in place, and its prefix must suit the
// processor.
INSTANTIATE_TEST_SUITE_P(Compilers, ElfFixture, ::testing::Values("s08_static", "s08_stack", "cf_o0", "cf_o2"));

// A label typed in a command is found wherever the PC stands, also one that only the symbol
// table names (start-up code in assembly), and an address it names shows the label. The
// addresses are those m68k-linux-gnu-nm lists.
TEST(ElfLabels, FunctionsAndSymbolTableLabelsAreFoundFromAnyAddress) {
    struct Case {
        std::string file;  // a reader fixture, or a path from the source folder
        std::string label;
        std::uint32_t address;
        std::uint32_t pc;  // where the lookup is made: outside the label's unit
    };
    // Without the variable the demo is looked up relative to the working directory, so the test
    // must then be run from the source root.
    const char* root = std::getenv("VARNOK_SOURCE_DIR");
    const std::string demo = (std::filesystem::path(root ? root : ".") / "examples/coldfire/demo.elf").string();
    const std::vector<Case> cases = {
        {demo, "_start", 0x410, 0x43C},          // assembly, no DWARF
        {demo, "_trap", 0x438, 0x4A2},
        {demo, "finish", 0x498, 0x410},          // C functions, PC in the start-up unit
        {demo, "scale", 0x43C, 0x410},
        {demo, "main", 0x4A2, 0x410},
        {demo, "ram_accumulate", 0x800000, 0x410},
        {"s08_static", "add_points", 0x8026, 0x8000},  // sdcc: PC in the start-up code
        {"s08_static", "fill", 0x806B, 0x8000},
        {"s08_static", "_main", 0x80A7, 0x8000},       // sdcc's symbol table names
        {"s08_static", "__sdcc_external_startup", 0x810F, 0x8000},
        {"cf_o2", "sum_pairs", 0x100, 0xFFFFFF00},     // also inlined into main:
        {"cf_o2", "sum_pairs", 0x100, 0x60},           // its own code, from inside main too
    };
    for (const auto& c : cases) {
        const bool coldfire = c.file.find("s08") == std::string::npos;
        // A fresh rig for each case, so that no symbol from an earlier file can satisfy a lookup.
        LoaderRig rig(coldfire ? ElfReaderOptions::coldfire() : ElfReaderOptions::hcs08());
        rig.answer = {true, false};
        // A slash marks a complete path; a bare name is taken from the reader fixtures. The demo
        // path contains a slash even when the root is just ".".
        const std::string path = c.file.find('/') != std::string::npos ? c.file : readers_fixture(c.file + ".elf").string();
        ASSERT_TRUE(rig.load(path)) << ::testing::PrintToString(rig.lines());
        bool out_of_scope = false;
        // The lookup has to succeed although c.pc lies elsewhere. The out_of_scope result is
        // received because the call needs it, but it is not checked.
        const DebugSymbolRecord* s = rig.store.find_symbol_in_scope(c.label, c.pc, LoadFileType::elf, out_of_scope);
        ASSERT_NE(s, nullptr) << c.file << " " << c.label;
        EXPECT_EQ(static_cast<std::uint32_t>(s->address), c.address) << c.label;
        EXPECT_EQ(s->attribute, 4) << c.label;
        // The way back from address to label. The symbol's address is compared and not its name,
        // so another label at the same address would pass too.
        const DebugAddressRecord* a = rig.store.find_address_entry(c.address);
        ASSERT_NE(a, nullptr) << c.label;
        EXPECT_EQ(static_cast<std::uint32_t>(a->symbol->address), c.address) << c.label;
    }
    // Names the symbol table holds that no user types, and data, stay out.
    LoaderRig rig(ElfReaderOptions::hcs08());
    // No answer is prepared for the load address question, because loading this fixture does not
    // ask it.
    ASSERT_TRUE(rig.load(readers_fixture("s08_static.elf").string()));
    for (const char* hidden : {"XG$main$0$0", "A$s08_static$30", "s_XINIT", "_g_point"}) {
        bool out_of_scope = false;
        // The chain lookup takes no PC, so it shows that the name is absent from the store
        // altogether and not merely out of scope at 0x8000.
        EXPECT_EQ(rig.store.find_symbol_chain(hidden), nullptr) << hidden;
        EXPECT_EQ(rig.store.find_symbol_in_scope(hidden, 0x8000, LoadFileType::elf, out_of_scope), nullptr) << hidden;
    }
}

}  // namespace
}  // namespace varnok::debuginfo
