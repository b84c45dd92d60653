/*
 * Checks the lookups that turn numbers from debug information into text or register values, and
 * the question of which load address to use. The name and listing tests feed fixed codes to
 * functions whose answer also depends on the text set or the load file type. The register test
 * reads values from a fake target through numberings that come from an INI file or are built in.
 * The last two tests cover LoadAddressChoice, which remembers an answer between calls, and the
 * dialog model that yields such an answer.
 */
#include <gtest/gtest.h>

#include "debuginfo/listing.h"
#include "debuginfo/names.h"
#include "debuginfo/register_map.h"
#include "debuginfo/store.h"
#include "fake_target.h"
#include "test_support.h"

namespace varnok::debuginfo {
namespace {

TEST(Names, TypeTextsOfBothSets) {
    struct Case {
        std::uint16_t n;
        const char* debugger;
        const char* programmer;
    };
    // The two sets part ways at 71, 90 and 120, where the programmer's text is longer; the other
    // rows must read the same in both.
    const Case cases[] = {
        {0, "untyped", "untyped"},          {199, "untyped", "untyped"},
        {26, "reserved/unknown", "reserved/unknown"}, {200, "reserved/unknown", "reserved/unknown"},
        {32, "UNKNOWN TYPE", "UNKNOWN TYPE"}, {47, "instruction address *", "instruction address *"},
        {33, "void *", "void *"},             {57, "BCD float *", "BCD float *"},
        {71, "data structure", "data structure containing bit fields"},
        {90, "array", "C array with lower bound = 0"},
        {120, "procedure", "procedure with compiler dependencies"},
        {182, "boolean *", "boolean *"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(debug_type_name(c.n, TextSet::debugger), c.debugger) << c.n;
        EXPECT_EQ(debug_type_name(c.n, TextSet::v234_programmer), c.programmer) << c.n;
    }
}

TEST(Names, AttributeTextsDependOnTheFileType) {
    struct Case {
        std::uint16_t code;
        LoadFileType type;
        TextSet set;
        const char* text;
    };
    // One code can need three different answers: 12 is a global at a fixed address only for ELF
    // with the programmer's texts, and a warning for IEEE 695 or with the debugger's texts.
    const Case cases[] = {
        {98, LoadFileType::elf, TextSet::debugger, "Local Stack Variable"},
        {98, LoadFileType::ieee695, TextSet::debugger, "Warning - Unsupported Attribute"},
        {0, LoadFileType::elf, TextSet::debugger, ""},
        {0, LoadFileType::srec_map, TextSet::debugger, "No Attribute"},
        {3, LoadFileType::ieee695, TextSet::v234_programmer, "Static Variable"},
        {12, LoadFileType::elf, TextSet::v234_programmer, "Global Variable Fixed Address"},
        {8, LoadFileType::elf, TextSet::v234_programmer, "Global Variable Fixed Address"},
        {12, LoadFileType::ieee695, TextSet::v234_programmer, "Warning - Unsupported Attribute"},
        {12, LoadFileType::elf, TextSet::debugger, "Warning - Unsupported Attribute"},
        {4, LoadFileType::imagecraft, TextSet::debugger, "Function"},
    };
    for (const auto& c : cases) EXPECT_EQ(symbol_attribute_name(c.code, c.type, c.set), c.text) << c.code;
}

TEST(RegisterMap, Ieee695IniAndDwarfNumbering) {
    testing::TempDir dir;
    testing::FakeTarget t;
    t.regs = {{"A", 0x12}, {"X", 0x34}, {"H", 0x56}, {"SP", 0x0FF0}, {"PC", 0x8000}, {"CCR", 0x61}};
    auto m = make_hcs08_register_map();
    // Runs before the INI file exists, so the checks up to the write see the defaults: no numbered
    // registers, and pointer sizes of 2 and 4.
    EXPECT_FALSE(m->read_register_enumeration(dir / "IEEE695.INI"));
    EXPECT_EQ(m->ieee_register_name(1), "Unknown");
    EXPECT_EQ(m->ieee_register_name(255), "Pair X:A") << "missing keys all land on 255";
    EXPECT_EQ(m->small_pointer_size(), 2);
    EXPECT_EQ(m->large_pointer_size(), 4);
    dir.write("IEEE695.INI", "[68HC08]\nA=0\nX=1\nSP=9\nlarge_pointer_byte_size=2\n");
    EXPECT_TRUE(m->read_register_enumeration(dir / "IEEE695.INI"));
    EXPECT_EQ(m->ieee_register_name(1), "X");
    EXPECT_EQ(m->ieee_register_value(1, t), 0x34u);
    EXPECT_EQ(m->ieee_register_value(9, t), 0x0FF0u);
    EXPECT_EQ(m->large_pointer_size(), 2) << "the file's pointer size takes effect";
    EXPECT_EQ(m->small_pointer_size(), 2);
    // The pair puts X in the high byte and A in the low one: 0x34 and 0x12 give 0x3412. This
    // number belongs to the ELF numbering, so the INI entries loaded above do not affect it.
    EXPECT_EQ(m->read_debug_register(10, LoadFileType::elf, t), 0x3412u);
    EXPECT_EQ(m->register_name_text(10, LoadFileType::elf), "Pair X:A");
    // A number without a register gives an empty name and the value 0, not an error.
    EXPECT_EQ(m->register_name_text(5, LoadFileType::elf), "");
    EXPECT_EQ(m->read_debug_register(5, LoadFileType::elf, t), 0u);
    EXPECT_EQ(m->read_debug_register(17, LoadFileType::imagecraft, t), 0x61u);
    // The flag selects another DWARF numbering for the same chip, in which 1 is H and 2 is X.
    auto sdcc = make_hcs08_register_map(true);
    EXPECT_EQ(sdcc->dwarf_register_name(1), "H");
    EXPECT_EQ(sdcc->dwarf_register_value(2, t), 0x34u);
    auto cf = make_coldfire_register_map();
    t.regs["A7"] = 0x20001000;
    EXPECT_EQ(cf->dwarf_register_name(15), "A7");
    EXPECT_EQ(cf->current_stack_pointer(t), 0x20001000u);
}

TEST(Listing, SymbolLinesPerFileType) {
    DebugStore s;
    SymbolSpec a;
    a.name = "counter";
    a.attribute = 8;
    a.type_number = 3;
    a.address = 0x80;
    s.PUT_DEBUG_SYMBOL(a);
    const auto* sym = s.last_stored_symbol();
    EXPECT_EQ(symbol_list_line({s, LoadFileType::srec_map}, sym), "counter          $00000080     ");
    // No scope was set on the symbol, so the ELF line shows the default range from 0 to $FFFFFFFF.
    EXPECT_EQ(symbol_list_line({s, LoadFileType::elf}, sym),
              "counter                  $00000000   $FFFFFFFF   unsigned char         (Global Variable)   $00000080      ");
    EXPECT_EQ(symbol_list_line({s, LoadFileType::ieee695}, sym),
              "counter          $00000080     unsigned char    (Global Variable)");
    SymbolSpec b;
    b.name = std::string(23, 'L');
    b.attribute = 1;
    // For an automatic variable the address is a signed frame offset, so it is listed as decimal
    // -3 and not as $FFFFFFFD.
    b.address = -3;
    b.type_number = 4;
    s.PUT_DEBUG_SYMBOL(b);
    // A 23-character name does not fit: 22 characters are kept and a \x04 character marks the cut.
    EXPECT_EQ(symbol_list_line({s, LoadFileType::ieee695}, s.last_stored_symbol()),
              std::string(22, 'L') + "\x04  STK FRM -        -3   signed short int  (Automatic Variable)");
    EXPECT_EQ(symbol_list_line({s, LoadFileType::elf}, nullptr), "");
}

}  // namespace
}  // namespace varnok::debuginfo

#include "debuginfo/load_address_question.h"

namespace varnok::debuginfo {
namespace {

struct ScriptedQuestion : LoadAddressQuestion {
    std::vector<LoadAddressAnswer> answers;
    int asked = 0;
    // The counter goes up before at() can throw. LoadAddressChoice turns an exception into Yes, so
    // a surplus question would show up in asked rather than as a failure here.
    LoadAddressAnswer ask() override { return answers.at(static_cast<std::size_t>(asked++)); }
};

TEST(LoadAddressQuestion, DontAskAgainIsKeptForTheRun) {
    ScriptedQuestion q;
    // Each answer is the choice followed by the tick. The first says Yes and asks again; the
    // second says No and stops the questions, so the third call repeats No without touching the
    // script.
    q.answers = {{true, false}, {false, true}};
    LoadAddressChoice c(&q);
    EXPECT_TRUE(c.use_physical_address());
    EXPECT_FALSE(c.use_physical_address());
    EXPECT_FALSE(c.use_physical_address()) << "no more questions; p_vaddr from now on";
    EXPECT_EQ(q.asked, 2);
    EXPECT_FALSE(c.ask_load_address());
    LoadAddressChoice none;
    EXPECT_TRUE(none.use_physical_address()) << "without a dialog the answer is Yes";
    EXPECT_TRUE(none.ask_load_address());
    // A dialog that cannot be shown must not stop the load: the exception is absorbed and counts
    // as Yes.
    struct Broken : LoadAddressQuestion {
        LoadAddressAnswer ask() override { throw std::runtime_error("no display"); }
    } broken;
    LoadAddressChoice b(&broken);
    EXPECT_TRUE(b.use_physical_address());
    EXPECT_TRUE(load_address_help_text().ends_with("Edition 4.1."));
}

TEST(LoadAddressDialogModel, EndsOnlyThroughYesOrNo) {
    struct Case {
        bool yes;
        bool tick;
        int helps;
    };
    const Case cases[] = {{true, false, 0}, {true, true, 2}, {false, false, 1}, {false, true, 0}};
    for (const auto& c : cases) {
        LoadAddressDialogModel m;
        EXPECT_FALSE(m.dont_ask()) << "unchecked when shown";
        EXPECT_FALSE(m.may_close());
        // Ticked before Help and the answer, so the result also shows that neither of them resets
        // the box.
        m.set_dont_ask(c.tick);
        for (int i = 0; i < c.helps; ++i) {
            EXPECT_EQ(m.help_click(), load_address_help_text());
            EXPECT_FALSE(m.answered()) << "Help leaves the question open";
        }
        c.yes ? m.yes_click() : m.no_click();
        EXPECT_TRUE(m.may_close());
        EXPECT_EQ(m.result().use_physical, c.yes);
        EXPECT_EQ(m.result().dont_ask_again, c.tick);
    }
    LoadAddressDialogModel unanswered;
    // The tick takes effect only together with an answer; otherwise closing the dialog some other
    // way would silence the question for good.
    unanswered.set_dont_ask(true);
    EXPECT_TRUE(unanswered.result().use_physical) << "a question that was never answered counts as Yes";
    EXPECT_FALSE(unanswered.result().dont_ask_again) << "and keeps asking";
}

}  // namespace
}  // namespace varnok::debuginfo
