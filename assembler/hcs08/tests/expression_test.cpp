// Numbers, operators, brackets and strings of operand expressions.
#include <gtest/gtest.h>

#include <map>

#include "assembler/hcs08/expression.h"
#include "assembler/hcs08/messages.h"

namespace varnok::asm08 {
namespace {

// Stands in for the assembler: symbols come from a map the test fills, and reported errors are
// kept in order. An unknown name yields nullptr, which makes the operand invalid without an error
// of its own.
class Host : public ExpressionHost {
public:
    const Symbol* find_symbol(const std::string& name) override {
        auto it = symbols.find(name);
        return it == symbols.end() ? nullptr : &it->second;
    }
    void report(int n) override { errors.push_back(n); }
    std::map<std::string, Symbol> symbols;
    std::vector<int> errors;
};

// The value is compared only when the case is valid and has no error, so the 0 beside 'ABCDE'+1 is
// never checked.
struct Case {
    const char* text;
    std::int32_t value;
    bool invalid;
    int error;  // 0: none
};

// Plain digits are base 16, so "19" is 25. Right shift fills with zeros: -1>!28 is 0xFFFFFFFF
// shifted by 28, which leaves 15. The signs $ and % depend on what follows: $ alone is the
// location, $12 is a number, and 7%3 is a remainder.
const Case kCases[] = {
    {"10", 16, false, 0},      {"10T", 10, false, 0},   {"!10", 10, false, 0},
    {"%101", 5, false, 0},     {"101Q", 5, false, 0},   {"@17", 15, false, 0},
    {"17O", 15, false, 0},     {"$1F", 31, false, 0},   {"1FH", 31, false, 0},
    {"1fh", 31, false, 0},     {"2+3*4", 14, false, 0}, {"(2+3)*4", 20, false, 0},
    {"1<4", 16, false, 0},     {"-1>!28", 15, false, 0}, {"7\\0", 0, false, 0},
    {"'AB'", 0x4142, false, 0}, {"$+2", 0x1002, false, 0}, {"$12", 18, false, 0},
    {"*", 0x1000, false, 0},   {"~0", -1, false, 0},    {"7%3", 1, false, 0},
    {"6&3|8^1", 11, false, 0}, {"[1+{2}]*2", 6, false, 0}, {"( 1 + 2 )", 3, false, 0},
    {"START+1", 0x8001, false, 0}, {"UNKNOWN", 0, true, 0}, {"19", 25, false, 0},
    {"1G", 0, true, 52},       {"$", 0x1000, false, 0}, {"%2", 0, true, 0},
    {"FFFFFFFFF", 0, true, 0}, {"(1+2]", 0, true, 85},  {"[1+2)", 0, true, 92},
    {"{1", 0, true, 91},       {"1)", 0, true, 85},     {"1+", 0, true, 52},
    {"'ABCDE'+1", 0, false, 93}, {"!", 0, true, 83},    {"'AB", 0, true, 52},
};

TEST(Expression, Table) {
    for (const Case& c : kCases) {
        Host h;
        h.symbols["START"] = Symbol{0x8000, kSymbolDefined, {}};
        ExprContext ctx;
        ctx.location = 0x1000;
        // Pass 2, because some errors, such as division by zero, are not reported in pass 1.
        ctx.pass = 2;
        ExprSlot slot;
        const std::string text = c.text;
        evaluate_operand(text, 0, text.size(), ctx, h, slot);
        EXPECT_EQ(slot.invalid, c.invalid) << c.text;
        if (!c.invalid && c.error == 0) {
            EXPECT_EQ(slot.value, c.value) << c.text;
        }
        if (c.error) {
            ASSERT_FALSE(h.errors.empty()) << c.text;
            EXPECT_EQ(h.errors.front(), c.error) << c.text;
        } else {
            EXPECT_TRUE(h.errors.empty()) << c.text << " error " << (h.errors.empty() ? 0 : h.errors[0]);
        }
    }
}

// Pass 1 only marks the slot invalid, so the error is reported once per run and not once per pass.
TEST(Expression, DivisionByZeroDependsOnPass) {
    for (int pass : {1, 2}) {
        Host h;
        ExprContext ctx;
        ctx.pass = pass;
        ExprSlot slot;
        evaluate_operand("7/0", 0, 3, ctx, h, slot);
        if (pass == 1) {
            EXPECT_TRUE(slot.invalid);
            EXPECT_TRUE(h.errors.empty());
        } else {
            ASSERT_EQ(h.errors.size(), 1u);
            EXPECT_EQ(h.errors[0], kErrDivideByZero);
        }
    }
}

// The result is the index where the operand ends: 3 is the comma in "1+2,X rest". A blank ends it
// too, but not inside brackets, as "( 1 + 2 )" in the table shows.
TEST(Expression, StopsAtOperandEnd) {
    Host h;
    ExprContext ctx;
    ExprSlot slot;
    const std::string text = "1+2,X rest";
    EXPECT_EQ(evaluate_operand(text, 0, text.size(), ctx, h, slot), 3u);
    EXPECT_EQ(slot.value, 3);
    const std::string blank = "5 comment";
    EXPECT_EQ(evaluate_operand(blank, 0, blank.size(), ctx, h, slot), 1u);
    // The slot still holds the 5 from before, so evaluation must reset it.
    evaluate_operand(",X", 0, 2, ctx, h, slot);
    EXPECT_TRUE(slot.empty);
    EXPECT_TRUE(slot.invalid);
}

TEST(Expression, StringsKeepTheirText) {
    Host h;
    ExprContext ctx;
    ExprSlot slot;
    // Inside quotes neither the semicolon nor the blank ends the operand.
    const std::string text = "'a;b c'";
    evaluate_operand(text, 0, text.size(), ctx, h, slot);
    EXPECT_TRUE(slot.is_string);
    EXPECT_EQ(slot.text, "a;b c");
    // An operator turns the string into a number: 'A' is 0x41, and negating it must also clear
    // is_string left over from the first call.
    const std::string neg = "-'A'";
    evaluate_operand(neg, 0, neg.size(), ctx, h, slot);
    EXPECT_FALSE(slot.is_string);
    EXPECT_EQ(slot.value, -0x41);
}

// A name is looked up first with the expansion number attached, then plain. Expansion 2 finds
// LOOP:0002 and gives 2; expansion 3 has no such entry and falls back to LOOP, giving 1. Lower
// case matches only while case_sensitive is off.
TEST(Expression, LocalNamesInsideAnExpansion) {
    Host h;
    h.symbols["LOOP"] = Symbol{1, kSymbolDefined, {}};
    h.symbols["LOOP:0002"] = Symbol{2, kSymbolDefined, {}};
    ExprContext ctx;
    ctx.expansion = 2;
    ExprSlot slot;
    evaluate_operand("loop", 0, 4, ctx, h, slot);
    EXPECT_EQ(slot.value, 2);
    ctx.expansion = 3;
    evaluate_operand("loop", 0, 4, ctx, h, slot);
    EXPECT_EQ(slot.value, 1);
    ctx.expansion = -1;
    ctx.case_sensitive = true;
    evaluate_operand("loop", 0, 4, ctx, h, slot);
    EXPECT_TRUE(slot.invalid);
}

}  // namespace
}  // namespace varnok::asm08
