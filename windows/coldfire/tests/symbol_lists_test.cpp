// The symbol list models: fill rules per list and load type, the name limit, scopes by PC,
// cell texts and row commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "windows/coldfire/symbol_lists.h"

namespace varnok::coldfire::test {
namespace {

// Drives the symbol list models from an in-memory symbol store, with no loader or window involved.
// A test fills a model from the store, then reads the cell texts from its rows, where row 0 is the
// header and symbols start at row 1, and asks for the command a row would run. The same model can
// be filled again after the store's load type, the program counter or the point of failure has
// changed, and each fill replaces the earlier rows.
struct Symbol {
    std::string name;
    std::uint8_t attribute;
    std::int32_t type;
    std::uint32_t start, end, address;
};

class FakeStore final : public CfSymbolSource {
public:
    CfLoadType type = CfLoadType::kElf;
    // Records that share a name must be neighbours, since nothing here sorts them.
    std::vector<Symbol> symbols;  // in name order
    // Index of the first record whose read throws; SIZE_MAX means that no read fails.
    std::size_t fail_at = SIZE_MAX;

    CfLoadType load_type() const override { return type; }
    std::size_t record_count() const override { return symbols.size(); }
    CfSymbolRecord record(std::size_t i) const override {
        if (i >= fail_at) throw std::runtime_error("store damaged");
        const Symbol& s = symbols[i];
        return {s.name, s.attribute, s.type, s.start, s.end, s.address};
    }
    // The spaces around int are deliberate: the expected description is "int, global", so the
    // model has to trim the name. Type 0 has no name, which leaves main with just "function" and
    // no comma.
    std::string type_name(std::int32_t t) const override { return t == 1 ? " int " : t == 2 ? "char" : ""; }
    std::string attribute_name(std::uint8_t a) const override {
        switch (a) {
        case 1: return "local";
        case 2: return "register";
        case 4: return "function";
        case 8: return "global";
        default: return "";
        }
    }
    // Numbers 0 to 7 are data registers and 8 upwards address registers, so p with 10 in its
    // address field shows as A2.
    std::string register_name(std::uint32_t n) const override {
        return n < 8 ? "D" + std::to_string(n) : "A" + std::to_string(n - 8);
    }
};

// Attributes 98 and 99 have no name in the store. The record weird appears in the full list but in
// neither the global nor the function list.
FakeStore program() {
    FakeStore s;
    s.symbols = {
        {"counter", 8, 1, 0x800, 0xFFFF, 0x00800000},
        {"i", 1, 1, 0x900, 0x940, 0xFFFFFFFC},
        {"i", 1, 1, 0x950, 0x990, 0xFFFFFFF8},
        {"i", 99, 2, 0xA00, 0xA40, 0xFFFFFFF0},
        {"main", 4, 0, 0x410, 0x4FF, 0x00000410},
        {"p", 2, 2, 0x900, 0x990, 10},
        {"weird", 98, 0, 0, 0, 0x1234},
    };
    return s;
}

using Row = CfSymbolListModel::Row;

TEST(CfSymbolLists, EmptyStoreShowsHeaderAndOneEmptyRow) {
    FakeStore empty;
    for (CfSymbolListKind k : {CfSymbolListKind::kAll, CfSymbolListKind::kGlobal, CfSymbolListKind::kLocal,
                               CfSymbolListKind::kRegister, CfSymbolListKind::kFunctions}) {
        CfSymbolListModel list(k);
        // A store without records is not a failure, so the fill still reports success.
        EXPECT_TRUE(list.fill(empty));
        ASSERT_EQ(list.rows().size(), 2u);
        EXPECT_EQ(list.rows()[0], (Row{"Name", "Address", "Scope", "Description"}));
        EXPECT_EQ(list.rows()[1], Row{});
        EXPECT_FALSE(list.row_command(1));
    }
}

TEST(CfSymbolLists, EachListTakesItsAttributes) {
    const FakeStore store = program();
    CfSymbolListModel all(CfSymbolListKind::kAll), global(CfSymbolListKind::kGlobal),
        registers(CfSymbolListKind::kRegister), functions(CfSymbolListKind::kFunctions);
    ASSERT_TRUE(all.fill(store));
    ASSERT_TRUE(global.fill(store));
    ASSERT_TRUE(registers.fill(store));
    ASSERT_TRUE(functions.fill(store));
    EXPECT_EQ(all.rows().size(), 8u);  // header and seven records; the three scopes of i in a row
    EXPECT_EQ(all.rows()[2][0], "i");
    EXPECT_EQ(all.rows()[3][0], "i");
    EXPECT_EQ(all.rows()[4][0], "i");
    EXPECT_EQ(all.rows()[1], (Row{"counter", "$00800000", "$00000800-$0000FFFF", "int, global"}));
    EXPECT_EQ(all.rows()[4], (Row{"i", "", "$00000A00-$00000A40", "char"}));  // attribute 99: no address
    EXPECT_EQ(all.rows()[6], (Row{"p", "Register A2", "$00000900-$00000990", "char, register"}));
    EXPECT_EQ(global.rows(), (std::vector<Row>{all.rows()[0], all.rows()[1]}));
    EXPECT_EQ(registers.rows()[1][1], "Register A2");
    ASSERT_EQ(functions.rows().size(), 2u);
    EXPECT_EQ(functions.rows()[1], (Row{"main", "$00000410", "$00000410-$000004FF", "function"}));
}

TEST(CfSymbolLists, AddressCellFollowsTheLoadType) {
    FakeStore store = program();
    store.type = CfLoadType::kIeee695;
    // The attribute numbers have other meanings under this load type: 10 makes the address field a
    // register number, so 3 reads as D3, while 3 and 19 give plain addresses.
    store.symbols = {{"a", 1, 1, 0, 9, 5}, {"b", 3, 1, 0, 9, 6}, {"c", 10, 0, 0, 9, 3}, {"d", 19, 0, 0, 9, 7}};
    CfSymbolListModel all(CfSymbolListKind::kAll), registers(CfSymbolListKind::kRegister);
    ASSERT_TRUE(all.fill(store));
    ASSERT_TRUE(registers.fill(store));
    EXPECT_EQ(all.rows()[1][1], "");  // IEEE-695 attribute 1 has no address
    EXPECT_EQ(all.rows()[2][1], "$00000006");
    EXPECT_EQ(all.rows()[3][1], "Register D3");
    EXPECT_EQ(all.rows()[4][1], "$00000007");
    ASSERT_EQ(registers.rows().size(), 2u);  // attribute 10 is a register variable here
    EXPECT_EQ(registers.rows()[1][0], "c");
    // Other load types: neither address nor description.
    store.type = CfLoadType::kSrecMap;
    ASSERT_TRUE(all.fill(store));
    // Type 1 does have a name in the store, so the blank description comes from the load type. The
    // scope is still shown.
    EXPECT_EQ(all.rows()[2], (Row{"b", "", "$00000000-$00000009", ""}));
}

TEST(CfSymbolLists, NameLimitIncludesEveryRecordOfTheLastName) {
    FakeStore store;
    for (int n = 0; n < 751; ++n) {
        char name[16];
        // Zero padding keeps the generated names in name order.
        std::snprintf(name, sizeof name, "v%04d", n);
        store.symbols.push_back({name, 8, 1, 0, 1, static_cast<std::uint32_t>(n)});
        // The 750th name gets a second record, making 752 in all. Its address, 0x10000, is above
        // every loop value, so the last row can be told apart from the first v0749.
        if (n == 749) store.symbols.push_back({name, 8, 1, 2, 3, 0x10000});
    }
    CfSymbolListModel v1(CfSymbolListKind::kAll);
    ASSERT_TRUE(v1.fill(store));
    ASSERT_EQ(v1.rows().size(), 1u + 751u);  // 750 names, the last with two records
    EXPECT_EQ(v1.rows().back()[0], "v0749");
    EXPECT_EQ(v1.rows().back()[1], "$00010000");
    CfSymbolListModel v234(CfSymbolListKind::kAll, kV234SymbolNameLimit);
    ASSERT_TRUE(v234.fill(store));
    EXPECT_EQ(v234.rows().back()[0], "v0750");
}

TEST(CfSymbolLists, LocalListHoldsTheScopesThatContainThePc) {
    const FakeStore store = program();
    CfSymbolListModel local(CfSymbolListKind::kLocal);
    // The counter and p scopes contain 0x940 too, but global and register symbols stay out of the
    // local list, leaving one row.
    ASSERT_TRUE(local.fill(store, 0x940));  // the first scope of i ends exactly here
    ASSERT_EQ(local.rows().size(), 2u);
    EXPECT_EQ(local.rows()[1][1], "$FFFFFFFC");
    ASSERT_TRUE(local.fill(store, 0xA20));  // ELF attribute 99 counts as local
    ASSERT_EQ(local.rows().size(), 2u);
    EXPECT_EQ(local.rows()[1][1], "$FFFFFFF0");
    // One past the first scope of i and still before the second, which starts at 0x950.
    ASSERT_TRUE(local.fill(store, 0x941));
    EXPECT_EQ(local.rows().size(), 2u);
    EXPECT_EQ(local.rows()[1], Row{});
    // Scope ends compare signed: a scope reaching into the top half of the address space
    // (negative) holds no PC.
    FakeStore high = store;
    // As a signed number this end is -2147483648, so 0x200 lies beyond it although it is above the
    // start.
    high.symbols = {{"x", 1, 1, 0x100, 0x80000000, 0}};
    ASSERT_TRUE(local.fill(high, 0x200));
    EXPECT_EQ(local.rows()[1], Row{});
}

TEST(CfSymbolLists, RowCommands) {
    const FakeStore store = program();
    CfSymbolListModel all(CfSymbolListKind::kAll), functions(CfSymbolListKind::kFunctions);
    ASSERT_TRUE(all.fill(store));
    ASSERT_TRUE(functions.fill(store));
    // The arguments are column, then row.
    EXPECT_EQ(all.double_click(2, 1), "var counter");
    EXPECT_EQ(all.row_command(6), "var p");
    // Functions pass their address cell to the command, where variables pass their name.
    EXPECT_EQ(functions.double_click(0, 1), "showcode $00000410");
    EXPECT_FALSE(all.double_click(1, 0));   // the header
    EXPECT_FALSE(all.double_click(-1, 2));  // outside the cells
    EXPECT_FALSE(all.row_command(99));
    EXPECT_EQ(all.caption(), "List All Variables");
    EXPECT_EQ(functions.button_caption(), "&Show function");
    // The widths are 30, 20, 30 and 40 percent of 500, together 600, so the columns are wider than
    // the width passed in.
    EXPECT_EQ(CfSymbolListModel::column_widths(500), (std::array<int, 4>{150, 100, 150, 200}));
}

TEST(CfSymbolLists, AfterALoad) {
    FakeStore store = program();
    store.fail_at = 3;  // the store fails part-way: every list falls back to its header form
    CfSymbolListModel all(CfSymbolListKind::kAll), global(CfSymbolListKind::kGlobal),
        registers(CfSymbolListKind::kRegister), functions(CfSymbolListKind::kFunctions);
    // The exception from the store stays inside the fill and comes back as false; the three
    // records already read are dropped.
    EXPECT_FALSE(all.fill(store));
    EXPECT_EQ(all.rows().size(), 2u);
    store.fail_at = SIZE_MAX;
    // The same models recover once the store reads cleanly. The local list is not among them, as
    // it needs a program counter.
    cf_fill_symbol_lists_after_load(true, store, all, global, registers, functions);
    EXPECT_EQ(all.rows().size(), 8u);
    EXPECT_EQ(functions.rows().size(), 2u);
    // An S-record load or a failed one empties them.
    store.type = CfLoadType::kSrecMap;
    // A plain fill lists symbols even for this load type, so the emptying is done by this
    // function.
    cf_fill_symbol_lists_after_load(true, store, all, global, registers, functions);
    EXPECT_EQ(all.rows().size(), 2u);
    store.type = CfLoadType::kElf;
    // The type is ELF again and the store still has its symbols; only the false flag differs from
    // the first call.
    cf_fill_symbol_lists_after_load(false, store, all, global, registers, functions);
    EXPECT_EQ(global.rows().size(), 2u);
}

} // namespace
} // namespace varnok::coldfire::test
