/*
 * Fills a DebugStore through its PUT operations and checks what the lookups give back. Symbols,
 * lines, addresses and types arrive in list form; build_trees must run before symbols, lines and
 * addresses can be looked up, and a later PUT_DEBUG_SYMBOL returns the store to list form. Object
 * records are walked separately with a cursor. The tests fix the tie rules for equal names,
 * addresses and numbers, the limits at which a PUT is refused, and the sharing of equal contents
 * between records, which must stay invisible to those who read or copy them.
 */
#include "debuginfo/store.h"

#include <gtest/gtest.h>

namespace varnok::debuginfo {
namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> v) {
    std::vector<std::uint8_t> r;
    for (int b : v) r.push_back(static_cast<std::uint8_t>(b));
    return r;
}

TEST(StoreObjects, UnsignedOrderAndLaterRecordAtSameAddressComesLater) {
    DebugStore s;
    EXPECT_TRUE(s.PUT_OBJECT_RECORD(0x80000000u, bytes({1})));  // ColdFire RAM
    EXPECT_TRUE(s.PUT_OBJECT_RECORD(0x00000400u, bytes({2, 3})));
    EXPECT_TRUE(s.PUT_OBJECT_RECORD(0x00000000u, bytes({4})));
    EXPECT_TRUE(s.PUT_OBJECT_RECORD(0x00000400u, bytes({5})));
    EXPECT_TRUE(s.PUT_OBJECT_RECORD(0xFFFFFF00u, bytes({6})));
    std::vector<std::pair<std::uint32_t, int>> seen;
    // Puts the cursor on the first record; next_object_record then moves it on and returns false
    // at the end.
    s.first_object_record();
    std::uint32_t a;
    std::span<const std::uint8_t> d;
    while (s.next_object_record(a, d)) seen.emplace_back(a, d[0]);
    // The two records at 0x400 stay in arrival order, 2 before 5. A download in this order lets
    // the later record win.
    std::vector<std::pair<std::uint32_t, int>> expect = {
        {0, 4}, {0x400, 2}, {0x400, 5}, {0x80000000u, 1}, {0xFFFFFF00u, 6}};
    EXPECT_EQ(seen, expect);
    EXPECT_EQ(s.object_byte_total(), 6u);
    s.clear_object_records();
    s.first_object_record();
    EXPECT_FALSE(s.next_object_record(a, d));
    EXPECT_EQ(s.object_byte_total(), 6u);  // only free_object_records resets the total
    s.free_object_records();
    EXPECT_EQ(s.object_byte_total(), 0u);
}

TEST(StoreFiles, SlashesBecomeBackslashesAndTableIsBounded) {
    DebugStore s(StoreLimits{.max_files = 3});
    EXPECT_TRUE(s.PUT_DEBUG_FILE("src/app/main.c"));
    EXPECT_TRUE(s.PUT_DEBUG_FILE("b.c"));
    EXPECT_TRUE(s.PUT_DEBUG_FILE("c.c"));
    EXPECT_FALSE(s.PUT_DEBUG_FILE("d.c"));
    EXPECT_EQ(s.debug_file(1), "src\\app\\main.c");
    // File numbers start at 1. Number 0 and the number of the refused fourth file both give an
    // empty name instead of an error.
    EXPECT_EQ(s.debug_file(4), "");
    EXPECT_EQ(s.debug_file(0), "");
    DebugStore full;
    // 20000 names is the default limit. Equal names are not merged, so each call takes a place of
    // its own.
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(full.PUT_DEBUG_FILE("f"));
    EXPECT_FALSE(full.PUT_DEBUG_FILE("f"));
}

// Builds a symbol for the tests below. They often use the address as a plain tag to tell which
// record a lookup returned; attribute 8 is a variable and 4 a function.
SymbolSpec sym(std::string name, std::uint32_t lo, std::uint32_t hi, std::int32_t addr,
               std::uint8_t attribute = 8) {
    SymbolSpec s;
    s.name = std::move(name);
    s.scope_start = lo;
    s.scope_end = hi;
    s.address = addr;
    s.attribute = attribute;
    return s;
}

TEST(StoreSymbols, SameNameChainsInnermostScopeFirst) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> scopes;  // arrival order
        std::vector<int> chain;                                       // arrival indices
    };
    // The chain runs from the smallest scope to the largest, whatever the arrival order. In the
    // first row the sizes are 0x100, 0x20 and the whole range, so record 1 comes first, then 0,
    // then 2. Equal sizes must not overtake each other.
    const Case cases[] = {
        {"local then inner local then global", {{0x100, 0x1FF}, {0x120, 0x13F}, {0, 0xFFFFFFFF}}, {1, 0, 2}},
        {"global first is displaced", {{0, 0xFFFFFFFF}, {0x100, 0x1FF}}, {1, 0}},
        {"equal sizes keep arrival", {{0x100, 0x10F}, {0x200, 0x20F}, {0x300, 0x30F}}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        DebugStore s;
        for (std::size_t i = 0; i < c.scopes.size(); ++i)
            ASSERT_TRUE(s.PUT_DEBUG_SYMBOL(sym("x", c.scopes[i].first, c.scopes[i].second, static_cast<int>(i))));
        s.build_trees();
        std::vector<int> got;
        for (auto* p = s.find_symbol_chain("x"); p; p = p->same_name_next) got.push_back(p->address);
        EXPECT_EQ(got, c.chain) << c.what;
    }
}

TEST(StoreSymbols, LookupByScopeCaseAndMainRule) {
    DebugStore s;
    s.PUT_DEBUG_SYMBOL(sym("count", 0x100, 0x1FF, 1));
    s.PUT_DEBUG_SYMBOL(sym("Count", 0, 0xFFFFFFFF, 2));
    s.PUT_DEBUG_SYMBOL(sym("main", 0x8000, 0x80FF, 3, 4));
    s.PUT_DEBUG_SYMBOL(sym(" padded ", 0, 0xFFFFFFFF, 4));
    s.PUT_DEBUG_SYMBOL(sym("finish", 0x8100, 0x81FF, 6, 4));
    // Starts as true so that the checks for false below prove the lookup really wrote the flag.
    bool oos = true;
    EXPECT_EQ(s.find_symbol_in_scope("count", 0x150, LoadFileType::elf, oos), nullptr)
        << "lookups answer nothing in list form";
    s.build_trees();
    auto* c = s.find_symbol_in_scope("count", 0x150, LoadFileType::elf, oos);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->address, 1);
    EXPECT_FALSE(oos);
    // The flag tells the two kinds of null apart: true means the name exists but not at this
    // address, false means there is no such name. The global Count does not step in for count,
    // because case matters.
    EXPECT_EQ(s.find_symbol_in_scope("count", 0x250, LoadFileType::elf, oos), nullptr);
    EXPECT_TRUE(oos);
    EXPECT_EQ(s.find_symbol_in_scope("Count", 0x250, LoadFileType::elf, oos)->address, 2);
    EXPECT_EQ(s.find_symbol_in_scope("nothing", 0, LoadFileType::elf, oos), nullptr);
    EXPECT_FALSE(oos);
    // An ELF function is found outside its scope; a variable is not.
    ASSERT_NE(s.find_symbol_in_scope("main", 0, LoadFileType::elf, oos), nullptr);
    EXPECT_EQ(s.find_symbol_in_scope("main", 0, LoadFileType::ieee695, oos), nullptr);
    EXPECT_TRUE(oos);
    // Shows that the ELF rule holds for functions in general and is not tied to the name main.
    EXPECT_EQ(s.find_symbol_in_scope("finish", 0x10, LoadFileType::elf, oos)->address, 6);
    EXPECT_FALSE(oos);
    // The name was stored with blanks around it, and the next lookup has a tab and a newline, so
    // surrounding white space counts on neither side.
    EXPECT_EQ(s.find_symbol_in_scope("padded", 0, LoadFileType::elf, oos)->address, 4);
    EXPECT_EQ(s.find_symbol_in_scope("\tpadded\n", 0, LoadFileType::elf, oos)->address, 4);
    // Adding after the trees were built goes back to list form without losing anything.
    s.PUT_DEBUG_SYMBOL(sym("zeta", 0, 0xFFFFFFFF, 5));
    EXPECT_FALSE(s.trees_built());
    s.build_trees();
    // The five symbols from before and zeta; going back to list form must keep them all.
    EXPECT_EQ(s.symbols_in_order().size(), 6u);
    EXPECT_EQ(s.find_symbol_in_scope("Count", 0, LoadFileType::elf, oos)->address, 2);
}

TEST(StoreLines, LookupsByAddressFileLineAndEnclosingLine) {
    DebugStore s;
    s.PUT_DEBUG_LINE(0x8010, 1, 12);
    s.PUT_DEBUG_LINE(0x8000, 1, 10);
    s.PUT_DEBUG_LINE(0x8008, 1, 11);
    s.PUT_DEBUG_LINE(0x8020, 2, 11);
    s.PUT_DEBUG_LINE(0x8004, 1, 11);
    s.PUT_DEBUG_LINE(0x8000, 1, 99);  // same address, later
    s.build_trees();
    EXPECT_EQ(s.line_count(), 6u);
    ASSERT_NE(s.find_line_by_address(0x8000), nullptr);
    // Two records share 0x8000 and the one that arrived first is returned, although both stay in
    // the ordered list.
    EXPECT_EQ(s.find_line_by_address(0x8000)->line, 10);
    EXPECT_EQ(s.find_line_by_address(0x8002), nullptr);
    EXPECT_EQ(s.find_line_by_file_line(1, 11)->address, 0x8004u) << "lowest address wins";
    EXPECT_EQ(s.find_line_by_file_line(2, 11)->address, 0x8020u);
    EXPECT_EQ(s.find_line_by_file_line(3, 11), nullptr);
    // 0x800F lies between 0x8008 and 0x8010, so the lower record is taken. This is the lookup for
    // an address inside a line's code, while find_line_by_address needs an exact match.
    EXPECT_EQ(s.find_line_at_or_before(0x800F)->address, 0x8008u);
    EXPECT_EQ(s.find_line_at_or_before(0x7FFF), nullptr);
    auto order = s.lines_in_order();
    std::vector<int> lines;
    for (auto* l : order) lines.push_back(l->line);
    // Sorted by address, with arrival order as the tie rule: 10 and 99 at 0x8000, then 0x8004,
    // 0x8008, 0x8010 and 0x8020.
    EXPECT_EQ(lines, (std::vector<int>{10, 99, 11, 11, 12, 11}));
}

TEST(StoreAddresses, IndexSortedUnsignedAndTiedToSymbols) {
    DebugStore s;
    s.PUT_DEBUG_SYMBOL(sym("hi", 0, 0xFFFFFFFF, 0));
    // An address entry is tied to the symbol stored last, so it has to follow its PUT_DEBUG_SYMBOL
    // directly. Both symbols have address 0 here, which shows that the index uses the argument and
    // not the symbol's own address.
    s.PUT_DEBUG_ADDRESS(0x80000000u);
    s.PUT_DEBUG_SYMBOL(sym("lo", 0, 0xFFFFFFFF, 0));
    s.PUT_DEBUG_ADDRESS(0x10);
    s.build_trees();
    EXPECT_EQ(s.find_address_entry(0x10)->symbol->name, "lo");
    EXPECT_EQ(s.find_address_entry(0x80000000u)->symbol->name, "hi");
    EXPECT_EQ(s.find_address_entry(0x11), nullptr);
    EXPECT_EQ(s.addresses_in_order().front()->address, 0x10u);
    DebugStore empty;
    EXPECT_FALSE(empty.PUT_DEBUG_ADDRESS(0)) << "no symbol stored before";
}

TEST(StoreTypes, ExtendedTypesKeepOnlyTheFieldsOfTheirKind) {
    DebugStore s;
    // One spec with fields for several kinds is passed four times; what each record drops shows
    // which fields its kind keeps. The pointer keeps the pointed type but no names, the structure
    // keeps its members but no pointed type, and the type name does not even keep the size.
    TypeSpec spec;
    spec.pointed_type = 1234;
    spec.size = 8;
    spec.names = {"a", "b"};
    spec.member_types = {2, 3};
    spec.member_locations = {{0x23, 0}, {0x23, 2}};
    spec.element_type = 77;
    ASSERT_TRUE(s.PUT_DEBUG_TYPE_EXTENDED("pt", 1000, kind::small_pointer, {}, spec));
    ASSERT_TRUE(s.PUT_DEBUG_TYPE_EXTENDED("st", 1001, kind::structure, {}, spec));
    ASSERT_TRUE(s.PUT_DEBUG_TYPE_EXTENDED("td", 1002, kind::type_name, {}, spec));
    ASSERT_TRUE(s.PUT_DEBUG_TYPE_EXTENDED("ar", 1003, kind::array, {}, spec));
    ASSERT_TRUE(s.PUT_DEBUG_TYPE("raw", 300, 'S', bytes({})));
    // A repeated number is accepted without an error, but the lookup goes on returning the earlier
    // record.
    ASSERT_TRUE(s.PUT_DEBUG_TYPE("dup", 1000, 'X', bytes({1})));
    // Refused because of its length: 4097 bytes are more than one type record takes.
    EXPECT_FALSE(s.PUT_DEBUG_TYPE("big", 301, 'S', std::vector<std::uint8_t>(4097)));
    auto* p = s.find_type(1000);
    EXPECT_EQ(p->name, "pt") << "the first record of a number is the one found";
    EXPECT_EQ(p->more.pointed_type, 1234);
    EXPECT_TRUE(p->more.names.empty());
    auto* st = s.find_type(1001);
    EXPECT_EQ(st->more.pointed_type, 0);
    EXPECT_EQ(st->more.member_locations.size(), 2u);
    EXPECT_EQ(s.find_type(1002)->more.size, 0);
    auto* ar = s.find_type(1003);
    EXPECT_EQ(ar->more.element_type, 77);
    // The spec sets no bounds, yet the array record has two entries here, so code that reads them
    // may index both.
    EXPECT_EQ(ar->more.dynamic_bounds.size(), 2u);
    EXPECT_TRUE(s.find_type(300)->more.more_bytes.empty());
    EXPECT_EQ(s.find_type(999), nullptr);
    s.free_debug_records();
    EXPECT_EQ(s.find_type(1000), nullptr);
    EXPECT_TRUE(s.types().empty());
}

// Names are kept as counted text in blocks: lengths around the one-byte count's limit and
// past a block's share must read back whole, for symbols and types alike.
TEST(StoreNames, EveryLengthReadsBackWholeAndFreeingStartsAfresh) {
    DebugStore s;
    const std::size_t lengths[] = {1, 254, 255, 256, 9000, 70000};
    std::vector<std::string> names;
    // Each name repeats its own letter and ends in z: the first is just z, the second 253 times b
    // and then z. A cut name would lose the z, and a mix-up between names would show in the
    // letter.
    for (std::size_t n : lengths) names.push_back(std::string(n - 1, 'a' + static_cast<char>(names.size())) + "z");
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(s.PUT_DEBUG_SYMBOL(sym(names[i], 0, 0xFFFFFFFF, static_cast<int>(i))));
        ASSERT_TRUE(s.PUT_DEBUG_TYPE(names[i], 2000 + static_cast<int>(i), 'S', {}));
    }
    s.build_trees();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const DebugSymbolRecord* r = s.find_symbol_chain(names[i]);
        ASSERT_NE(r, nullptr) << lengths[i];
        EXPECT_EQ(r->name, names[i]) << lengths[i];
        EXPECT_EQ(r->address, static_cast<int>(i));
        EXPECT_EQ(s.find_type(2000 + static_cast<int>(i))->name, names[i]) << lengths[i];
    }
    s.free_debug_records();
    // Stored after freeing, so it must not run into leftovers of the old names, and those must no
    // longer be found.
    ASSERT_TRUE(s.PUT_DEBUG_SYMBOL(sym("again", 0, 0xFFFFFFFF, 7)));
    s.build_trees();
    EXPECT_EQ(s.find_symbol_chain("again")->address, 7);
    EXPECT_EQ(s.find_symbol_chain(names[0]), nullptr);
}

// Equal more records, extra-info lists and type lists are kept once: each record still reads
// its own values, and changing a copy leaves the stored ones alone.
TEST(StoreSharing, EqualContentsReadBackPerRecordAndCopiesAreTheirOwn) {
    DebugStore s;
    // Builds a symbol with a location expression in its more record and a frame expression as
    // extra info under key 0, the key the lookup below uses.
    auto located = [](std::string name, std::vector<std::uint8_t> expr, std::vector<std::uint8_t> frame) {
        SymbolSpec spec = sym(std::move(name), 0, 0xFFFFFFFF, 0, 98);
        DebugMoreRecord more;
        more.address_size = 4;
        more.more_bytes = expr;
        spec.more = std::move(more);
        spec.extra_info.push_back({0, std::move(frame)});
        return spec;
    };
    // p and q have equal contents and may share storage; r differs in one byte of each list and
    // must not be taken for the same.
    ASSERT_TRUE(s.PUT_DEBUG_SYMBOL(located("p", {0x91, 0x00}, {0x5E})));
    ASSERT_TRUE(s.PUT_DEBUG_SYMBOL(located("q", {0x91, 0x00}, {0x5E})));
    ASSERT_TRUE(s.PUT_DEBUG_SYMBOL(located("r", {0x91, 0x04}, {0x5F})));
    TypeSpec members;
    members.size = 8;
    members.names = {"a", "next"};
    members.member_types = {2, 3};
    members.member_locations = {{0x23, 0}, {0x23, 4}};
    ASSERT_TRUE(s.PUT_DEBUG_TYPE_EXTENDED("one", 1000, kind::structure, {}, members));
    // Changes the member types alone. Names and locations remain equal to those of the first type,
    // so equal and different lists occur within one record.
    members.member_types = {5, 6};
    ASSERT_TRUE(s.PUT_DEBUG_TYPE_EXTENDED("two", 1001, kind::structure, {}, members));
    s.build_trees();
    const struct {
        const char* name;
        std::vector<std::uint8_t> expr, frame;
    } cases[] = {{"p", {0x91, 0x00}, {0x5E}}, {"q", {0x91, 0x00}, {0x5E}}, {"r", {0x91, 0x04}, {0x5F}}};
    for (const auto& c : cases) {
        const DebugSymbolRecord* r = s.find_symbol_chain(c.name);
        ASSERT_NE(r, nullptr) << c.name;
        ASSERT_NE(r->more, nullptr) << c.name;
        EXPECT_EQ(r->more->more_bytes, c.expr) << c.name;
        EXPECT_EQ(r->more->address_size, 4) << c.name;
        ASSERT_NE(find_symbol_extra_info(0, *r), nullptr) << c.name;
        EXPECT_EQ(find_symbol_extra_info(0, *r)->bytes, c.frame) << c.name;
    }
    const DebugTypeRecord* one = s.find_type(1000);
    const DebugTypeRecord* two = s.find_type(1001);
    EXPECT_EQ(one->more.member_types, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(two->more.member_types, (std::vector<std::uint32_t>{5, 6}));
    // The copy is then changed in two ways, by overwriting an element and by appending, since
    // either could reach shared contents if the copy did not get its own.
    DebugMoreRecord copy = two->more;
    copy.names[0] = "changed";
    copy.member_locations.push_back({0x23, 8});
    EXPECT_EQ(one->more.names, (std::vector<std::string>{"a", "next"}));
    EXPECT_EQ(two->more.names, (std::vector<std::string>{"a", "next"}));
    EXPECT_EQ(two->more.member_locations.size(), 2u);
    EXPECT_EQ(copy.names, (std::vector<std::string>{"changed", "next"}));
}

// A vector reading kept contents copies them before its first write, and so does its copy.
TEST(LazyVectorSharing, WritesAndCopiesNeverReachTheKeptContents) {
    const std::vector<std::uint32_t> kept{1, 2, 3};
    LazyVector<std::uint32_t> v;
    // Takes a pointer and copies nothing, so the kept vector has to outlive the sharing.
    v.share(&kept);
    EXPECT_TRUE(v.is_shared());
    EXPECT_EQ(v.view(), kept);
    // Copying a sharing vector gives one with its own contents; the sharing is not passed on.
    LazyVector<std::uint32_t> copy = v;
    EXPECT_FALSE(copy.is_shared());
    copy.push_back(4);
    // Writing through the index is what makes v take its own copy first, after which it no longer
    // counts as shared.
    v[0] = 9;
    EXPECT_FALSE(v.is_shared());
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(v.view(), (std::vector<std::uint32_t>{9, 2, 3}));
    EXPECT_EQ(copy.view(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    LazyVector<std::uint32_t> moved = std::move(copy);
    EXPECT_EQ(moved.size(), 4u);
    EXPECT_TRUE(copy.empty());
    // Shares again although v has contents of its own by now; the clear that follows must drop the
    // link and not empty the kept vector.
    v.share(&kept);
    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(kept.size(), 3u) << "clearing a shared vector leaves the kept one";
}

TEST(StoreTrace, PutOperationsWriteTheirTraceLines) {
    DebugStore s;
    StringTrace t;
    s.set_trace(&t);
    s.PUT_DEBUG_FILE("a/b.c");
    s.PUT_DEBUG_SYMBOL(sym("x", 0, 0xFFFFFFFF, 0x80));
    // Same name as before but a narrower scope, so it is chained to an existing name and reports
    // another success line than the first symbol does.
    s.PUT_DEBUG_SYMBOL(sym("x", 0x10, 0x1F, 0x81));
    s.PUT_DEBUG_LINE(0x8000, 1, 5);
    auto has = [&](const std::string& l) {
        return std::find(t.lines.begin(), t.lines.end(), l) != t.lines.end();
    };
    EXPECT_TRUE(has("PUT_DEBUG_FILE: Get source filename..."));
    // The trace shows the name after the slash was replaced, so it matches the stored table and
    // not the argument.
    EXPECT_TRUE(has("  Debug Filename: Filename = a\\b.c"));
    EXPECT_TRUE(has("  Debug Filename: Index = $01"));
    EXPECT_TRUE(has("  Debug Symbol : Address = $00000080"));
    EXPECT_TRUE(has("  Success6. First symbol created."));
    EXPECT_TRUE(has("  Success1."));
    EXPECT_TRUE(has("  Success. Note - This is the first source line record."));
    // The trace object remains set; switched off, it must receive no lines even though the PUT
    // still takes place.
    t.on = false;
    std::size_t n = t.lines.size();
    s.PUT_DEBUG_LINE(0x8002, 1, 6);
    EXPECT_EQ(t.lines.size(), n);
}

}  // namespace
}  // namespace varnok::debuginfo
