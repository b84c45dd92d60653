// The HCS08 target keyword table the command rows give: its size, order and lookups.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "session/command/command_tables.h"
#include "session/hcs08/command_table.h"

namespace varnok::hcs08 {
namespace {

TEST(Hcs08CommandTable, HeaderRowsAndEnds) {
    const CommandTables tables{target_command_table()};
    EXPECT_EQ(target_command_table().keywords.text.substr(0, 11), "^ 141^  20^");
    EXPECT_EQ(tables.main.row_count(), 141);
    EXPECT_EQ(tables.main.keyword(1), "G               ");
    EXPECT_EQ(tables.main.code(1), 0);
    EXPECT_EQ(tables.main.keyword(141), "DISABLEHV       ");
    EXPECT_EQ(tables.main.code(141), 560);
    EXPECT_EQ(tables.main.code(142), 16384);
}

TEST(Hcs08CommandTable, Lookups) {
    const CommandTables tables{target_command_table()};
    struct Case { const char* keyword; int code; };
    const Case cases[] = {
        {"LOAD", 42}, {"HLOAD", 4},
        {"R", 200}, {"VER", 319}, {"VERSION", 319}, {"COM1", 301}, {"/FORCEBYPASS", 514},
        {"X", 64}, {"XREG", 64}, {"I", 66}, {"_CONTROL", 315}, {"LPT4", 424}, {"/B", 425},
    };
    for (const auto& c : cases) EXPECT_EQ(tables.lookup(c.keyword), c.code) << c.keyword;
    // Keywords with no command behind them are not listed at all.
    for (const char* gone : {"LOADBIN", "LOAD_BIN", "LOADV_BIN"}) EXPECT_EQ(tables.lookup(gone), no_command) << gone;
    // The command-line reader keeps the first matching row instead.
    EXPECT_EQ(tables.main.find_first("LOAD"), 4);
    EXPECT_EQ(tables.main.find_last("LOAD"), 42);
}

TEST(Hcs08CommandTable, EachNumberHasOneRoutineRow) {
    std::set<int> with_routine;
    for (const TargetCommandRow& row : target_command_table().rows) {
        if (row.handler.group == CommandGroupId::none) continue;
        // A second row of the same number would never be reached.
        EXPECT_TRUE(with_routine.insert(row.number).second) << row.keywords;
        if (row.handler.group != CommandGroupId::accepted) {
            EXPECT_NE(row.handler.routine, nullptr) << row.keywords;
        }
    }
    // Switch-only and reserved rows answer "No such command.".
    for (int n : {6, 14, 136, 192, 209, 301, 311, 320, 324, 423, 510, 516, 530, 550, 551, 560})
        EXPECT_EQ(target_command_table().find(n), nullptr) << n;
}

}  // namespace
}  // namespace varnok::hcs08
