// Quorvelw's windows checked whole at the size they take: the progress window after a failed
// and after a successful run, and the description window.
#include <gtest/gtest.h>

#include "assembler/hcs08/assembler.h"
#include "assembler_window_rows.h"
#include "testing/temp_dir.h"
#include "testing/ui/test_application.h"

namespace varnok::asm08 {
namespace {

TEST(QuorvelwWindows, EveryWindowShowsWhole) {
    test::test_application("quorvelw_window_layout_test");
    test::TempDir dir;
    const std::vector<std::string> problems = assembler::assembler_window_problems(
        program_spec(), "quorvelw", dir.path(), " ORG $0100\n NOP\n BRA *\n",
        " ORG $0100\n NOP\n LDA #$12\n JMP UNDEFINED_LABEL_OF_THE_PROGRAM\n");
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
}

}  // namespace
}  // namespace varnok::asm08
