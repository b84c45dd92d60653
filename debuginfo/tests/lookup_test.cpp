/*
 * Checks how variable names and C-like expressions turn into addresses, using a store filled by
 * hand. SymbolLookup resolves an expression against the store's symbols and types, and reads
 * memory or registers of the fake target where a pointer or a stack variable is involved.
 * VariableEvaluator works on top of it, accepts parentheses and blanks and returns a normalised
 * text. MapFacade answers label queries from the debug information or from a separate map file,
 * and sends names through the evaluator for ELF. Tests that add symbols to the store call
 * build_trees() before looking them up.
 */
#include <gtest/gtest.h>

#include "debuginfo/loader.h"
#include "debuginfo/map_facade.h"
#include "debuginfo/map_writer.h"
#include "debuginfo/register_map.h"
#include "debuginfo/symbol_lookup.h"
#include "debuginfo/variable_expression.h"
#include "fake_target.h"
#include "session_fixture.h"
#include "test_support.h"

namespace varnok::debuginfo {
namespace {

// Makes a symbol at a fixed address. It has no scope limits and no location expression, so looking
// it up needs neither a matching program counter nor a halted target.
SymbolSpec global(std::string name, std::int32_t type, std::int32_t address) {
    SymbolSpec s;
    s.name = std::move(name);
    s.attribute = 8;
    s.type_number = type;
    s.address = address;
    return s;
}

// A variable the ELF reader could not place at load time: its DWARF location expression
// is evaluated at lookup, inside [0x8000, 0x80FF].
SymbolSpec located(std::string name, std::uint8_t attribute, std::vector<std::uint8_t> expression) {
    SymbolSpec s;
    s.name = std::move(name);
    s.attribute = attribute;
    s.type_number = 4;
    s.scope_start = 0x8000;
    s.scope_end = 0x80FF;
    // The record has to exist before the next two lines write through it.
    s.more = DebugMoreRecord{};
    // Sets the operand width of DW_OP_addr: with 2, the bytes 0x03, 0x01, 0x70 mean address
    // 0x0170, high byte first.
    s.more->address_size = 2;
    s.more->more_bytes = std::move(expression);
    return s;
}

// A store as the ELF reader fills it for a small C program.
void fill_elf_like(DebugStore& s) {
    TypeSpec point;
    point.names = {"x", "y"};
    point.member_types = {4, 4};
    // 0x23 is DW_OP_plus_uconst, so x lies at offset 0 and y at offset 2. With g_pt at 0x100 this
    // puts g_pt.y at 0x102.
    point.member_locations = {{0x23, 0}, {0x23, 2}};
    point.size = 4;
    s.PUT_DEBUG_TYPE_EXTENDED("point", 1001, kind::structure, {}, point);
    TypeSpec ptr;
    ptr.pointed_type = 1001;
    ptr.size = 2;
    s.PUT_DEBUG_TYPE_EXTENDED("", 1002, kind::small_pointer, {}, ptr);
    // For an array, member_types holds the dimensions and not type numbers: 4 rows of 5 elements,
    // 2 bytes each. g_arr[2][3] is therefore 0x200 + (2 * 5 + 3) * 2 = 0x200 + 26.
    TypeSpec arr;
    arr.element_type = 4;
    arr.member_types = {4, 5};
    arr.size = 2;
    s.PUT_DEBUG_TYPE_EXTENDED("", 1003, kind::array, {}, arr);
    // A type name refers to its target through pointed_type, as a pointer does, but no memory is
    // read for it: g_td.y is simply 0x120 + 2.
    TypeSpec td;
    td.pointed_type = 1001;
    s.PUT_DEBUG_TYPE_EXTENDED("Point", 1004, kind::type_name, {}, td);
    // Has no member locations, since union members share the start address: g_u.b is 0x130, the
    // address of g_u itself.
    TypeSpec un;
    un.names = {"a", "b"};
    un.member_types = {4, 3};
    un.size = 2;
    s.PUT_DEBUG_TYPE_EXTENDED("", 1005, kind::union_type, {}, un);
    // A pointer to the pointer type 1002, for expressions that have to read target memory twice.
    TypeSpec pp;
    pp.pointed_type = 1002;
    pp.size = 2;
    s.PUT_DEBUG_TYPE_EXTENDED("", 1006, kind::small_pointer, {}, pp);
    s.PUT_DEBUG_SYMBOL(global("g_pt", 1001, 0x100));
    s.PUT_DEBUG_SYMBOL(global("g_ptr", 1002, 0x110));
    s.PUT_DEBUG_SYMBOL(global("g_arr", 1003, 0x200));
    s.PUT_DEBUG_SYMBOL(global("g_td", 1004, 0x120));
    s.PUT_DEBUG_SYMBOL(global("g_u", 1005, 0x130));
    s.PUT_DEBUG_SYMBOL(global("g_int", 4, 0x140));
    // Type 2000 is deliberately not defined; a lookup has to fail and report it in hex as 07D0.
    s.PUT_DEBUG_SYMBOL(global("g_bad", 2000, 0x150));
    s.PUT_DEBUG_SYMBOL(global("g_pp", 1006, 0x160));
    // The frame base comes from extra_info, so the address is SP + 0 + 4. With SP at 0x0F00 that
    // makes 0x0F04.
    SymbolSpec local = located("local", 98, {0x91, 0x04});  // fbreg +4
    local.extra_info = {SymbolExtraInfo{0, {0x7F, 0x00}}};  // frame base: breg15 (SP) + 0
    s.PUT_DEBUG_SYMBOL(std::move(local));
    s.build_trees();
}

// The callbacks capture this and read type and pc when they are called, so a test can change
// either after construction. The lookup gets the addresses of target and locations, and the
// evaluator is built on lookup, so these members have to keep their order.
struct LookupFixture : testing::SessionFixture {
    DebugStore store;
    std::unique_ptr<RegisterMap> regs = make_hcs08_register_map();
    testing::FakeTarget target;
    BasicLocationEvaluator locations{*regs, target};
    LoadFileType type = LoadFileType::elf;
    // Lies inside the scope 0x8000 to 0x80FF of the located symbols, so they are visible by
    // default.
    std::uint32_t pc = 0x8010;
    std::vector<std::string> status_lines;
    SymbolLookup lookup{LookupContext{store, *regs, &target, &locations, [this] { return type; },
                                      [] { return 0xFFFFu; }, nullptr,
                                      [this](std::string_view t) { status_lines.emplace_back(t); }}};
    VariableEvaluator evaluator{lookup, [this] { return pc; }};
    LookupFixture() {
        fill_elf_like(store);
        target.regs["SP"] = 0x0F00;
        target.put16(0x110, 0x0100);  // g_ptr -> g_pt
        target.put16(0x160, 0x0110);  // g_pp -> g_ptr
    }
};

TEST(SymbolLookup, ExpressionsOnElfSymbols) {
    struct Case {
        const char* expr;
        bool ok;
        std::uint32_t value;
        std::uint8_t kind;
    };
    // Pointer steps read the target: g_ptr->y reads 0x100 at 0x110 and adds 2. g_ptr[1] adds one
    // struct size, 0x100 + 4 = 0x104. g_pp[0][1] reads 0x110 at 0x160, then 0x100 at 0x110, then
    // adds 4. The kind is 1 where the result is an address as such, as for &g_int or an array
    // without subscripts. Giving just some of the subscripts fails, and member names are
    // case-sensitive.
    const Case cases[] = {
        {"g_int", true, 0x140, 0},
        {"&g_int", true, 0x140, 1},
        {"&&g_int", false, 0, 0},
        {"&*g_int", true, 0x140, 0},
        {"g_arr[2][3]", true, 0x200 + 26, 0},
        {"g_arr", true, 0x200, 1},
        {"g_arr[2]", false, 0, 0},
        {"g_arr[2][x]", false, 0, 0},
        {"g_arr[][1]", false, 0, 0},
        {"g_pt.y", true, 0x102, 0},
        {"g_td.y", true, 0x122, 0},
        {"g_ptr->y", true, 0x102, 0},
        {"g_pt->y", false, 0, 0},
        {"g_int.x", false, 0, 0},
        {"g_pt..y", false, 0, 0},
        {"g_pt.", false, 0, 0},
        {"g_pt-y", false, 0, 0},
        {"g_pt.Y", false, 0, 0},
        {"g_u.b", true, 0x130, 0},
        {"*g_ptr", true, 0x100, 0},
        {"g_ptr[1]", true, 0x104, 0},
        {"g_pp[0][1]", true, 0x104, 0},
        {"local", true, 0x0F04, 0},
        {"nothing", false, 0, 0},
    };
    for (const auto& c : cases) {
        // A new fixture for each expression keeps the state left by one lookup from affecting the
        // next.
        LookupFixture f;
        EvaluationState st;
        bool ok = f.lookup.lookup_symbol_saved(c.expr, f.pc, st);
        EXPECT_EQ(ok, c.ok) << c.expr;
        if (ok && c.ok) {
            EXPECT_EQ(st.value, c.value) << c.expr;
            EXPECT_EQ(st.symbol_kind, c.kind) << c.expr;
        }
    }
}

TEST(SymbolLookup, ScopeRunningTargetAndMissingTypes) {
    LookupFixture f;
    EvaluationState st;
    // 0x9000 is past scope_end 0x80FF. The out_of_scope flag lets a caller tell this from an
    // unknown name.
    EXPECT_FALSE(f.lookup.lookup_symbol_saved("local", 0x9000, st));
    EXPECT_TRUE(st.out_of_scope);
    f.target.is_running = true;
    EXPECT_FALSE(f.lookup.lookup_symbol_saved("local", 0x8010, st)) << "stack variables need a halted target";
    // A fixed address needs no register, so a running target does not matter here.
    EXPECT_TRUE(f.lookup.lookup_symbol_saved("g_int", 0x8010, st));
    EXPECT_FALSE(f.lookup.lookup_symbol_saved("g_bad", 0x8010, st));
    EXPECT_EQ(f.status_lines.back(), "ERROR - Missing type 07D0");
    // The saved form leaves the caller's state alone.
    f.lookup.state.value = 1234;
    f.lookup.lookup_symbol_saved("g_int", 0, st);
    EXPECT_EQ(f.lookup.state.value, 1234u);
}

// Run-time locations go through the full DWARF evaluator: literals, arithmetic and
// one-byte reads, and a malformed expression makes the variable unavailable.
TEST(SymbolLookup, RunTimeLocationsUseTheDwarfEvaluator) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> expr;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"sp_plus", {0x7F, 0x00, 0x32, 0x22}, true, 0x0F02},           // breg15 0, lit2, plus
        {"byte_ptr", {0x03, 0x01, 0x70, 0x94, 0x01}, true, 0x12},        // addr 0x170, deref_size 1
        {"underflow", {0x7F, 0x00, 0x22, 0x22}, false, 0},              // plus with one value
    };
    for (const auto& c : cases) {
        LookupFixture f;
        // The byte that deref_size 1 fetches in the byte_ptr case: the result is the content 0x12,
        // not the address 0x170.
        f.target.memory[0x170] = 0x12;
        f.store.PUT_DEBUG_SYMBOL(located(c.name, 99, c.expr));
        // The fixture built the trees before this symbol was added, so they are built again.
        f.store.build_trees();
        EvaluationState st;
        EXPECT_EQ(f.lookup.lookup_symbol_saved(c.name, f.pc, st), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(st.value, c.value) << c.name;
        }
    }
}

TEST(SymbolLookup, IeeeAutomaticVariablesUseTheStackUsage) {
    LookupFixture f;
    // The lookup asks for the file type through the fixture's callback, so this switches it to the
    // IEEE 695 rules for automatic variables.
    f.type = LoadFileType::ieee695;
    DebugStore& s = f.store;
    SymbolSpec a;
    a.name = "autov";
    a.attribute = 1;
    a.type_number = 3;
    a.address = 2;  // stack offset
    a.extra_info = {SymbolExtraInfo{1, {0x05, 0x00}}};
    s.PUT_DEBUG_SYMBOL(std::move(a));
    s.build_trees();
    EvaluationState st;
    ASSERT_TRUE(f.lookup.lookup_symbol_saved("autov", 0, st));
    // SP 0x0F00, the symbol's offset 2, the 5 from extra_info and a fixed 1 add up to 0x0F08.
    EXPECT_EQ(st.value, 0x0F00u + 2 + 5 + 1);
    EXPECT_EQ(st.location_class, 0);
}

TEST(VariableExpression, OperatorsPrecedenceAndNames) {
    struct Case {
        const char* expr;
        bool ok;
        std::uint32_t value;
        const char* text;
    };
    // Blanks around names and operators are dropped from the returned text, so " g_pt . y " comes
    // back as "g_pt.y", but a blank inside a subscript is refused. Parentheses need an operand of
    // their own, which rules out "(.x)" and "()". Input left over after a complete variable, as in
    // "g_pt.x+1", makes the whole expression fail.
    const Case cases[] = {
        {"g_ptr->y", true, 0x102, "g_ptr->y"},
        {"(*g_ptr).y", true, 0x102, "(*g_ptr).y"},
        {"*g_ptr", true, 0x100, "*g_ptr"},
        {"&g_pt", true, 0x100, "&g_pt"},
        {" g_pt . y ", true, 0x102, "g_pt.y"},
        {"g_arr[1][1]", true, 0x20C, "g_arr[1][1]"},
        {"g_u.b", true, 0x130, "g_u.b"},
        {"g_td.x", true, 0x120, "g_td.x"},
        {"(", false, 0, ""},
        {"(.x)", false, 0, ""},
        {"()", false, 0, ""},
        {"(->x)", false, 0, ""},
        {"g_pt y", false, 0, ""},
        {"&", false, 0, ""},
        {"   ", false, 0, ""},
        {"g_ptr-y", false, 0, ""},
        {"g_pt.Y", false, 0, ""},
        {"g_pt.x+1", false, 0, ""},
        {"1abc", false, 0, ""},
        {"g_arr[ 1][1]", false, 0, ""},
        {"g_int.x", false, 0, ""},
        {"*g_int", false, 0, ""},
        {"(g_pt", false, 0, ""},
    };
    for (const auto& c : cases) {
        LookupFixture f;
        VariableResult r;
        bool ok = f.evaluator.eval_variable_expression(c.expr, r, 255);
        EXPECT_EQ(ok, c.ok) << c.expr;
        if (ok && c.ok) {
            EXPECT_EQ(r.value, c.value) << c.expr;
            EXPECT_EQ(r.text, c.text) << c.expr;
        } else {
            EXPECT_EQ(r.text, "") << c.expr;
        }
    }
    LookupFixture f;
    VariableResult r;
    // An empty expression returns before the result is touched, so the earlier text survives.
    r.text = "kept";
    EXPECT_FALSE(f.evaluator.eval_variable_expression("", r, 255));
    EXPECT_EQ(r.text, "kept");
    f.pc = 0x9000;
    EXPECT_FALSE(f.evaluator.eval_variable_expression("local", r, 255));
    EXPECT_TRUE(r.out_of_scope);
}

TEST(VariableExpression, TargetFailuresEndFalseButSessionEndPassesThrough) {
    LookupFixture f;
    VariableResult r;
    // This is where g_ptr itself is stored, so reading the pointer fails before the member offset
    // is applied. The evaluator turns that failure into false.
    f.target.failing_address = 0x110;
    EXPECT_FALSE(f.evaluator.eval_variable_expression("g_ptr->x", r, 255));
    // Throws the session-end exception from a memory read. The evaluator must let this one
    // through, or the request to quit would be lost as an ordinary failed expression.
    struct Quitting : testing::FakeTarget {
        std::uint32_t read_memory(std::uint32_t, int) override { throw CommandException(std::string(kExitingApplication)); }
    };
    Quitting q;
    BasicLocationEvaluator loc{*f.regs, q};
    // The last three context entries stay empty; resolving *g_ptr has to work without them.
    SymbolLookup l{LookupContext{f.store, *f.regs, &q, &loc, [] { return LoadFileType::elf; }, {}, {}, {}}};
    VariableEvaluator ev{l, [] { return 0u; }};
    EXPECT_THROW(ev.eval_variable_expression("*g_ptr", r, 255), CommandException);
}

// Adds a loader, a separate map file and the facade to the lookup fixture. Loader and lookup work
// on the same store, so what the loader reads is what the facade finds.
struct FacadeFixture : LookupFixture {
    testing::TempDir dir;
    DebugInfoLoader loader{context, store, *regs, LoaderOptions{.diagnostics_dir = dir.path()}};
    MapFileMap map_file{context};
    MapFacade facade{context, loader, map_file, lookup};
    FacadeFixture() {
        loader.load_dialog_init();  // empties the store
        // The base constructor had filled the store already, but load_dialog_init() emptied it, so
        // the order of these two lines matters.
        fill_elf_like(store);
        session.working_directory = dir.path().string();
        facade.set_variable_evaluator(&evaluator);
        facade.set_program_counter_source([this] { return pc; });
    }
};

TEST(MapFacade, FallsBackToTheOtherMapAndRetriesUpperCase) {
    FacadeFixture f;
    f.dir.write("p.s19", "S1058000AABB15\n");
    f.dir.write("p.map", build_map_file({"p.asm"}, {{0x8000, 1, 1, "START"}, {0x8010, 0, 0, "A_LABEL_OF_20_CHARS_"}}));
    ASSERT_TRUE(f.loader.load_object_file_command("p", 2));
    // The load replaced the ELF symbols in the store, so the type that the lookup sees has to
    // change with them.
    f.type = LoadFileType::srec_map;
    f.facade.debug_info_active = true;
    // Goes into map_file and not into the store, which gives the facade two sources with different
    // labels.
    f.map_file.load_map_bytes("o.map", build_map_file({"o.asm"}, {{0x4000, 0, 0, "ONLY_IN_LOADMAP"}}));
    EXPECT_EQ(f.facade.map_label_to_address("START"), 0x8000u);
    EXPECT_EQ(f.facade.map_label_to_address("ONLY_IN_LOADMAP"), 0x4000u);
    EXPECT_EQ(f.facade.map_address_to_label(0x4000), "ONLY_IN_LOADMAP");
    EXPECT_EQ(f.facade.map_address_to_label(0x8000), "START");
    // An address without a label comes back as its hex digits.
    EXPECT_EQ(f.facade.map_address_to_label(0x1234), "1234");
    EXPECT_EQ(f.facade.map_label_to_address("start"), std::nullopt);
    EXPECT_EQ(f.facade.resolve_label("start"), 0x8000u);
    // The first 16 characters are A_LABEL_OF_20_CH, while the stored name has 20.
    EXPECT_EQ(f.facade.map_label_to_address("A_LABEL_OF_20_CHARS_AND_MORE"), std::nullopt)
        << "cut to 16 only finds a name of exactly 16";
    f.facade.map_define_symbol("USER", 0x9999);
    EXPECT_EQ(f.facade.map_label_to_address("USER"), 0x9999u);
    f.facade.map_load("x.map");
    EXPECT_EQ(f.lines().back(), "Loadmap is not active in this version.");
    f.facade.debug_info_active = false;
    EXPECT_EQ(f.facade.map_label_to_address("START"), 0x8000u) << "the debug information answers as fallback";
    f.facade.map_clear_all();
    EXPECT_EQ(f.facade.map_label_to_address("ONLY_IN_LOADMAP"), std::nullopt);
}

TEST(MapFacade, ElfNamesGoThroughTheExpressionEvaluator) {
    FacadeFixture f;
    // No file is loaded here, so file type and loaded flag are set by hand to match the store that
    // the fixture filled.
    f.loader.set_load_file_type(LoadFileType::elf);
    f.loader.set_map_loaded(true);
    f.facade.debug_info_active = true;
    EXPECT_EQ(f.facade.map_label_to_address("g_ptr->y"), 0x102u);
    EXPECT_EQ(f.facade.result.attribute, 8);
    // The type is that of the member y, not 1002, the pointer type of g_ptr.
    EXPECT_EQ(f.facade.result.type_number, 4u);
    EXPECT_EQ(f.facade.map_label_to_address("g_struct_name_longer_than_16"), std::nullopt);
}

}  // namespace
}  // namespace varnok::debuginfo
