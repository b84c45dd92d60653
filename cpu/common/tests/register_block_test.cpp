/*
 * Checks the register block parser, its display texts and the file selection, mostly against one
 * small block held as a string. That block mixes CRLF, LF and bare CR line ends, so correct
 * results also show that each kind is split properly. Target reads go through a stub that returns
 * one fixed value, file tests build their own temporary folders, and the last test loads real data
 * files from the source tree.
 */
#include "cpu/common/register_block.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <random>

namespace varnok::cpu {
namespace {

// Columns: register line = type, mark, 8 address digits, name from column 11; field line =
// blank, access, high bit, low bit, name from column 5; value line = two blanks, value in
// columns 3-6 (or 3-10) and its text from column 8 (or 12).
constexpr const char* kPortA =
    "Port A registers\r\n"
    "B 00000000 PTAD - Port A Data Register\r\n"
    "  0000 ignored value line before any field\r\n"
    " B70 PTAD - port data\r\n"
    "  0000 All low\r\n"
    "  00FF All high\r\n"
    "B*00000001 PTADD - Port A Data Direction\r\n"
    " B74 HIGH - upper nibble\r\n"
    "  000A Ten\r\n"
    "  N023 Scaled value\r\n"
    " R30 LOW - lower nibble\r\n"
    "W 00000040 TPMCNT - Timer counter\n"
    " WF- TOP - single bit\n"
    " RB0 COUNT - 12 bits\n"
    "L 00000044 BIG - 32-bit register\r"
    " BV0 ALL - all bits\r"
    "  12345678 Magic\r"
    " BF0 LOW16 - low half\r"
    "X 00001000 NOTREAD - shown only\n";

// Stands in for the target: answers every read with value, whatever the size, and logs address and
// byte count so a test can check which reads took place.
class Fields : public RegisterAccess {
public:
    std::uint32_t value = 0;
    std::vector<std::pair<std::uint32_t, int>> reads;
    std::uint32_t read_register(std::uint32_t address, int bytes) override {
        reads.emplace_back(address, bytes);
        return value;
    }
};

TEST(RegisterBlockFile, ParsesTitleAndRegisterList) {
    const RegisterBlockFile f = parse_register_block_text(kPortA);
    EXPECT_EQ(f.title, "Port A registers");
    // All five are found only if the lines ending in LF and in bare CR are split like the CRLF
    // ones.
    ASSERT_EQ(f.register_lines.size(), 5u);
    const auto list = read_register_list(f, 4);
    // Four digits means that the listing starts at column 7 and drops the upper half of the
    // address.
    EXPECT_EQ(list[0], "0000 PTAD - Port A Data Register");
    EXPECT_EQ(list[2], "0040 TPMCNT - Timer counter");
    EXPECT_EQ(read_register_list(f, 8)[4], "00001000 NOTREAD - shown only");
}

TEST(RegisterBlockFile, RelocatesOnlyUnmarkedRegisters) {
    const RegisterBlockFile f = parse_register_block_text(kPortA);
    EXPECT_EQ(read_register_block(f, 2, 0xFFFF, 0x1000)->address, 0x1040u);
    // Without mask and offset arguments the address stays as the file gives it.
    EXPECT_EQ(read_register_block(f, 2)->address, 0x40u);
    EXPECT_EQ(read_register_block(f, 1, 0xFFFF, 0x1000)->address, 0x1u);       // marked
    EXPECT_EQ(read_register_block(f, 4, 0xFFFF, 0x1000)->address, 0x1000u);    // X: never relocated
    const RegisterRecord r = *read_register_block(f, 0, 0xFFFF, 0x1000);
    // The file says 00000000; the line shown carries the relocated address.
    EXPECT_EQ(r.register_line, "B 00001000 PTAD - Port A Data Register");
    EXPECT_EQ(r.block_title, " Port A registers ");
    // Index 5 is one past the last of the five registers.
    EXPECT_FALSE(read_register_block(f, 5).has_value());
}

TEST(RegisterBlockFile, FieldsAndShortNames) {
    const RegisterBlockFile f = parse_register_block_text(kPortA);
    const RegisterRecord ptad = *read_register_block(f, 0);
    ASSERT_EQ(ptad.fields.size(), 1u);
    EXPECT_EQ(ptad.fields[0].values.size(), 2u);  // the line before the field is ignored
    const RegisterRecord ptadd = *read_register_block(f, 1);
    EXPECT_EQ(ptadd.short_name, "PTADD");  // not the third word of the marked line
    ASSERT_EQ(ptadd.fields.size(), 2u);
    EXPECT_EQ(ptadd.fields[0].short_name, "HIGH");
    EXPECT_EQ(ptadd.fields[0].high, 7);
    EXPECT_EQ(ptadd.fields[0].low, 4);
    const RegisterRecord tpm = *read_register_block(f, 2);
    EXPECT_EQ(tpm.fields[0].high, 15);  // "-" is no bit: a single-bit field
    EXPECT_EQ(tpm.fields[0].low, 15);
    const RegisterRecord x = *read_register_block(f, 4);
    // This register has no field lines, so the parser supplies one that spans all 32 bits.
    ASSERT_EQ(x.fields.size(), 1u);
    EXPECT_EQ(x.fields[0].line, " B  Unspecified");
    EXPECT_EQ(x.fields[0].high, 31);
    EXPECT_EQ(x.fields[0].low, 0);
}

TEST(RegisterBlockFile, KeepsAtMost32Fields) {
    std::string text = "Many\nB 00000000 MANY - many fields\n";
    // Overlapping bits and repeated names are accepted, so all 40 lines are valid and only the
    // limit drops the last 8.
    for (int i = 0; i < 40; ++i) text += " B00 F - field\n";
    const RegisterRecord r = *read_register_block(parse_register_block_text(text), 0);
    EXPECT_EQ(r.fields.size(), 32u);
    EXPECT_TRUE(r.fields_dropped);
}

TEST(RegisterTexts, ValueTextUsesTwosComplement) {
    struct Case { char type; std::uint32_t value; const char* text; };
    // Covers the sign boundary of each width. 0x1FF in a byte register must print like 0xFF, as
    // bits above the width are ignored, and 0x80000000 needs the magnitude worked out in 64 bits.
    const Case cases[] = {
        {'B', 0xFF, "11111111  $FF  -001T"},
        {'B', 0x80, "10000000  $80  -128T"},
        {'B', 0x7F, "01111111  $7F   127T"},
        {'B', 0x1FF, "11111111  $FF  -001T"},
        {'W', 0x8000, "1000000000000000  $8000  -32768T"},
        {'W', 0x0012, "0000000000010010  $0012   00018T"},
        {'L', 0xFFFFFFFF, "11111111111111111111111111111111  $FFFFFFFF  -0000000001T"},
        {'X', 0x80000000, "10000000000000000000000000000000  $80000000  -2147483648T"},
    };
    for (const Case& c : cases) {
        RegisterRecord r;
        r.type = c.type;
        r.value = c.value;
        EXPECT_EQ(register_value_text(r), c.text) << c.type << c.value;
    }
}

TEST(RegisterTexts, FieldValueTexts) {
    const RegisterBlockFile f = parse_register_block_text(kPortA);
    RegisterRecord ptadd = *read_register_block(f, 1);
    // The upper nibble is 1010 and the lower 0101, so mixing up the two fields would show.
    ptadd.value = 0xA5;
    EXPECT_EQ(register_field_text(ptadd, 0), "%1010   ");
    EXPECT_EQ(register_field_text(ptadd, 1), "%0101   ");
    RegisterRecord tpm = *read_register_block(f, 2);
    // Bit 15 is set and bits 11-0 hold 0x123; at 12 bits the second field is shown in hex, the
    // first in binary.
    tpm.value = 0x8123;
    EXPECT_EQ(register_field_text(tpm, 0), "%1      ");
    EXPECT_EQ(register_field_text(tpm, 1), "$123    ");
    RegisterRecord big = *read_register_block(f, 3);
    big.value = 0x12345678;
    // Eight hex digits leave no room for the '$' that the 16-bit field below still has.
    EXPECT_EQ(register_field_text(big, 0), "12345678");
    EXPECT_EQ(register_field_text(big, 1), "$5678   ");
    EXPECT_EQ(register_field_description(big, 0), "Magic" + std::string(25, ' '));
    EXPECT_EQ(register_value_line_text(big, 0, 0), "12345678");
}

TEST(RegisterTexts, DescriptionsAndValueLists) {
    const RegisterBlockFile f = parse_register_block_text(kPortA);
    RegisterRecord r = *read_register_block(f, 1);
    // Checks the fixed width of 30 on each call, then strips the padding so that the expectations
    // stay readable.
    auto desc = [&](int field) {
        std::string d = register_field_description(r, field);
        EXPECT_EQ(d.size(), 30u);
        return d.substr(0, d.find_last_not_of(' ') + 1);
    };
    r.value = 0xA0;
    EXPECT_EQ(desc(0), "Ten");
    // The upper field is now 3. No value line has it, so the scaled line N023 applies: 3 shifted
    // left by 2 is 0xC, in three digits.
    r.value = 0x30;
    EXPECT_EQ(desc(0), "Scaled value $00C");
    // The lower field has no value lines at all, which is told apart from a value that matches
    // none.
    EXPECT_EQ(desc(1), "Unspecified Field");
    RegisterRecord ptad = *read_register_block(f, 0);
    // 0x12 matches neither 0000 nor 00FF, and this field has no scaled line to fall back on.
    ptad.value = 0x12;
    EXPECT_EQ(register_field_description(ptad, 0).substr(0, 19), "Illegal Field Value");
    EXPECT_TRUE(value_line_selectable(r, 0, 0));
    // The second line starts with N in column 3: it describes a range of values, so there is no
    // single one to select.
    EXPECT_FALSE(value_line_selectable(r, 0, 1));
    EXPECT_EQ(register_value_line_text(r, 0, 0), "%1010   ");
    EXPECT_EQ(register_value_line_text(r, 0, 1), "NNNN    ");
    EXPECT_EQ(register_access_text(r, 0), "Read/Write");
    EXPECT_EQ(register_access_text(r, 1), "Read Only");
    EXPECT_EQ(register_access_text(*read_register_block(f, 2), 0), "Write Only");
}

TEST(RegisterTexts, FieldEditKeepsOtherBits) {
    const RegisterBlockFile f = parse_register_block_text(kPortA);
    RegisterRecord r = *read_register_block(f, 1);
    r.value = 0xFF;
    EXPECT_EQ(with_field_value(r, 0, 0x3), 0x3Fu);
    EXPECT_EQ(with_field_value(r, 1, 0x10), 0xF0u);  // too wide for the field: cut to 4 bits
    // Still 0xF, because with_field_value returned new values without changing the record.
    EXPECT_EQ(register_field_value(r, 0), 0xFu);
}

TEST(RegisterTexts, ReadsByTypeAndWatchedFields) {
    const RegisterBlockFile f = parse_register_block_text(kPortA);
    Fields target;
    // More bits than a byte or word register holds, to show that the surplus is cut off.
    target.value = 0x12345678;
    RegisterRecord b = *read_register_block(f, 0);
    read_register_value(b, target);
    EXPECT_EQ(b.value, 0x78u);
    EXPECT_EQ(b.value_read, 0x78u);
    RegisterRecord w = *read_register_block(f, 2);
    read_register_value(w, target);
    EXPECT_EQ(w.value, 0x5678u);
    RegisterRecord x = *read_register_block(f, 4);
    read_register_value(x, target);
    EXPECT_EQ(x.value, 0u);
    // Only two reads are logged: the X register got its 0 without the target being touched.
    EXPECT_EQ(target.reads, (std::vector<std::pair<std::uint32_t, int>>{{0x0, 1}, {0x40, 2}}));
    target.value = 0xFF;
    // Field 1 is the first field here. The call reads the target again, so the new 0xFF replaces
    // the 0x78 read earlier.
    EXPECT_EQ(register_field_variable_text(b, 1, target), "All high($FF)");
    EXPECT_EQ(register_field_variable_text(b, 0, target), "");
    // 33 is above the limit of 32 fields and 0 is below the first; both give an empty text.
    EXPECT_EQ(register_field_variable_text(b, 33, target), "");
}

using test::TempDir;

TEST(RegisterFiles, ListedCaseInsensitivelyUserFolderFirst) {
    TempDir tmp;
    tmp.write("user/b.REG", "Block B\r\nB 00000000 R - r\r\n");
    tmp.write("user/A.reg", "Block A\n");
    tmp.write("user/notes.txt", "not a block\n");
    // Same name as user/A.reg apart from case, so it must be hidden by the file in the earlier
    // folder.
    tmp.write("data/a.REG", "Shipped A\n");
    tmp.write("data/c.Reg", "Block C\n");
    // The third folder is never created; it must be skipped without an error.
    const std::vector<std::filesystem::path> folders = {tmp.path() / "user", tmp.path() / "data", tmp.path() / "missing"};
    const auto entries = list_register_files(folders);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].title, "Block A");
    EXPECT_EQ(entries[1].title, "Block B");
    EXPECT_EQ(entries[2].title, "Block C");

    int asked = 0;
    auto cancel = [&](const std::vector<RegisterFileEntry>&) { ++asked; return PickAnswer{true, std::nullopt}; };
    // "B" finds b.REG once the extension is added, so the picker must not be called, as the count
    // of 0 confirms.
    RegisterFileChoice c = choose_register_file(folders, "B", cancel);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(c.file);
    EXPECT_EQ(c.file->title, "Block B");
    EXPECT_EQ(c.file->register_lines.size(), 1u);
    c = choose_register_file(folders, "c.reg", cancel);
    EXPECT_EQ(c.file->title, "Block C");
    // With no preferred name the picker is asked, and its cancel gives 99.
    c = choose_register_file(folders, "", cancel);
    EXPECT_EQ(c.status, 99);
    EXPECT_EQ(asked, 1);
    // Not cancelled but without an index, which is reported as 98 and not as 99.
    c = choose_register_file(folders, "nosuch", [](const auto&) { return PickAnswer{false, std::nullopt}; });
    EXPECT_EQ(c.status, 98);
    // Index 1 refers to the sorted list, where the second entry is b.REG.
    c = choose_register_file(folders, "", [](const auto&) { return PickAnswer{false, std::size_t{1}}; });
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.file->title, "Block B");
    const std::vector<std::filesystem::path> none = {tmp.path() / "missing"};
    c = choose_register_file(none, "", cancel);
    EXPECT_EQ(c.status, 2);
    EXPECT_EQ(c.message, "No register (.REG) files were found.");
}

TEST(RegisterFiles, LoadFindsTheFileInAnyCase) {
    TempDir tmp;
    tmp.write("Regs/PortA.REG", kPortA);
    std::string error;
    // Folder and file name both differ in case from what was written, so on a case-sensitive file
    // system the path has to be resolved before it can be opened.
    auto f = load_register_block_file(tmp.path() / "regs" / "porta.reg", &error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->register_lines.size(), 5u);
    EXPECT_FALSE(load_register_block_file(tmp.path() / "nosuch.reg", &error));
    EXPECT_NE(error.find("not found"), std::string::npos);
}

} // namespace
} // namespace varnok::cpu

namespace varnok::cpu {
namespace {

// The register files that ship for the simulated parts (HCS08, ColdFire V1 part, V2 and V4 boards):
// each names registers whose fields lie inside the register's width, with unique names, at
// addresses inside the part's register block once the program's base is added.
TEST(RegisterFiles, TheShippedFilesDescribeTheirPartsRegisters) {
    // The test needs this variable to point at the source tree and fails at once without it.
    const char* source = std::getenv("VARNOK_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    struct Shipped {
        const char* name;
        std::uint32_t base, size;  // where R places the block: the register base and its extent
    } files[] = {{"HCS08SIM.REG", 0, 0x10000},
                 {"CFV1SIM.REG", 0, 0x1000000},  // MBAR 0: the part's own 24-bit addresses
                 {"CFV2SIM.REG", 0xFC000000, 0x100000}, {"CFV4SIM.REG", 0x10000000, 0x1000}};
    for (const Shipped& s : files) {
        SCOPED_TRACE(s.name);
        std::string error;
        const auto file = load_register_block_file(std::filesystem::path(source) / "data" / s.name, &error);
        ASSERT_TRUE(file) << error;
        EXPECT_FALSE(file->title.empty());
        ASSERT_GE(file->register_lines.size(), 5u);
        std::set<std::string> names;
        for (std::size_t n = 0; n < file->register_lines.size(); ++n) {
            // The full mask keeps every address bit from the file. Marked and X registers are not
            // moved by the base, so they must already lie inside the block to pass the checks
            // below.
            const auto r = read_register_block(*file, n, 0xFFFFFFFF, s.base);
            ASSERT_TRUE(r);
            // insert reports false for a name that is already in the set, which exposes duplicates
            // within one file.
            EXPECT_TRUE(names.insert(r->short_name).second) << r->short_name;
            EXPECT_GE(r->address, s.base) << r->register_line;
            // Equality is allowed because the sum is the address just after the register: a byte
            // at 0xFFFF ends exactly at 0x10000.
            EXPECT_LE(r->address + static_cast<std::uint32_t>(r->width_bits() / 8), s.base + s.size) << r->register_line;
            // The parser takes any bit from 0 to 31 whatever the register type, so the fit is
            // checked here: a byte register may go up to bit 7.
            for (const RegisterField& f : r->fields) EXPECT_LT(f.high, r->width_bits()) << f.line;
        }
    }
}

}  // namespace
}  // namespace varnok::cpu
