// DWARF cases real compilers do not produce on demand: hand-made sections in small ELF files.
#include <gtest/gtest.h>

#include "debuginfo/readers/elf_reader.h"
#include "elf_builder.h"
#include "reader_test_support.h"

namespace varnok::debuginfo {
namespace {

using testing::Bytes;
using testing::ElfImage;
using testing::LoaderRig;
using testing::TempDir;

// Abbreviation codes of the table every test unit uses.
enum : std::uint8_t {
    // Codes start at 1 because a code of 0 ends a list of children, which is what Dies::end()
    // writes.
    kCu = 1, kBase, kFunc, kVar, kPtr, kStruct, kMember, kMemberConst, kArray, kRange, kRangeRef, kVarList,
    kFuncList, kEnum, kEnumerator, kBaseStrp, kStructAnon, kArrayAddr
};

// Builds the .debug_abbrev contents. The order of the attribute and form pairs here fixes the
// order and width of the values a test must write after the code, so a change in a row means
// changing the entries that use it.
Bytes abbreviations() {
    Bytes a;
    auto abbrev = [&](std::uint8_t code, std::uint16_t tag, bool children,
                      std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> attrs) {
        // An abbreviation is its code, its tag, the children flag, then name and form pairs closed
        // by two zeros. The single zero after the last call ends the whole table.
        a.uleb(code).uleb(tag).u8(children ? 1 : 0);
        for (auto [n, f] : attrs) a.uleb(n).uleb(f);
        a.u8(0).u8(0);
    };
    abbrev(kCu, 0x11, true, {{0x03, 0x08}, {0x11, 0x01}, {0x12, 0x01}, {0x25, 0x08}});
    abbrev(kBase, 0x24, false, {{0x03, 0x08}, {0x0B, 0x0B}, {0x3E, 0x0B}});
    abbrev(kFunc, 0x2E, true, {{0x03, 0x08}, {0x11, 0x01}, {0x12, 0x01}, {0x40, 0x0A}});
    abbrev(kVar, 0x34, false, {{0x03, 0x08}, {0x49, 0x13}, {0x02, 0x0A}});
    abbrev(kPtr, 0x0F, false, {{0x0B, 0x0B}, {0x49, 0x13}});
    abbrev(kStruct, 0x13, true, {{0x03, 0x08}, {0x0B, 0x0B}});
    abbrev(kMember, 0x0D, false, {{0x03, 0x08}, {0x49, 0x13}, {0x38, 0x0A}});
    // Same as kMember except for the form of the location: one constant byte instead of a
    // length-prefixed block.
    abbrev(kMemberConst, 0x0D, false, {{0x03, 0x08}, {0x49, 0x13}, {0x38, 0x0B}});
    abbrev(kArray, 0x01, true, {{0x49, 0x13}});
    abbrev(kRange, 0x21, false, {{0x2F, 0x0B}});
    // The bound is a four-byte reference to another entry, where kRange holds the bound itself in
    // one byte.
    abbrev(kRangeRef, 0x21, false, {{0x2F, 0x13}});
    // The location is a four-byte offset into .debug_loc instead of a block of expression bytes;
    // kFuncList does the same for its frame base.
    abbrev(kVarList, 0x34, false, {{0x03, 0x08}, {0x49, 0x13}, {0x02, 0x06}});
    abbrev(kFuncList, 0x2E, true, {{0x03, 0x08}, {0x11, 0x01}, {0x12, 0x01}, {0x40, 0x06}});
    abbrev(kEnum, 0x04, true, {{0x03, 0x08}, {0x0B, 0x0B}});
    abbrev(kEnumerator, 0x28, false, {{0x03, 0x08}, {0x1C, 0x0D}});
    abbrev(kBaseStrp, 0x24, false, {{0x03, 0x0E}, {0x0B, 0x0B}, {0x3E, 0x0B}});
    abbrev(kStructAnon, 0x13, true, {{0x0B, 0x0B}});
    // The element type is an offset from the start of .debug_info, so it can name an entry of
    // another unit; the kArray form counts from its own unit.
    abbrev(kArrayAddr, 0x01, true, {{0x49, 0x10}});
    a.u8(0);
    return a;
}

// Entries of one unit; offsets count from the unit header (11 bytes).
struct Dies {
    Bytes b;
    // Offset the next entry will get, so it must be taken before that entry is written. The 11
    // bytes are length 4, version 2, abbreviation offset 4 and address size 1.
    std::uint32_t here() const { return static_cast<std::uint32_t>(11 + b.size()); }
    // Opens the unit entry and leaves its children open, so a matching end() is needed. It takes
    // 27 bytes, which puts the first child at 11 + 27 = 38.
    Dies& cu(std::uint32_t low, std::uint32_t high) {
        b.uleb(kCu).str("t.c").u32(low).u32(high).str("test producer");
        return *this;
    }
    // Returns the offset of the entry within its unit, for use as a type reference.
    std::uint32_t base(const std::string& n, int size, int enc) {
        auto at = here();
        b.uleb(kBase).str(n).u8(static_cast<std::uint32_t>(size)).u8(static_cast<std::uint32_t>(enc));
        return at;
    }
    Dies& end() {
        b.u8(0);
        return *this;
    }
};

// Smallest program that gives a row: set the address to 0x8000, then copy. The extended opcode's
// length 5 covers its own opcode byte and the four address bytes.
std::vector<std::uint8_t> line_section() {
    Bytes ops;
    ops.u8(0).uleb(5).u8(2).u32(0x8000).u8(1);
    return testing::line_program({}, {{"t.c", 0}}, ops).b;
}

// The order of the sections matters to the tests: .debug_abbrev comes first so that its file
// offset can be worked out, and .debug_line last so that a case can drop or rename it through the
// back of the vector.
ElfImage image(const Bytes& info, std::vector<std::uint8_t> line = line_section(), Bytes abbrev = abbreviations()) {
    ElfImage img;
    img.sections.push_back({".debug_abbrev", abbrev.b});
    img.sections.push_back({".debug_info", info.b});
    img.sections.push_back({".debug_line", std::move(line)});
    return img;
}

// Builds the image, writes it to a temporary directory and loads it, keeping the result in ok. The
// directory and the rig live as long as this object, and so do the records the tests look at.
struct Loaded {
    TempDir dir;
    LoaderRig rig;
    bool ok = false;
    explicit Loaded(const ElfImage& img) { ok = rig.load(dir.write("t.elf", testing::build_elf(img))); }
    // Finds the i-th symbol of that name in store order, counting from 0, or nullptr if there are
    // fewer. The index drops only on a name match, because && skips the decrement otherwise.
    const DebugSymbolRecord* sym(const std::string& n, std::size_t i = 0) const {
        for (const auto* s : rig.store.symbols_in_order())
            if (s->name == n && i-- == 0) return s;
        return nullptr;
    }
};

TEST(DwarfLines, ProgramsFilesAndRows) {
    Bytes first;
    first.u8(0).uleb(5).u8(2).u32(0x8000);  // set_address
    // The opcode is 75, and 75 - 10 = 65. 65 / 14 = 4 gives the address step, and the remainder 9
    // plus line base -5 gives the line step of 4.
    first.u8(0x4B);                          // special: +4 address, +4 line -> row 5 at 0x8004
    first.u8(3).sleb(-5).u8(1);              // line 0: no row
    first.u8(3).sleb(7).u8(9).u16(0x10).u8(1);  // line 7 at 0x8014
    first.u8(8).u8(1);                          // const_add_pc: (255-10)/14 = 17
    first.u8(0).uleb(1).u8(1);                  // end_sequence: no row
    Bytes second;
    second.u8(4).uleb(2).u8(1);  // file 2 of this program = store file 5
    // The number beside a file picks its directory, counted from 1; 0 means none, so a.c gets no
    // prefix.
    auto line = testing::line_program({"inc1", "inc2"}, {{"a.c", 0}, {"b.c", 2}, {"c.c", 1}}, first).b;
    auto p2 = testing::line_program({}, {{"d.c", 0}, {"e.c", 0}}, second, 3).b;  // version 3 reads like 2
    // Both programs share one section, so the reader has to go on after the end of the first one.
    line.insert(line.end(), p2.begin(), p2.end());
    Dies d;
    d.cu(0, 0).end();
    Loaded l(image(testing::unit(d.b), line));
    ASSERT_TRUE(l.ok) << ::testing::PrintToString(l.rig.lines());
    EXPECT_EQ(l.rig.store.debug_file_table(),
              (std::vector<std::string>{"a.c", "inc2\\b.c", "inc1\\c.c", "d.c", "e.c"}));
    std::vector<std::tuple<std::uint32_t, int, int>> rows;
    for (const auto* r : l.rig.store.lines_in_order()) rows.emplace_back(r->address, r->file_index, r->line);
    // The second program's row comes first because its address is 0. The last address is 0x8014 +
    // 17 = 0x8025, with the line unchanged.
    EXPECT_EQ(rows, (std::vector<std::tuple<std::uint32_t, int, int>>{{0, 5, 1}, {0x8004, 1, 5}, {0x8014, 1, 7}, {0x8025, 1, 7}}));
}

// A reference into another unit (DW_FORM_ref_addr) keeps every unit's entries for the type
// pass, which otherwise reads each unit's entries again on its own.
TEST(DwarfTypes, ReferenceIntoAnotherUnitResolves) {
    Dies first;
    first.cu(0, 0);
    const auto t_int = first.base("int", 2, 5);
    first.end();
    const Bytes unit1 = testing::unit(first.b);
    Dies second;
    second.cu(0, 0);
    const auto t_local = second.base("char", 1, 6);
    const auto t_far = second.here();
    second.b.uleb(kArrayAddr).u32(t_int);  // .debug_info offset: the first unit starts at 0
    second.b.uleb(kRange).u8(3);
    second.end();
    const auto t_near = second.here();
    // This reference counts from the second unit's own header, unlike the one in the far array.
    second.b.uleb(kArray).u32(t_local);
    second.b.uleb(kRange).u8(7);
    second.end();
    // The end() before closes the array's children; this one closes the unit's.
    second.end();
    Bytes info = unit1;
    const Bytes unit2 = testing::unit(second.b);
    info.b.insert(info.b.end(), unit2.b.begin(), unit2.b.end());
    Loaded l(image(info));
    ASSERT_TRUE(l.ok) << ::testing::PrintToString(l.rig.lines());
    // A type number is the entry's offset in .debug_info plus 1000. The first unit is 46 bytes
    // long, so the local type at 38 becomes 46 + 38 + 1000 = 1084, while int in the first unit is
    // 38 + 1000 = 1038.
    const auto base2 = static_cast<std::int32_t>(unit1.b.size());
    const struct {
        std::int32_t number, element;
        std::uint32_t count;
        std::int32_t size;
    } cases[] = {{base2 + static_cast<std::int32_t>(t_far) + 1000, static_cast<std::int32_t>(t_int) + 1000, 4, 2},
                 {base2 + static_cast<std::int32_t>(t_near) + 1000, base2 + static_cast<std::int32_t>(t_local) + 1000, 8, 1}};
    for (const auto& c : cases) {
        const DebugTypeRecord* t = l.rig.store.find_type(c.number);
        ASSERT_NE(t, nullptr) << c.number;
        EXPECT_EQ(t->kind, kind::array) << c.number;
        EXPECT_EQ(t->more.element_type, c.element) << c.number;
        // The stored count is the upper bound plus one: 3 gives 4 elements and 7 gives 8.
        EXPECT_EQ(t->more.member_types, (std::vector<std::uint32_t>{c.count})) << c.number;
        // The size is that of one element, 2 for int and 1 for char, not that of the whole array.
        EXPECT_EQ(t->more.size, c.size) << c.number;
    }
}

TEST(DwarfTypes, RecordsByTag) {
    Dies d;
    d.cu(0xF000, 0xF100);
    const auto t_int = d.base("int", 2, 5);
    const auto t_uint = d.base("unsigned int", 2, 7);
    const auto t_float = d.base("double", 4, 4);
    const auto t_point = d.here();
    d.b.uleb(kStruct).str("point").u8(4);
    d.b.uleb(kMember).str("x").u32(t_int).u8(2).raw({0x23, 0});
    d.b.uleb(kMember).str("y").u32(t_int).u8(2).raw({0x23, 2});
    d.end();
    const auto t_bad = d.here();
    d.b.uleb(kStruct).str("bad").u8(2);
    d.b.uleb(kMemberConst).str("c").u32(t_int).u8(0);
    d.end();
    const auto t_anon = d.here();
    d.b.uleb(kStructAnon).u8(2);
    d.b.uleb(kMember).str("z").u32(t_int).u8(2).raw({0x23, 0});
    d.end();
    // Three pointers to the same struct that differ only in byte size; the size alone decides
    // which kind each record gets.
    const auto p4 = d.here();
    d.b.uleb(kPtr).u8(4).u32(t_point);
    const auto p2 = d.here();
    d.b.uleb(kPtr).u8(2).u32(t_point);
    const auto p1 = d.here();
    d.b.uleb(kPtr).u8(1).u32(t_point);
    // The offset of the variable is kept because the array below names it as its bound.
    const auto v_n = d.here();
    // The block length 5 is one operation byte and a four-byte address, high byte first, which
    // puts n at 0x40.
    d.b.uleb(kVar).str("n").u32(t_int).u8(5).raw({0x03, 0, 0, 0, 0x40});
    const auto t_dyn = d.here();
    d.b.uleb(kArray).u32(t_int);
    d.b.uleb(kRangeRef).u32(v_n);
    d.b.uleb(kRange).u8(4);
    d.end();
    const auto t_enum = d.here();
    d.b.uleb(kEnum).str("e").u8(1);
    d.b.uleb(kEnumerator).str("minus").sleb(-1);
    // 300 does not fit the enum's one-byte size, yet the value must come through whole.
    d.b.uleb(kEnumerator).str("big").sleb(300);
    d.end();
    const auto t_strp = d.here();
    d.b.uleb(kBaseStrp).u32(6).u8(1).u8(8);  // offset 6: past the first empty string
    d.b.uleb(kVar).str(std::string(300, 'v')).u32(t_int).u8(5).raw({0x03, 0, 0, 0, 0x80});
    d.end();
    ElfImage img = image(testing::unit(d.b));
    Bytes strs;
    // One zero at 0, "abc" with its zero at 1 to 4 and another zero at 5 put "uchar" at offset 6.
    strs.u8(0).str("abc").u8(0).str("uchar");
    img.sections.push_back({".debug_str", strs.b});
    Loaded l(img);
    ASSERT_TRUE(l.ok) << ::testing::PrintToString(l.rig.lines());
    const DebugStore& s = l.rig.store;
    // Returns a copy, or an empty record after noting the failure, so a missing type does not stop
    // the checks that follow.
    auto type = [&](std::uint32_t off) {
        const DebugTypeRecord* t = s.find_type(static_cast<std::int32_t>(off + 1000));
        EXPECT_NE(t, nullptr) << off;
        return t ? *t : DebugTypeRecord{};
    };
    EXPECT_EQ(type(t_int).kind, 4);
    EXPECT_EQ(type(t_uint).kind, 5);
    EXPECT_EQ(type(t_float).kind, 10);  // a 4-byte double is a float
    EXPECT_EQ(type(t_point).kind, 'S');
    EXPECT_EQ(type(t_point).more.names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(type(t_point).more.member_locations, (std::vector<std::vector<std::uint32_t>>{{0x23, 0}, {0x23, 2}}));
    EXPECT_EQ(type(t_bad).kind, 199);  // a constant member location
    // A struct without a name is named after its unit offset in decimal, without the 1000 added to
    // type numbers.
    EXPECT_EQ(type(t_anon).name, std::to_string(t_anon));
    EXPECT_EQ(type(p4).kind, 'P');
    EXPECT_EQ(type(p2).kind, 'O');
    EXPECT_EQ(type(p1).kind, 32);
    EXPECT_EQ(type(p4).more.pointed_type, static_cast<std::int32_t>(t_point + 1000));
    const auto dyn = type(t_dyn);
    EXPECT_EQ(dyn.kind, 'Z');
    // The bound that refers to n has no fixed count and is stored as 1, flagged as dynamic with
    // the variable's name beside it. The constant bound 4 gives 5 and an empty name.
    EXPECT_EQ(dyn.more.member_types, (std::vector<std::uint32_t>{1, 5}));
    EXPECT_EQ(dyn.more.dynamic_bounds, (std::vector<bool>{true, false}));
    EXPECT_EQ(dyn.more.names, (std::vector<std::string>{"n", ""}));
    EXPECT_EQ(dyn.more.size, 2);
    const auto en = type(t_enum);
    EXPECT_EQ(en.kind, 'N');
    EXPECT_EQ(en.more.enum_values, (std::vector<std::uint32_t>{0xFFFFFFFF, 300}));
    EXPECT_EQ(type(t_strp).name, "uchar");  // read from the section, not the cache
    // Names cut at 255; the attribute after the long string is read from the right place.
    const auto* v = l.sym(std::string(255, 'v'));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->address, 0x80);
    // A global in a unit with a range is visible in that range.
    EXPECT_EQ(v->attribute, 8);
    EXPECT_EQ(v->scope_start, 0xF000u);
    // The unit's high address 0xF100 is the first one outside it, while scope_end is the last one
    // inside.
    EXPECT_EQ(v->scope_end, 0xF0FFu);
}

TEST(DwarfLocations, FrameBasesListsAndRegisters) {
    Dies d;
    d.cu(0xC000, 0xC100);
    const auto t_int = d.base("int", 2, 5);
    // A function whose frame base is a list of two ranges.
    d.b.uleb(kFuncList).str("f").u32(0xC000).u32(0xC040).u32(0);
    // The offset is a signed LEB128 byte: 0x7E is 126, and 126 - 128 = -2.
    d.b.uleb(kVar).str("p").u32(t_int).u8(2).raw({0x91, 0x7E});              // fbreg -2
    d.b.uleb(kVar).str("r").u32(t_int).u8(1).raw({0x51});                    // reg1
    d.b.uleb(kVar).str("q").u32(t_int).u8(2).raw({0x7F, 0x04});              // breg15 4
    d.b.uleb(kVarList).str("l").u32(t_int).u32(0x30);                        // list at 0x30
    d.b.uleb(kVarList).str("out").u32(t_int).u32(0x4E);                      // list outside the scope
    d.end();
    d.end();
    Bytes loc;
    // 0x00: frame-base list, unit-relative: [0x00,0x10) breg15 2, [0x10,0x40) breg14 8
    loc.u32(0x00).u32(0x10).u16(2).raw({0x7F, 0x02});
    loc.u32(0x10).u32(0x40).u16(2).raw({0x7E, 0x08});
    // Two entries of 12 bytes and this 8-byte end mark fill 0x00 to 0x1F, which leaves 16 bytes of
    // padding.
    loc.u32(0).u32(0);
    // padding so the next list starts at 0x30
    while (loc.size() < 0x30) loc.u8(0xEE);
    loc.u32(0x10).u32(0x20).u16(1).raw({0x52});   // reg2 over 0xC010..0xC01F
    // It starts at 0xC080, past the function's end at 0xC040 though still inside the unit.
    loc.u32(0x80).u32(0x90).u16(1).raw({0x53});   // outside the function
    // Two entries of 11 bytes and this end mark take 30 bytes, so the next list starts at 0x30 +
    // 30 = 0x4E, the offset given to "out".
    loc.u32(0).u32(0);
    // 0x4E: every entry outside the scope
    loc.u32(0x200).u32(0x210).u16(1).raw({0x50});
    loc.u32(0).u32(0);
    ElfImage img = image(testing::unit(d.b));
    img.sections.push_back({".debug_loc", loc.b});
    Loaded l(img);
    ASSERT_TRUE(l.ok) << ::testing::PrintToString(l.rig.lines());
    const auto* p0 = l.sym("p", 0);
    const auto* p1 = l.sym("p", 1);
    ASSERT_TRUE(p0 && p1);
    EXPECT_EQ(p0->attribute, 98);
    EXPECT_EQ(p1->attribute, 98);
    // The variable gets one record per frame-base range. Sets are compared so that the test does
    // not depend on which of the two comes first in the store.
    std::set<std::pair<std::uint32_t, std::uint32_t>> ranges{{p0->scope_start, p0->scope_end},
                                                             {p1->scope_start, p1->scope_end}};
    EXPECT_EQ(ranges, (std::set<std::pair<std::uint32_t, std::uint32_t>>{{0xC000, 0xC00F}, {0xC010, 0xC03F}}));
    // Each record carries the frame base of its own range, while the variable's own expression
    // stays apart in more_bytes.
    std::set<std::vector<std::uint8_t>> fbs{find_symbol_extra_info(0, *p0)->bytes, find_symbol_extra_info(0, *p1)->bytes};
    EXPECT_EQ(fbs, (std::set<std::vector<std::uint8_t>>{{0x7F, 0x02}, {0x7E, 0x08}}));
    EXPECT_EQ(p0->more->more_bytes, (std::vector<std::uint8_t>{0x91, 0x7E}));
    const auto* r = l.sym("r");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->attribute, 2);
    // For a variable held in a register, address is the register number.
    EXPECT_EQ(r->address, 1);
    const auto* q = l.sym("q");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->attribute, 99);
    EXPECT_EQ(q->more->more_bytes, (std::vector<std::uint8_t>{0x7F, 0x04}));
    const auto* li = l.sym("l");
    ASSERT_TRUE(li);
    // The list's second range lies outside the function, so it must not yield another record.
    EXPECT_EQ(l.sym("l", 1), nullptr);
    EXPECT_EQ(li->attribute, 2);
    EXPECT_EQ(li->address, 2);
    EXPECT_EQ(li->scope_start, 0xC010u);
    EXPECT_EQ(li->scope_end, 0xC01Fu);
    const auto* out = l.sym("out");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->attribute, 1);  // fixed address 0 over the whole scope
    EXPECT_EQ(out->address, 0);
    EXPECT_EQ(out->scope_start, 0xC000u);
    EXPECT_EQ(out->scope_end, 0xC03Fu);
}

// The offset 52 + 32 + 16 = 100 counts the ELF header, one program header and .text from the start
// of the file. Counted from the start of .debug_abbrev, the same place is 0. The load reports this
// and still succeeds.
TEST(DwarfUnits, AbbreviationOffsetGivenAsFileOffsetIsRepaired) {
    Dies d;
    d.cu(0, 0);
    d.base("int", 2, 5);
    d.end();
    // .debug_abbrev lies right after the 16 bytes of .text at 52 + 32.
    Loaded l(image(testing::unit(d.b, 52 + 32 + 16)));
    ASSERT_TRUE(l.ok) << ::testing::PrintToString(l.rig.lines());
    EXPECT_TRUE(l.rig.has_line("Invalid location specified for debug abbreviation information"));
    // The single type shows that the entries were decoded with the right table.
    EXPECT_EQ(l.rig.store.types().size(), 1u);
}

TEST(DwarfUnits, DamagedSectionsFailTheLoadWithTheirText) {
    // Images are built by a function, so a case makes its damaged file only when the loop reaches
    // it.
    struct Case {
        const char* what;
        std::function<ElfImage()> make;
        std::string text;  // start of the expected status line
    };
    auto good_unit = [] {
        Dies d;
        d.cu(0, 0).end();
        return testing::unit(d.b);
    };
    std::vector<Case> cases = {
        {"unit version 4", [&] { Dies d; d.cu(0, 0).end(); return image(testing::unit(d.b, 0, 4)); },
         "ERROR - Debug information is not Dwarf version 2.0. "},
        {"no abbreviation table", [&] { Dies d; d.cu(0, 0).end(); return image(testing::unit(d.b, 0x999)); },
         "ERROR - DWARF debug abbreviation information is not valid  Debug information not loaded."},
        {"abbreviation code not in the table", [&] { Dies d; d.b.uleb(77); return image(testing::unit(d.b)); },
         "ERROR - DWARF debug information is damaged: abbreviation code 77"},
        {"unknown form",
         [&] {
             Bytes a;
             // A table with one childless abbreviation whose only attribute has the form 0x30; the
             // zeros end the attribute list and then the table.
             a.uleb(1).uleb(0x11).u8(0).uleb(0x03).uleb(0x30).u8(0).u8(0).u8(0);
             Dies d;
             d.b.uleb(1).u8(0);
             return image(testing::unit(d.b), line_section(), a);
         },
         "ERROR - DWARF debug information is damaged: unknown attribute form 0x0030"},
        {"unit longer than its section",
         [&] {
             Bytes u = good_unit();
             // Byte 3 is the low byte of the big-endian unit length. The true length is 39 - 4 =
             // 35 bytes, and 0xF0 claims 240.
             u.b[3] = 0xF0;
             return image(u);
         },
         "ERROR - DWARF debug information is damaged: the compilation unit at offset 0x00000000 runs past"},
        {"address size 3", [&] { Dies d; d.cu(0, 0).end(); return image(testing::unit(d.b, 0, 2, 3)); },
         "ERROR - DWARF debug information is damaged: the compilation unit at offset 0x00000000 has address size 3"},
        {"line_range 0",
         [&] {
             // The last argument is line_range, the divisor when special opcodes are split into
             // address and line steps, so 0 cannot be used.
             return image(good_unit(), testing::line_program({}, {{"a.c", 0}}, Bytes{}, 2, 0xFB, 0).b);
         },
         "ERROR - DWARF debug information is damaged: line_range 0"},
        {"line program version 1",
         [&] { return image(good_unit(), testing::line_program({}, {{"a.c", 0}}, Bytes{}, 1).b); },
         "ERROR - DWARF line number information is not version 2.0  Debug information not loaded."},
        {"line program length past the end",
         [&] {
             auto line = line_section();
             // Byte 2 of the big-endian length adds 0x1000, far more than this short section
             // holds.
             line[2] = 0x10;
             return image(good_unit(), line);
         },
         "ERROR - DWARF debug information is damaged: the program length runs past"},
        {"no .debug_line",
         [&] {
             ElfImage img = image(good_unit());
             // Relies on image() adding .debug_line last.
             img.sections.pop_back();
             return img;
         },
         "ERROR - ELF file contains no .debug_line section."},
        {"only .line",
         [&] {
             ElfImage img = image(good_unit());
             img.sections.back().name = ".line";
             return img;
         },
         "ERROR - Debug information is Dwarf version 1."},
    };
    for (const auto& c : cases) {
        Loaded l(c.make());
        EXPECT_FALSE(l.ok) << c.what;
        const auto lines = l.rig.lines();
        // rfind with position 0 is a prefix test, so the rest of a status line may vary.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& x) { return x.rfind(c.text, 0) == 0; }))
            << c.what << ": " << ::testing::PrintToString(lines);
        // A failed load must leave no object bytes counted in the store.
        EXPECT_EQ(l.rig.store.object_byte_total(), 0u) << c.what;
    }
}

}  // namespace
}  // namespace varnok::debuginfo
