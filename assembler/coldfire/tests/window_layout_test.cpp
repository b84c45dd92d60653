// Quorvel32w's windows checked whole at the size they take: the progress window after a failed
// and after a successful run, and the description window.
#include <gtest/gtest.h>

#include "assembler/coldfire/assembler.h"
#include "assembler_window_rows.h"
#include "testing/temp_dir.h"
#include "testing/ui/test_application.h"

namespace varnok::asmcf {
namespace {

TEST(Quorvel32wWindows, EveryWindowShowsWhole) {
    test::test_application("quorvel32w_window_layout_test");
    test::TempDir dir;
    const std::vector<std::string> problems = assembler::assembler_window_problems(
        program_spec(), "quorvel32w", dir.path(), " ORG $20000000\n NOP\n BRA *\n",
        " ORG $20000000\n NOP\n MOVE.L #$12345678,D0\n JMP UNDEFINED_LABEL_OF_THE_PROGRAM\n");
    EXPECT_TRUE(problems.empty()) << test::layout::describe(problems);
}

}  // namespace
}  // namespace varnok::asmcf
