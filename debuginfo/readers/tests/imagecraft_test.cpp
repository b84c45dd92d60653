/*
 * Checks the ImageCraft reader, which takes line-based text holding debug information. The main
 * test loads a fixture through LoaderRig and compares files, lines, symbols and types in the
 * store. The others put a few records behind a valid header and call the reader directly, where
 * open has to succeed before read_debug fills a store, or write small files to test loading and
 * name lookup. ReaderState carries the result of each direct call.
 */
#include <gtest/gtest.h>

#include "debuginfo/readers/imagecraft_reader.h"
#include "reader_test_support.h"

namespace varnok::debuginfo {
namespace {

using testing::LoaderRig;
using testing::readers_fixture;
using testing::TempDir;

// The three lines open accepts, in the order it expects them. The text ends with a newline so that
// a test can append its records directly.
const std::string kHeader = "IMAGECRAFT DEBUG FORMAT\nVERSION 1.1\nCPU HC08\n";

// Returns the first symbol of that name whatever its scope, so locals are found as well, or null
// if there is none; callers assert the result before using it.
const DebugSymbolRecord* symbol(const DebugStore& s, const std::string& name) {
    for (const auto* r : s.symbols_in_order())
        if (r->name == name) return r;
    return nullptr;
}

TEST(ImageCraft, LoadsFilesLinesFunctionsVariablesAndTypes) {
    LoaderRig rig;
    // The fixture is looked up under VARNOK_SOURCE_DIR, or under the current directory when that
    // is not set.
    ASSERT_TRUE(rig.load(readers_fixture("blink.dbg").string())) << ::testing::PrintToString(rig.lines());
    EXPECT_EQ(rig.loader.load_file_type(), LoadFileType::imagecraft);
    const DebugStore& s = rig.store;
    // The load asks for objects and debug information, but this file brings no bytes for the
    // target.
    EXPECT_TRUE(s.object_records().empty());
    EXPECT_EQ(s.debug_file_table(),
              (std::vector<std::string>{"C:\\projects\\blink\\blink.c", "C:\\projects\\blink\\util.c"}));
    std::vector<std::tuple<std::uint32_t, int, int>> rows;
    for (const auto* l : s.lines_in_order()) rows.emplace_back(l->address, l->file_index, l->line);
    EXPECT_EQ(rows, (std::vector<std::tuple<std::uint32_t, int, int>>{
                        {0x8010, 1, 10}, {0x8014, 1, 11}, {0x8019, 1, 12}, {0x8020, 1, 13},
                        {0x8030, 1, 20}, {0x8033, 1, 21}, {0x8040, 1, 22}, {0x8050, 2, 5}}));

    const auto* add = symbol(s, "add");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->attribute, 4);
    EXPECT_EQ(add->type_number, 88);
    EXPECT_EQ(add->address, 0x8010);
    EXPECT_EQ(add->scope_start, 0x8010u);  // the file's address range
    EXPECT_EQ(add->scope_end, 0x8042u);

    // Locals: stack offset, the function's range, the fixed more and extra records.
    const auto* sum = symbol(s, "sum");
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->attribute, 98);
    // A stack offset can be negative, so the address has to be read as a signed number.
    EXPECT_EQ(sum->address, -1);
    EXPECT_EQ(sum->scope_start, 0x8010u);
    EXPECT_EQ(sum->scope_end, 0x8022u);
    ASSERT_TRUE(sum->more);
    EXPECT_EQ(sum->more->more_bytes, std::vector<std::uint8_t>{0});
    EXPECT_EQ(sum->more->address_size, 4);
    ASSERT_NE(find_symbol_extra_info(0, *sum), nullptr);
    EXPECT_EQ(sum->type_number, 4);
    EXPECT_EQ(symbol(s, "local_static"), nullptr);  // DEFSTATIC inside a function

    // Globals and their types.
    const auto* point = symbol(s, "g_point");
    ASSERT_TRUE(point);
    EXPECT_EQ(point->attribute, 8);
    EXPECT_EQ(point->address, 0x80);
    const DebugTypeRecord* pt = s.find_type(point->type_number);
    ASSERT_TRUE(pt);
    EXPECT_EQ(pt->kind, 'S');
    EXPECT_EQ(pt->name, "point");
    EXPECT_EQ(pt->more.size, 5);
    // The three member lists run in parallel: x at 0 and y at 2 take two bytes each, and tag at 4
    // takes one, which gives the size of 5.
    EXPECT_EQ(pt->more.names, (std::vector<std::string>{"x", "y", "tag"}));
    EXPECT_EQ(pt->more.member_types, (std::vector<std::uint32_t>{4, 4, 3}));
    EXPECT_EQ(pt->more.member_locations, (std::vector<std::vector<std::uint32_t>>{{0}, {2}, {4}}));

    const auto* ptr = symbol(s, "g_ptr");
    ASSERT_TRUE(ptr);
    const DebugTypeRecord* pp = s.find_type(ptr->type_number);
    ASSERT_TRUE(pp);
    EXPECT_EQ(pp->kind, 'O');
    // The pointer must refer to the very type number g_point has, not to a second copy of the
    // structure.
    EXPECT_EQ(pp->more.pointed_type, point->type_number);
    // A pointer type has no name in the source, so its own number serves as its name.
    EXPECT_EQ(pp->name, std::to_string(ptr->type_number));

    const auto* m = symbol(s, "g_matrix");
    ASSERT_TRUE(m);
    const DebugTypeRecord* mt = s.find_type(m->type_number);
    ASSERT_TRUE(mt);
    EXPECT_EQ(mt->kind, 'Z');
    EXPECT_EQ(mt->more.member_types, (std::vector<std::uint32_t>{2, 5}));
    EXPECT_EQ(mt->more.size, 2);
    // An array keeps its element's type apart from the member list; 4 is also the type number of x
    // and y above.
    EXPECT_EQ(mt->more.element_type, 4);

    const auto* w = symbol(s, "g_word");
    ASSERT_TRUE(w);
    const DebugTypeRecord* wt = s.find_type(w->type_number);
    ASSERT_TRUE(wt);
    EXPECT_EQ(wt->kind, 'U');
    EXPECT_EQ(wt->more.names, (std::vector<std::string>{"w", "b"}));

    // The function-scoped structure, the nameless function and the second file's global.
    const auto* in = symbol(s, "in");
    ASSERT_TRUE(in);
    const DebugTypeRecord* it = s.find_type(in->type_number);
    ASSERT_TRUE(it);
    EXPECT_EQ(it->name, "inner");
    EXPECT_EQ(it->kind, 'S');
    bool numbered_function = false;
    // The name is generated, so the function is found by its address and attribute. The test for
    // an empty name comes before the look at its first character.
    for (const auto* r : s.symbols_in_order())
        if (r->attribute == 4 && r->address == 0x8050) numbered_function = !r->name.empty() && std::isdigit(r->name[0]);
    EXPECT_TRUE(numbered_function);
    const auto* u = symbol(s, "u_count");
    ASSERT_TRUE(u);
    // This is the second file's own range; the first file's symbols end at 0x8042.
    EXPECT_EQ(u->scope_start, 0x8050u);
    EXPECT_EQ(u->scope_end, 0x8058u);

    // START sets the program counter while the load command runs.
    EXPECT_EQ(rig.commands, (std::vector<std::string>{"pc 00008030   ;Setting PC to entry point of application."}));
}

TEST(ImageCraft, HeaderLinesDecideTheErrorCode) {
    // probe and open are expected to differ. probe is content with the first line that is not
    // blank, so a wrong version or CPU still gives 0 there, and open then reports 3 or 5. Blank
    // lines, surrounding spaces and carriage returns do not count.
    struct Case {
        std::string text;
        std::uint8_t probe, open;
    } cases[] = {
        {"", 2, 2},
        {"\n\n  \n", 2, 2},
        {"IMAGECRAFT DEBUG FORMAT\nVERSION 1.0\nCPU HC08\n", 0, 3},
        {"IMAGECRAFT DEBUG FORMAT\nVERSION 1.1\nCPU HCS08\n", 0, 5},
        {"IMAGECRAFT DEBUG FORMAT\r\n\r\n  VERSION 1.1  \r\nCPU HC08\r\n", 0, 0},
        {"SOMETHING ELSE\n", 2, 2},
    };
    for (const auto& c : cases) {
        ImageCraftReader r;
        r.use_bytes(c.text);
        ReaderState st;
        r.probe(st);
        EXPECT_EQ(st.error_code, c.probe) << c.text;
        // Closing between the two calls makes open start from the first line again, on the same
        // text.
        r.close(st);
        r.open(st);
        EXPECT_EQ(st.error_code, c.open) << c.text;
        r.close(st);
    }
}

TEST(ImageCraft, DirectoryWithAndWithoutBackslashGivesOneName) {
    // A missing separator is added and an existing one is not doubled. FILE a.c appears twice in
    // the text, but both lines must end up under one table entry.
    for (const char* dir : {"DIR C:\\src", "DIR C:\\src\\"}) {
        ImageCraftReader r;
        r.use_bytes(kHeader + dir + "\nFILE a.c\nFUNC f 100\nLINE 3 100\nFUNCEND 104\nFILE a.c\nLINE 4 102\n");
        ReaderState st;
        DebugStore store;
        r.open(st);
        r.read_debug(st, store);
        ASSERT_EQ(st.error_code, 0) << dir;
        EXPECT_EQ(store.debug_file_table(), std::vector<std::string>{"C:\\src\\a.c"}) << dir;
        EXPECT_EQ(store.line_count(), 2u);
    }
}

TEST(ImageCraft, TypeStringsThatDescribeNoType) {
    ImageCraftReader r;
    // Unusable type strings must not stop the load. The text also uses S[node] before the
    // structure is described, lets node point to itself and nests 200 pointers, so types have to
    // be resolved without relying on their order and without endless recursion.
    r.use_bytes(kHeader +
                "FILE a.c\n"
                "DEFGLOBAL zero 10 A[0:0]I\n"    // a dimension of no elements
                "DEFGLOBAL nocount 12 A[8]I\n"   // no dimension at all
                "DEFGLOBAL pv 14 pV\n"           // pointer to an undescribed type
                "DEFGLOBAL self 16 S[node]\n"
                "STRUCT 4 node\nFIELD 0 next pS[node]\nFIELD 2 v I\nSTRUCTEND\n"
                "DEFGLOBAL deep 18 " + std::string(200, 'p') + "C\n");
    ReaderState st;
    DebugStore store;
    r.open(st);
    r.read_debug(st, store);
    ASSERT_EQ(st.error_code, 0);
    auto kind_of = [&](const std::string& n) {
        for (const auto* s : store.symbols_in_order())
            if (s->name == n) {
                // The result tells two failures apart: -1 is a symbol whose type number leads
                // nowhere, -2 a symbol that was not stored at all.
                const DebugTypeRecord* t = store.find_type(s->type_number);
                return t ? t->kind : -1;
            }
        return -2;
    };
    EXPECT_EQ(kind_of("zero"), 199);
    EXPECT_EQ(kind_of("nocount"), 199);
    EXPECT_EQ(kind_of("pv"), 32);
    EXPECT_EQ(kind_of("self"), 'S');
    // The outermost of the 200 levels is still an ordinary pointer.
    EXPECT_EQ(kind_of("deep"), 'O');
    // The member pointing to its own structure points to the number the structure got.
    for (const auto& t : store.types())
        if (t.name == "node") {
            // The first member is `next`; following its type and then the pointed type must lead
            // back to node itself.
            const DebugTypeRecord* p = store.find_type(static_cast<std::int32_t>(t.more.member_types.at(0)));
            ASSERT_TRUE(p);
            EXPECT_EQ(p->more.pointed_type, t.number);
        }
}

TEST(ImageCraft, MalformedRecordFailsTheLoadWithItsText) {
    TempDir dir;
    LoaderRig rig;
    // XYZ is not a hexadecimal address, and the message must quote the whole record so the user
    // can find it.
    EXPECT_FALSE(rig.load(dir.write("bad.dbg", kHeader + "FILE a.c\nLINE 3 XYZ\n")));
    EXPECT_TRUE(rig.has_line("ERROR - Invalid record in ImageCraft debug file, \"LINE 3 XYZ\"."))
        << ::testing::PrintToString(rig.lines());
    EXPECT_EQ(rig.store.line_count(), 0u);
}

TEST(ImageCraft, MissingFileTriesTheDbgExtension) {
    TempDir dir;
    // The header alone is enough here, because probe reads no debug records.
    dir.write("app.dbg", kHeader);
    ImageCraftReader r;
    ReaderState st;
    st.load_name = (dir.path() / "app.elf").string();
    r.probe(st);
    EXPECT_EQ(st.error_code, 0);
    // With no extension to replace, .dbg is added, and the message names the file that was tried
    // last.
    st.load_name = (dir.path() / "none").string();
    r.probe(st);
    EXPECT_EQ(st.error_code, imagecraft_error::not_found);
    r.error_text(st);
    EXPECT_EQ(st.error_text, "ERROR - Load file " + (dir.path() / "none.dbg").string() + " does not exist.");
}

}  // namespace
}  // namespace varnok::debuginfo
