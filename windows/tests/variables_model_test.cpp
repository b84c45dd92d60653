// Watched variables as models over a small memory in the host and a table of symbols: the
// formatting of every display type in every base (signed bytes, odd-address words, NaN and
// infinities, strings with non-printing bytes, unknown enumerators, bus errors and
// unimplemented memory), the default display by debug type, the watch list's refresh,
// snapshot and desktop records, the modify dialog's checks and writes, and the examine
// tree's limits (a cyclic pointer chain, an unreadable pointee, a 10,000-element array).
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "platform/clock.h"
#include "shell/ini_access.h"
#include "windows/variables_window_model.h"
#include "ui_fakes.h"
#include "testing/temp_dir.h"

namespace varnok::ui {
namespace {

using test::FakeMemory;
using test::NoPump;
using test::RecordingActions;

// Symbols by expression; anything else does not evaluate.
class FakeSource final : public VariableSource {
public:
    // Looked at before the rule, so an entry here overrides what the rule would give for the same
    // expression.
    std::map<std::string, VariableEvaluation> symbols;
    debuginfo::LoadFileType file = debuginfo::LoadFileType::elf;
    std::map<std::uint32_t, std::uint32_t> registers;
    // Expressions resolved by a rule when the table has none (examine trees).
    std::function<std::optional<VariableEvaluation>(const std::string&)> rule;
    // Counts the lookups that fail as well, which lets a test prove that an expression is not
    // evaluated more than once.
    int evaluations = 0;

    VariableEvaluation evaluate(std::string_view e) override {
        ++evaluations;
        const auto it = symbols.find(std::string(e));
        if (it != symbols.end()) return it->second;
        if (rule)
            if (auto r = rule(std::string(e))) return *r;
        // A default result stands for an expression that cannot be resolved; the formatter shows
        // it as "[Unknown]".
        return {};
    }
    debuginfo::LoadFileType file_type() const override { return file; }
    // The lookup inserts a missing register with value 0, so a test needs to set only the
    // registers it cares about.
    std::uint32_t register_value(std::uint32_t n) override { return registers[n]; }
    std::string register_name(std::uint32_t n) override { return n == 1 ? "X" : "A"; }

    // Replaces an existing entry of the same name, which lets a test give the fixture's "v"
    // another type.
    void add(const std::string& name, std::uint32_t address, int code, int byte_size = 0) {
        VariableEvaluation ev;
        ev.evaluated = true;
        ev.has_type = true;
        ev.location = address;
        ev.type.code = code;
        ev.type.byte_size = byte_size;
        symbols[name] = ev;
    }
};

// Ties the models together over one memory, one session state and one symbol source. The
// declaration order is the construction order and must stay: the formatter refers to the memory,
// the state and the source, the window to the formatter, and the modify model to the window. The
// two ready symbols are neighbours, so a word read at "v" includes the byte of "w".
struct Fixture {
    Fixture() {
        source.add("v", 0x100, 0);
        source.add("w", 0x101, 0);
    }
    VirtualClock clock;
    NoPump pump;
    SessionState state{clock, pump};
    FakeMemory memory;
    RecordingActions actions;
    FakeSource source;
    VariableFormatter formatter{memory, state, source};
    VariablesWindowModel window{formatter, state, actions};
    ModifyVariableModel modify{window, formatter, memory, actions};

    // Formats a new watch record with no previous text, so the result depends only on the memory
    // and the arguments. Tests that need an earlier row text call the formatter directly.
    std::string row(const std::string& expression, int type, int base = kHex, int length = 1) {
        WatchVariable v;
        v.expression = expression;
        v.display_type = type;
        v.base = base;
        v.length = length;
        return formatter.row_text(v, {});
    }
};

// Builds the same evaluation as FakeSource::add but returns it, for tests that adjust the type
// first or hand it straight to the examine model.
VariableEvaluation typed(std::uint32_t address, int code, int byte_size = 0) {
    VariableEvaluation ev;
    ev.evaluated = ev.has_type = true;
    ev.location = address;
    ev.type.code = code;
    ev.type.byte_size = byte_size;
    return ev;
}

TEST(VariableFormat, EveryDisplayTypeInEveryBase) {
    struct Case {
        int type;
        int base;
        // Wider than a byte so that a cell can hold 256 or 257. The expected texts show these as a
        // bus error and as unimplemented memory.
        std::initializer_list<std::uint16_t> bytes;  // at 0100
        std::string expected;
        int length = 1;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Takes the bit pattern of a host float, so the table can spell out its four bytes with the
    // highest first, as the target memory holds them.
    const auto fbits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    const std::uint32_t nan_bits = fbits(nan), inf_bits = fbits(std::numeric_limits<float>::infinity());
    // A signed value is shown as a minus sign and its magnitude, padded to the width of the type:
    // 0xFB2E is 64302 - 65536 = -1234, and 0xFFFE7960 is -100000, hence -$000186A0. In binary,
    // 0x81 is -127 and appears as %-01111111. The length column matters for the strings, where one
    // bad cell replaces the whole text with the error.
    const Case cases[] = {
        // signed and unsigned bytes
        {kUnsignedByte, kHex, {0xFF}, "v : $FF"},
        {kSignedByte, kHex, {0xFF}, "v : -$01"},
        {kSignedByte, kDecimal, {0xFF}, "v : -1"},
        {kSignedByte, kOctal, {0xFF}, "v : @-001"},
        {kSignedByte, kBinary, {0x81}, "v : %-01111111"},
        {kUnsignedByte, kOctal, {0x0F}, "v : @017"},
        {kUnsignedByte, kBinary, {0x0F}, "v : %00001111"},
        {kUnsignedByte, kDecimal, {0x80}, "v : 128"},
        {kSignedByte, kHex, {0x7F}, "v : $7F"},
        // words and longwords, big-endian
        {kUnsignedWord, kHex, {0x12, 0x34}, "v : $1234"},
        {kSignedWord, kDecimal, {0xFB, 0x2E}, "v : -1234"},
        {kSignedWord, kOctal, {0x80, 0x00}, "v : @-100000"},
        {kUnsignedWord, kBinary, {0x80, 0x01}, "v : %1000000000000001"},
        {kUnsignedLong, kHex, {0xFF, 0xFF, 0xFF, 0xFF}, "v : $FFFFFFFF"},
        // an unsigned type never shows a minus sign
        {kUnsignedLong, kDecimal, {0xFF, 0xFF, 0xFF, 0xFF}, "v : 4294967295"},
        {kSignedLong, kDecimal, {0xFF, 0xFF, 0xFF, 0xFF}, "v : -1"},
        {kSignedLong, kHex, {0xFF, 0xFE, 0x79, 0x60}, "v : -$000186A0"},
        {kUnsignedLong, kOctal, {0x00, 0x00, 0x00, 0x08}, "v : @000000000010"},
        // reals and booleans ignore the base
        {kFloat, kHex, {0x3F, 0xC0, 0x00, 0x00}, "v : 1.5000000E+00"},
        {kFloat, kDecimal,
         {static_cast<std::uint16_t>(nan_bits >> 24), static_cast<std::uint16_t>((nan_bits >> 16) & 0xFF),
          static_cast<std::uint16_t>((nan_bits >> 8) & 0xFF), static_cast<std::uint16_t>(nan_bits & 0xFF)},
         "v : [Not a Number]"},
        {kFloat, kDecimal,
         {static_cast<std::uint16_t>(inf_bits >> 24), static_cast<std::uint16_t>((inf_bits >> 16) & 0xFF), 0, 0},
         "v : INF"},
        {kDouble, kDecimal, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, "v : 1.500000000000000E+00"},
        {kDouble, kDecimal, {0xFF, 0xF0, 0, 0, 0, 0, 0, 0}, "v : -INF"},
        {kDouble, kDecimal, {0x7F, 0xF8, 0, 0, 0, 0, 0, 1}, "v : [Not a Number]"},
        {kBoolean, kHex, {0x00}, "v : False"},
        {kBoolean, kHex, {0x02}, "v : True"},
        // strings: non-printing bytes as dots, 0x7F itself
        {kString, kHex, {0x41, 0x00, 0x42, 0x7F}, "v : 'A.B\x7F'", 4},
        {kString, kHex, {0x68, 0x09, 0x80, 0xFF, 0x20}, "v : 'h... '", 5},
        // unreadable memory
        {kUnsignedWord, kHex, {0x12, 256}, "v :[Bus Error Occured]"},
        {kUnsignedLong, kHex, {257, 0, 0, 0}, "v :[Unimplemented Memory]"},
        {kFloat, kDecimal, {0, 0, 256, 0}, "v :[Bus Error Occured]"},
        {kString, kHex, {0x41, 256, 0x42}, "v : '[Bus Error Occured]", 3},
        {kString, kHex, {0x41, 257}, "v : '[Unimplemented Memory]", 2},
    };
    for (const Case& c : cases) {
        // New for each row, so bytes loaded by a longer case cannot show up in the next one.
        Fixture f;
        f.memory.load(0x100, c.bytes);
        EXPECT_EQ(f.row("v", c.type, c.base, c.length), c.expected) << "type " << c.type << " base " << c.base;
    }
}

TEST(VariableFormat, WordAtAnOddAddressReadsItsOwnTwoBytes) {
    Fixture f;
    f.memory.load(0x100, {0xAA, 0x12, 0x34, 0xBB});
    EXPECT_EQ(f.row("w", kUnsignedWord), "w : $1234");
    // The long starts at 0x101 and runs one cell past the loaded bytes. The unwritten cell at
    // 0x104 reads 0 and supplies the final 00.
    EXPECT_EQ(f.row("w", kUnsignedLong), "w : $1234BB00");
}

TEST(VariableFormat, DefaultDisplayFollowsTheDebugType) {
    struct Case {
        int code;
        int byte_size;
        std::initializer_list<std::uint16_t> bytes;
        std::string expected;
        debuginfo::LoadFileType file = debuginfo::LoadFileType::elf;
    };
    // The display is chosen from the type code and size, and for some codes also from the kind of
    // load file: code 83 is a structure with an ELF file but "[Unknown]" with the map file kind.
    // The dumps print eight bytes even where the size is 2 or 4, with XX for a cell of 256 and UU
    // for 257. Code 15 has no bytes loaded and shows the variable's own address, 0100.
    const Case cases[] = {
        {2, 1, {0xFB}, "v : -$05"},
        {3, 1, {0xC8}, "v : $C8"},
        {4, 2, {0xFB, 0x2E}, "v : -$04D2"},
        {18, 2, {0xBE, 0xEF}, "v : $BEEF"},
        {7, 4, {0x12, 0x34, 0x56, 0x78}, "v : $12345678"},
        {10, 4, {0x3F, 0xC0, 0, 0}, "v : 1.5000000E+00"},
        {1, 0, {}, "v : [void]"},
        {8, 8, {1, 2, 3, 4, 5, 6, 7, 8}, "v : $01 02 03 04 05 06 07 08  [untyped]"},
        {83, 8, {1, 2, 3, 4, 5, 6, 7, 256}, "v : [Structure] : $01 02 03 04 05 06 07 XX "},
        {83, 8, {1, 2, 3, 4, 5, 6, 7, 8}, "v : [Unknown] : $01 02 03 04 05 06 07 08 ", debuginfo::LoadFileType::srec_map},
        {85, 2, {1, 2, 3, 4, 5, 6, 7, 257}, "v : [Union] : $01 02 03 04 05 06 07 UU "},
        {90, 4, {0x68, 0x69, 0, 0, 0, 0, 0, 0}, "v : [Array] : $68 69 00 00 00 00 00 00 "},
        {90, 4, {0x68, 0x69, 0, 0, 0, 0, 0, 0}, "v : [Unknown] : $68 69 00 00 00 00 00 00 ",
         debuginfo::LoadFileType::srec_map},
        {79, 2, {0x01, 0x19}, "\x05v : $0119"},
        {150, 1, {1}, "v : True"},
        {199, 0, {0xDE, 0xAD, 0xBE, 0xEF}, "v : [Untyped] : $DE AD BE EF "},
        {15, 0, {}, "\x05v : $0100"},
        {78, 1, {0x03}, "v : busy"},
        {78, 1, {0x09}, "v : [Unknown Enum Value] "},
        {78, 1, {256}, "v :[Bus Error Occured]"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.source.file = c.file;
        // Overwrites the fixture's "v" at the same address, so the file kind, the type and the
        // bytes all come from the table row.
        f.source.add("v", 0x100, c.code, c.byte_size);
        if (c.code == 78) {
            // Values and names are matched by position: the byte 3 is found at index 1 and gives
            // "busy". The byte 9 is in neither place, so the text for an unknown enumerator
            // appears.
            f.source.symbols["v"].type.enum_values = {0, 3, 4};
            f.source.symbols["v"].type.enum_names = {"idle", "busy", "done"};
        }
        f.memory.load(0x100, c.bytes);
        EXPECT_EQ(f.row("v", kDefault), c.expected) << "code " << c.code;
    }
}

TEST(VariableFormat, RowStatesWithoutAValue) {
    Fixture f;
    EXPECT_EQ(f.row("nosuch", kDefault), "nosuch : [Unknown]");
    VariableEvaluation scope;
    // Out of scope is a state of its own. Without this flag an unevaluated result would be shown
    // as "[Unknown]", as in the check above.
    scope.out_of_scope = true;
    f.source.symbols["local"] = scope;
    EXPECT_EQ(f.row("local", kDefault), "local : [Out Of Scope]");

    // A register variable names its register once.
    f.source.symbols["r"] = typed(1, 4, 2);
    f.source.symbols["r"].in_register = true;
    f.source.registers[1] = 0x1234;
    EXPECT_EQ(f.row("r", kDefault), "r : Register X : $1234");

    // While running only real-time rows are read; sticky states stay as they are.
    f.state.target_running = true;
    WatchVariable v;
    v.expression = "v";
    v.real_time = false;
    // The second argument is the row's previous text, and it matters while the target runs: an
    // ordinary value gives way to "[Running]", while a bus error text is handed back as it was.
    EXPECT_EQ(f.formatter.row_text(v, "v : $00"), "v : [Running]");
    EXPECT_EQ(f.formatter.row_text(v, "v :[Bus Error Occured]"), "v :[Bus Error Occured]");
    v.real_time = true;
    v.display_type = kUnsignedByte;
    f.memory.load(0x100, {0x42});
    // A real-time row is read again even while the target runs, so the new byte 0x42 replaces the
    // old $00.
    EXPECT_EQ(f.formatter.row_text(v, "v : $00"), "v : $42");
    f.state.target_running = false;
    f.state.quiet = true;
    // The target is stopped again here and the row is still marked real-time, so the text comes
    // from quiet mode alone.
    EXPECT_EQ(f.formatter.row_text(v, "v : $00"), "v : [In Quiet Mode]");
}

TEST(VariableFormat, HoverTextWithAddressAndType) {
    Fixture f;
    f.source.add("count", 0x80, 3, 1);
    f.memory.load(0x80, {0x1F});
    EXPECT_EQ(f.formatter.format_variable_text("count", true, true), "count : $1F {Address=$0080 Type=unsigned char}");
    // Without the second flag the braces stay but are empty. A blank or unknown name gives no text
    // at all, unlike a watch row, which reports "[Unknown]".
    EXPECT_EQ(f.formatter.format_variable_text("count", false, true), "count : $1F {}");
    EXPECT_EQ(f.formatter.format_variable_text("  ", true, true), "");
    EXPECT_EQ(f.formatter.format_variable_text("nosuch", true, true), "");
}

TEST(VariablesWindow, WatchListRefreshSnapshotAndDesktop) {
    Fixture f;
    // An empty list: the snapshot still has its banner, caption and the sentinel's line.
    EXPECT_EQ(f.window.snapshot_lines(), (std::vector<std::string>{std::string(78, '*'), "Variables Window - SNAPSHOT", ""}));
    EXPECT_TRUE(f.window.refresh().empty());

    f.memory.load(0x100, {0x01, 0x02});
    for (const char* e : {"v", "w"}) {
        WatchVariable v;
        v.expression = e;
        v.display_type = kUnsignedByte;
        // Selects the position just past the last variable before adding, so the new row goes to
        // the end and the order is v, w. With an existing row selected, the new one would be
        // placed at that row.
        f.window.select(f.window.variable_count());
        f.window.add_variable(v);
    }
    ASSERT_EQ(f.window.variable_count(), 2);
    EXPECT_EQ(f.window.entries()[0].text, "v : $01");
    EXPECT_EQ(f.window.entries()[1].text, "w : $02");

    // Only rows whose text changed are reported.
    f.memory.load(0x101, {0x07});
    // Only the cell of "w" changed, so index 1 is returned and index 0 is not. The second call
    // finds the text already up to date and reports nothing.
    EXPECT_EQ(f.window.refresh(), std::vector<int>{1});
    EXPECT_TRUE(f.window.refresh().empty());

    // Saved and read back through the desktop file.
    const varnok::test::TempDir dir;
    const std::string desk = (dir / "desk.dsk").string();
    IniAccess ini(f.state);
    f.window.save_variables(ini, desk);
    // Emptied before loading, so the two rows checked below can have come only from the desktop
    // file.
    f.window.clear();
    EXPECT_EQ(f.window.variable_count(), 0);
    f.window.load_variables(ini, desk);
    ASSERT_EQ(f.window.variable_count(), 2);
    EXPECT_EQ(f.window.entries()[1].text, "w : $07");
}

TEST(VariablesWindow, DesktopRecordsOutOfRangeEndLoading) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> rows;
    };
    // A complete record that loads correctly. Put before a bad one, it shows that the rows read up
    // to that point are kept.
    const std::string v0 = "[USRVAR0]\nVSTRING=v\nVKIND=0\nVBASE=0\nVLEN=1\nVREALTIME=1\n";
    // Records are read in order, and the first missing or bad one ends the loading: with section 1
    // absent, section 2 is not reached although NUMVAR is 3. The register field is different,
    // since it is passed over and the record after it still loads. In that row the expression on
    // v0 cuts off its "[USRVAR0]" heading and puts "[USRVAR1]" in front.
    const Case cases[] = {
        {"section 1 missing", "[USRVAR]\nNUMVAR=3\n" + v0 + "[USRVAR2]\nVSTRING=w\nVKIND=0\nVBASE=0\nVLEN=1\n",
         {"v : $01"}},
        {"a display type out of range",
         "[USRVAR]\nNUMVAR=2\n" + v0 + "[USRVAR1]\nVSTRING=w\nVKIND=13\nVBASE=0\nVLEN=1\n", {"v : $01"}},
        {"a base out of range", "[USRVAR]\nNUMVAR=2\n" + v0 + "[USRVAR1]\nVSTRING=w\nVKIND=0\nVBASE=4\nVLEN=1\n",
         {"v : $01"}},
        {"no length", "[USRVAR]\nNUMVAR=2\n" + v0 + "[USRVAR1]\nVSTRING=w\nVKIND=0\nVBASE=0\n", {"v : $01"}},
        {"a register field is not restored",
         "[USRVAR]\nNUMVAR=2\n[USRVAR0]\nVSTRING=PTAD->PTAD0\nVKIND=11\nVBASE=0\nVLEN=1\n" +
             v0.substr(std::string("[USRVAR0]").size()).insert(0, "[USRVAR1]"),
         {"v : $01"}},
        {"not a number", "[USRVAR]\nNUMVAR=many\n" + v0, {}},
        {"no records at all", "garbage \x01\x02 without sections\n", {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.memory.load(0x100, {0x01, 0x02});
        const varnok::test::TempDir dir;
        const std::string desk = (dir / "desk.dsk").string();
        // Binary mode keeps the line ends and the control bytes exactly as the table has them.
        std::ofstream(desk, std::ios::binary) << c.file;
        IniAccess ini(f.state);
        f.window.load_variables(ini, desk);
        std::vector<std::string> rows;
        // Goes by the variable count and not by the size of the entry list, so that only real
        // variables are compared.
        for (int i = 0; i < f.window.variable_count(); ++i) rows.push_back(f.window.entries()[static_cast<std::size_t>(i)].text);
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

TEST(ModifyVariable, ChecksAndWrites) {
    struct Case {
        int type;
        int base;
        std::string text;
        std::string error;  // prefix; empty: written
        std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
        int length = 1;
    };
    // Input is read in the chosen base: "17" in octal is 15 and is written as 0x0F, and "-1" for
    // an unsigned word becomes 0xFFFF. The word is a single write, but 1.5 goes out as the four
    // bytes 3F C0 00 00 and a string as one write per character. The rows with an error expect an
    // empty write list, so the input is checked before memory is touched.
    const Case cases[] = {
        {kUnsignedWord, kHex, "-1", "", {{0x100, 0xFFFF}}},
        {kUnsignedWord, kHex, "6G", "Use only the following characters for hexadecimal values: ", {}},
        {kUnsignedByte, kDecimal, "300", "Value does not fit in 1 byte", {}},
        {kUnsignedByte, kOctal, "17", "", {{0x100, 0x0F}}},
        {kUnsignedByte, kBinary, "102", "Use only the following characters for binary values: ", {}},
        {kBoolean, kHex, "t", "", {{0x100, 1}}},
        {kBoolean, kHex, "maybe", "For boolean types, use ''True'' or ''False''", {}},
        {kFloat, kDecimal, "abc", "For real types, use a format such as ", {}},
        {kFloat, kDecimal, "1e40", "Real overflow error", {}},
        {kFloat, kDecimal, "1.5", "", {{0x100, 0x3F}, {0x101, 0xC0}, {0x102, 0}, {0x103, 0}}},
        {kString, kHex, "abc", "Number of input characters does not match string length field", {}, 4},
        {kString, kHex, "abcd", "", {{0x100, 'a'}, {0x101, 'b'}, {0x102, 'c'}, {0x103, 'd'}}, 4},
    };
    for (const Case& c : cases) {
        Fixture f;
        WatchVariable v;
        v.expression = "v";
        v.display_type = c.type;
        v.base = c.base;
        v.length = c.length;
        f.window.add_variable(v);
        auto form = f.modify.begin(0);
        ASSERT_TRUE(form) << c.text;
        EXPECT_TRUE(form->value_allowed) << c.text;
        // Fills in the form the way the dialog would: the flag asks for the value to be written
        // and the text is the user's input. Nothing reaches memory before apply().
        form->modify_value = true;
        form->value_text = c.text;
        const ModifyResult r = f.modify.apply(*form);
        EXPECT_EQ(r.done, c.error.empty()) << c.text;
        // Compares only as many characters as the table gives, because some messages go on with
        // details. For a successful row this compares two empty strings, and the result flag and
        // the writes carry the check.
        EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << c.text;
        EXPECT_EQ(f.memory.writes, c.writes) << c.text;
    }
}

TEST(ModifyVariable, ValueAllowedByTheChosenRowsType) {
    Fixture f;
    f.source.add("s", 0x200, 83, 4);   // a structure: its row holds "["
    f.source.add("n", 0x100, 4, 2);    // an int
    f.source.add("b", 0x300, 150, 1);  // a boolean: not among the default-writable types
    for (const char* e : {"n", "s", "b"}) {
        WatchVariable v;
        v.expression = e;
        f.window.select(f.window.variable_count());
        f.window.add_variable(v);
    }
    // The int row may be written though the last row refreshed is the boolean.
    const auto n = f.modify.begin(0);
    ASSERT_TRUE(n);
    EXPECT_TRUE(n->value_allowed);
    // The edit text has no base sign, unlike the row's "$0000". Its four digits come from the
    // two-byte size, and the unwritten cells read as 0.
    EXPECT_EQ(n->value_text, "0000");
    const auto s = f.modify.begin(1);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->value_allowed);
    const auto b = f.modify.begin(2);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->value_allowed);
    EXPECT_FALSE(f.modify.begin(3)) << "the sentinel";

    // A register variable of an ELF program is set through its register command.
    f.source.symbols["r"] = typed(1, 4, 2);
    f.source.symbols["r"].in_register = true;
    // Names the command for a register number and gives nothing for registers that cannot be set
    // this way. Here only register 1 has one.
    f.modify.register_command = [](std::uint32_t n) { return n == 1 ? std::optional<std::string>("X") : std::nullopt; };
    WatchVariable r;
    r.expression = "r";
    // With row 0 selected, the register variable is put in front of the others, which is why the
    // form below is requested for index 0.
    f.window.select(0);
    f.window.add_variable(r);
    auto form = f.modify.begin(0);
    ASSERT_TRUE(form);
    form->modify_value = true;
    form->value_text = "12";
    EXPECT_TRUE(f.modify.apply(*form).done);
    // The value is sent as eight hexadecimal digits whatever the variable's size, so "12" becomes
    // 00000012. Going through the command means memory must stay unwritten.
    EXPECT_EQ(f.actions.commands, std::vector<std::string>{"X 00000012"});
    EXPECT_TRUE(f.memory.writes.empty());
}

TEST(ExamineTree, MembersElementsAndPointees) {
    Fixture f;
    // The structure at 0x100 holds a 2 by 2 byte array followed by a two-byte pointer at 0x104.
    // The bytes loaded there are 01 10, so the pointer leads to the second structure at 0x110.
    VariableEvaluation outer = typed(0x100, 83, 8);
    outer.type.member_names = {"data", "next"};
    VariableEvaluation data = typed(0x100, 90, 4);
    data.type.dimensions = {2, 2};
    VariableEvaluation next = typed(0x104, 79, 2);
    VariableEvaluation pointee = typed(0x110, 83, 2);
    pointee.type.member_names = {"id"};
    f.source.symbols = {{"o", outer}, {"o.data", data}, {"o.next", next}, {"*o.next", pointee},
                        {"(*o.next).id", typed(0x110, 4, 2)}};
    // Turns a running index into two subscripts with the last one moving fastest: i = 2 gives
    // o.data[1][0] at 0x102.
    for (int i = 0; i < 4; ++i)
        f.source.symbols["o.data[" + std::to_string(i / 2) + "][" + std::to_string(i % 2) + "]"] =
            typed(0x100 + static_cast<std::uint32_t>(i), 3, 1);
    f.memory.load(0x100, {1, 2, 3, 4, 0x01, 0x10});
    f.memory.load(0x110, {0x00, 0x2A});
    ExamineModel m(f.formatter);
    ASSERT_TRUE(m.build("o", outer)) << m.message();
    std::vector<std::string> texts;
    for (const auto& n : m.nodes()) texts.push_back(n.text);
    // Nodes are listed depth first, with each parent directly before its children. The root has
    // its name only. The array's dump runs eight bytes from 0x100, so it also shows the pointer
    // bytes 01 10 that follow its four elements.
    EXPECT_EQ(texts, (std::vector<std::string>{"o", "o.data : [Array] : $01 02 03 04 01 10 00 00 ", "o.data[0][0] : $01",
                                               "o.data[0][1] : $02", "o.data[1][0] : $03", "o.data[1][1] : $04",
                                               "o.next : $0110", "*o.next : [Structure] : $00 2A 00 00 00 00 00 00 ",
                                               "(*o.next).id : $002A"}));
    EXPECT_EQ(m.nodes()[2].parent, 1) << "elements of both dimensions sit under the array";
    // Index 8 is the last node: the root, the array, four elements, the pointer and its pointee
    // take 0 to 7. The record keeps the full expression, so the member can be watched without the
    // tree.
    EXPECT_EQ(m.watch_record(8).expression, "(*o.next).id");
    EXPECT_EQ(m.watch_record(8).display_type, kDefault);
}

TEST(ExamineTree, LimitsEndCleanly) {
    // A linked list that leads back to itself: stopped with the structure message.
    {
        Fixture f;
        VariableEvaluation node = typed(0x100, 83, 4);
        node.type.member_names = {"next"};
        f.source.rule = [&](const std::string& e) -> std::optional<VariableEvaluation> {
            if (e.ends_with(".next")) return typed(0x100, 79, 2);
            if (e.starts_with("*")) return node;
            return std::nullopt;
        };
        // The two bytes form the pointer value 0x0100, which is the address they are stored at, so
        // following it never arrives anywhere new and only the limit ends the walk.
        f.memory.load(0x100, {0x01, 0x00});
        ExamineModel m(f.formatter);
        EXPECT_FALSE(m.build("head", node));
        EXPECT_EQ(m.message(), kStructureLimitMessage);
        // A build that hits the limit keeps no partial tree, so a caller has the message and
        // nothing half-filled to display.
        EXPECT_TRUE(m.nodes().empty());
    }
    // A pointer into unreadable memory: the pointee shows its bus errors.
    {
        Fixture f;
        VariableEvaluation p = typed(0x100, 79, 2);
        f.source.symbols = {{"*p", typed(0x8000, 4, 2)}};
        f.memory.load(0x100, {0x80, 0x00});
        // Both bytes of the pointee are marked unreadable. The pointer itself can be read, so the
        // build succeeds and the error appears as the text of the second node.
        f.memory.load(0x8000, {256, 256});
        ExamineModel m(f.formatter);
        ASSERT_TRUE(m.build("p", p));
        ASSERT_EQ(m.nodes().size(), 2u);
        EXPECT_EQ(m.nodes()[1].text, "*p :[Bus Error Occured]");
    }
    // 10,000 elements: all shown, each evaluated once.
    {
        Fixture f;
        VariableEvaluation a = typed(0x100, 90, 10000);
        a.type.dimensions = {10000};
        f.source.rule = [](const std::string& e) -> std::optional<VariableEvaluation> {
            if (!e.starts_with("a[")) return std::nullopt;
            // Skips the two characters "a[" and lets stoul stop at the closing bracket, so
            // "a[9999]" gives 9999. The element lies that many bytes after 0x100.
            return typed(0x100 + static_cast<std::uint32_t>(std::stoul(e.substr(2))), 3, 1);
        };
        ExamineModel m(f.formatter);
        ASSERT_TRUE(m.build("a", a));
        EXPECT_EQ(m.nodes().size(), 10001u);
        EXPECT_EQ(m.nodes().back().text, "a[9999] : $00");
        // The root was handed to build() already evaluated, so the count is exactly one for each
        // element, while the node list above has one more for the root.
        EXPECT_EQ(f.source.evaluations, 10000);
    }
    // Unknown bounds open nothing.
    {
        Fixture f;
        VariableEvaluation a = typed(0x100, 90, 4);
        a.type.dimensions = {4};
        // The flag outweighs the dimension list: although a bound of 4 is present, the array is
        // not opened and build() returns false.
        a.type.dimensions_known = false;
        ExamineModel m(f.formatter);
        EXPECT_FALSE(m.build("a", a));
    }
}

}  // namespace
}  // namespace varnok::ui
