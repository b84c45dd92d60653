// Lookups on files whose structures are described by raw IEEE-695 type bytes, and the
// exact texts the lookup writes to its trace.
#include <gtest/gtest.h>

#include "debuginfo/register_map.h"
#include "debuginfo/symbol_lookup.h"
#include "fake_target.h"

namespace varnok::debuginfo {
namespace {

using Bytes = std::vector<std::uint8_t>;

SymbolSpec symbol(std::string name, std::uint8_t attribute, std::int32_t type, std::int32_t address) {
    SymbolSpec s;
    s.name = std::move(name);
    s.attribute = attribute;
    s.type_number = type;
    s.address = address;
    return s;
}

// Structure descriptions as the IEEE-695 reader keeps them: the size, then per member its
// name (length byte and characters), type index and byte offset, numbers in the file's
// encoding (below 0x80 the value, else 0x80 + n and n bytes).
void fill_ieee_like(DebugStore& s) {
    // struct { char a; unsigned short b; struct inner inner; }, 6 bytes
    s.PUT_DEBUG_TYPE("outer", 0x100, kind::structure,
                     Bytes{0x06, 1, 'a', 0x03, 0x00, 1, 'b', 0x05, 0x02, 5, 'i', 'n', 'n', 'e', 'r', 0x82, 0x01,
                           0x01, 0x04});
    s.PUT_DEBUG_TYPE("inner", 0x101, kind::structure, Bytes{0x02, 2, 'l', 'o', 0x03, 0x00, 2, 'h', 'i', 0x03, 0x01});
    s.PUT_DEBUG_TYPE("", 0x102, kind::large_pointer, Bytes{0x82, 0x01, 0x00});            // outer *
    s.PUT_DEBUG_TYPE("cut", 0x103, kind::structure, Bytes{0x04, 5, 'x', 'y'});             // name cut short
    s.PUT_DEBUG_TYPE("badname", 0x104, kind::structure, Bytes{0x04, 0x90, 'x', 0x03, 0}); // length >= 0x80
    s.PUT_DEBUG_TYPE("", 0x105, kind::large_pointer, Bytes{0x82, 0x01, 0x05});            // points to itself
    s.PUT_DEBUG_TYPE("far", 0x106, kind::structure, Bytes{0x82, 0x01, 0x04, 3, 'f', 'a', 'r', 0x07, 0x82, 0x01, 0x00});
    s.PUT_DEBUG_TYPE("", 0x107, kind::small_pointer, Bytes{0x82, 0x01, 0x00});            // outer *, 2 bytes
    s.PUT_DEBUG_TYPE("", 0x108, kind::large_pointer, Bytes{0x82, 0x07});                  // pointed type cut short
    s.PUT_DEBUG_TYPE("", 0x109, kind::structure, Bytes{0x02, 1, 'm', 0x82, 0x07, 0xFF, 0x00});  // missing type
    s.PUT_DEBUG_SYMBOL(symbol("g_s", 8, 0x100, 0x200));
    s.PUT_DEBUG_SYMBOL(symbol("g_sp", 8, 0x102, 0x300));
    s.PUT_DEBUG_SYMBOL(symbol("g_cp", 8, 35, 0x310));  // unsigned char *
    s.PUT_DEBUG_SYMBOL(symbol("g_cut", 8, 0x103, 0x400));
    s.PUT_DEBUG_SYMBOL(symbol("g_badname", 8, 0x104, 0x410));
    s.PUT_DEBUG_SYMBOL(symbol("g_loop", 8, 0x105, 0x420));
    s.PUT_DEBUG_SYMBOL(symbol("g_far", 8, 0x106, 0x1000));
    s.PUT_DEBUG_SYMBOL(symbol("g_ssp", 3, 0x107, 0x430));
    s.PUT_DEBUG_SYMBOL(symbol("g_shortp", 8, 0x108, 0x440));
    s.PUT_DEBUG_SYMBOL(symbol("g_missing", 8, 0x109, 0x450));
    s.PUT_DEBUG_SYMBOL(symbol("g_int", 8, 4, 0x500));
    s.PUT_DEBUG_SYMBOL(symbol("g_reg", 2, 0x102, 5));
    s.PUT_DEBUG_SYMBOL(symbol("g_const", 16, 4, 0x42));
    SymbolSpec locs = symbol("locs", 1, 0x100, 3);  // stack offset 3 in a routine using 5 bytes
    locs.extra_info = {SymbolExtraInfo{1, {0x05, 0x00}}};
    s.PUT_DEBUG_SYMBOL(std::move(locs));
    SymbolSpec held = symbol("held", 10, 4, 7);  // locked in register 7
    s.PUT_DEBUG_SYMBOL(std::move(held));
    s.build_trees();
}

struct IeeeFixture {
    DebugStore store;
    std::unique_ptr<RegisterMap> regs = make_hcs08_register_map();
    testing::FakeTarget target;
    LoadFileType type = LoadFileType::ieee695;
    std::vector<std::string> trace;
    std::vector<std::string> status;
    SymbolLookup lookup{LookupContext{store, *regs, &target, nullptr, [this] { return type; },
                                      [] { return 0xFFFFu; },
                                      [this](std::string_view t) { trace.emplace_back(t); },
                                      [this](std::string_view t) { status.emplace_back(t); }}};
    IeeeFixture() {
        fill_ieee_like(store);
        target.regs["SP"] = 0x0F00;
        target.put16(0x300, 0x0000);
        target.put16(0x302, 0x0200);  // g_sp -> g_s (large pointers are 4 bytes)
        target.put16(0x310, 0x0000);
        target.put16(0x312, 0x0600);  // g_cp -> 0x600
        target.put16(0x420, 0x0000);
        target.put16(0x422, 0x0420);  // g_loop -> itself
        target.put16(0x430, 0x0200);  // g_ssp -> g_s (small pointers are 2 bytes)
    }
};

TEST(IeeeStructureMembers, OffsetsAreAddedToTheStructureAddress) {
    struct Case {
        const char* expr;
        bool ok;
        std::uint32_t value;
        std::int32_t type;
    };
    const Case cases[] = {
        {"g_s", true, 0x200, kind::structure},
        {"g_s.a", true, 0x200, 3},
        {"g_s.b", true, 0x202, 5},
        {"g_s.inner", true, 0x204, kind::structure},
        {"g_s.inner.hi", true, 0x205, 3},
        {"g_s.inner.lo", true, 0x204, 3},
        {"g_far.far", true, 0x1100, 7},      // multi-byte offset and size
        {"locs.b", true, 0x0F00 + 3 + 5 + 1 + 2, 5},
        {"g_sp.b", true, 0x202, 5},          // through the large pointer, then the member
        {"g_ssp.inner.hi", true, 0x205, 3},  // through the small pointer
        {"*g_sp", true, 0x200, kind::structure},
        {"*g_cp", true, 0x600, 3},
        {"&g_s", true, 0x200, kind::structure},
        {"g_s.c", false, 0, 0},              // no such member
        {"g_s.B", false, 0, 0},              // member names are compared exactly
        {"g_s.a.b", false, 0, 0},            // member of a char
        {"g_s..a", false, 0, 0},
        {"g_s.", false, 0, 0},
        {"*g_s", false, 0, 0},               // a structure is no pointer
        {"**g_sp", false, 0, 0},
        {"g_cp.x", false, 0, 0},             // a char has no members
        {"g_int.x", false, 0, 0},
        {"g_cut.x", false, 0, 0},            // description ends inside a name
        {"g_badname.x", false, 0, 0},
        {"g_loop.x", false, 0, 0},           // ends although the pointer points to itself
        {"g_shortp.x", false, 0, 0},         // pointed type cut short
        {"g_missing.m", false, 0, 0},        // member type names no type record
        {"g_s->a", false, 0, 0},             // "->" belongs to ELF and ImageCraft files
    };
    for (const auto& c : cases) {
        IeeeFixture f;
        EvaluationState st;
        bool ok = f.lookup.lookup_symbol_saved(c.expr, 0x8000, st);
        EXPECT_EQ(ok, c.ok) << c.expr;
        if (ok && c.ok) {
            EXPECT_EQ(st.value, c.value) << c.expr;
            EXPECT_EQ(st.type_number, c.type) << c.expr;
        }
    }
}

TEST(IeeeStructureMembers, RegisterHeldPointerIsReadFromTheRegister) {
    IeeeFixture f;
    // IEEE-695 register 5 is given a slot through IEEE695.INI in real use; without it the
    // register reads 0, so the member lands at offset 2 from address 0.
    EvaluationState st;
    ASSERT_TRUE(f.lookup.lookup_symbol_saved("g_reg.b", 0x8000, st));
    EXPECT_EQ(st.value, 2u);
    EXPECT_EQ(st.location_class, 0) << "the pointer has been read out of the register";
}

TEST(SymbolLookupTrace, TextsOfEachPath) {
    const std::string stars(32, '*');
    struct Case {
        LoadFileType type;
        const char* expr;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {LoadFileType::ieee695,
         "g_s.b",
         {stars, "Look up symbol : g_s.b", "  Global address  = $00000200", "  Extended type for type 0100 is 83",
          "More: ", " 06 01 61 03 00 01 62 05 02 05 69 6E 6E 65 72 82", " 01 01 04", "  Secondary symbol = b",
          "final type = 5", "type string = unsigned short int"}},
        {LoadFileType::ieee695,
         "&g_int",
         {stars, "Look up symbol : &g_int", "  Global address  = $00000500", "Address of : final type = 4",
          "Address of : type string = signed short int"}},
        {LoadFileType::ieee695,
         "*g_cp",
         {stars, "Look up symbol : *g_cp", "  Global address  = $00000310", "Dereferencing",
          "   Old Address = $00000310 New Address = $00000600", "final type = 3", "type string = unsigned char"}},
        {LoadFileType::ieee695,
         "locs",
         {stars, "Look up symbol : locs",
          "New Address = Stack Offset + SP + 1 + Routine_Stack_Usage = SP + $00000F09", "  Stack offset    = 3",
          "  Extended type for type 0100 is 83", "More: ", " 06 01 61 03 00 01 62 05 02 05 69 6E 6E 65 72 82",
          " 01 01 04", "final type = 83", "type string = data structure"}},
        {LoadFileType::ieee695,
         "g_ssp",
         {stars, "Look up symbol : g_ssp", "  Static address  = $00000430", "  Extended type for type 0107 is 79",
          "More: ", " 82 01 00", "final type = 79", "type string = small pointer"}},
        {LoadFileType::ieee695,
         "g_reg",
         {stars, "Look up symbol : g_reg", "  Living Register number = 5", "  Extended type for type 0102 is 80",
          "More: ", " 82 01 00", "final type = 80", "type string = large pointer"}},
        {LoadFileType::ieee695,
         "g_const",
         {stars, "Look up symbol : g_const", "  Not yet implemented", "final type = 4",
          "type string = signed short int"}},
        {LoadFileType::imagecraft,
         "held",
         {stars, "Look up symbol : held", "  Locked Register number = 7(Register X)", "final type = 4",
          "type string = signed short int"}},
        {LoadFileType::ieee695, "nope", {stars, "Look up symbol : nope", "  ERROR - Symbol nope not found"}},
        {LoadFileType::ieee695,
         "g_int.x",
         {stars, "Look up symbol : g_int.x", "  Global address  = $00000500", "  Secondary symbol = x",
          "  ERROR - Extended symbol type;"}},
        {LoadFileType::ieee695,
         "g_badname.x",
         {stars, "Look up symbol : g_badname.x", "  Global address  = $00000410",
          "  Extended type for type 0104 is 83", "More: ", " 04 90 78 03 00", "  Secondary symbol = x",
          "ERROR - Invalid MORE string"}},
    };
    for (const auto& c : cases) {
        IeeeFixture f;
        f.type = c.type;
        EvaluationState st;
        f.lookup.lookup_symbol_saved(c.expr, 0x8000, st);
        EXPECT_EQ(f.trace, c.lines) << c.expr;
    }
}

TEST(SymbolLookupTrace, TypeNamesFollowTheTextSetAndMissingTypesGoToStatus) {
    IeeeFixture f;
    f.lookup.set_text_set(TextSet::v234_programmer);
    EvaluationState st;
    ASSERT_TRUE(f.lookup.lookup_symbol_saved("g_s.inner", 0x8000, st));
    EXPECT_EQ(f.trace.back(), "type string = " + debug_type_name(kind::structure, TextSet::v234_programmer));
    EXPECT_FALSE(f.lookup.lookup_symbol_saved("g_missing.m", 0x8000, st));
    EXPECT_EQ(f.status, std::vector<std::string>{"ERROR - Missing type 07FF"});
}

}  // namespace
}  // namespace varnok::debuginfo
