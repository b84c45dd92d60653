/*
 * Drives the trace files through open, write and close, then compares the bytes on disk. Each line
 * carries an eight-digit hex stamp, four spaces, any nesting indent and a CR LF ending. Without a
 * timer the stamp stays zero, which lets most tests compare whole files literally. Files are read
 * back only after close or program_exit.
 */
#include "base/trace.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace varnok {
namespace {

using testing::read_file;
using testing::TempDir;

TEST(Trace, DebugintThenExitLeavesDone) {
    TempDir dir;
    TraceFiles traces;
    ASSERT_TRUE(traces.trace_open(dir.path() / "ieee695.dat"));
    traces.program_exit();
    EXPECT_EQ(read_file(dir.path() / "ieee695.dat"), "[00000000]    Done.\r\n");
    EXPECT_FALSE(traces.textout.is_open());
}

TEST(Trace, TextsJoinIntoLines) {
    TempDir dir;
    TraceFile t;
    ASSERT_TRUE(t.open(dir.path() / "t.dat"));
    t.text("PUT_OBJECT ");
    t.text("$1000");
    // An empty line() call ends the line that the text() calls began, so the stamp appears once
    // for all three pieces.
    t.line("");
    t.line("next");
    EXPECT_TRUE(t.close());
    EXPECT_EQ(read_file(dir.path() / "t.dat"), "[00000000]    PUT_OBJECT $1000\r\n[00000000]    next\r\n");
    EXPECT_TRUE(t.entries().empty());
}

TEST(Trace, RoutineNestingAndDepthError) {
    TempDir dir;
    TraceFiles traces;
    ASSERT_TRUE(traces.debug_open_file(dir.path() / "d.dat"));
    // Each open routine indents what follows by five more spaces: LOAD stands 4 spaces after the
    // stamp, READ 9 and x 14.
    traces.debug_enter_routine("LOAD");
    traces.debug_text("partial");
    traces.debug_enter_routine("READ");  // ends the started line first
    traces.debug_text_line("x");
    traces.debug_leave_routine();
    traces.debug_leave_routine();
    traces.debug_leave_routine();  // depth 0: error line, not negative
    EXPECT_EQ(traces.debugout.depth(), 0u);
    traces.program_exit();
    EXPECT_EQ(read_file(dir.path() / "d.dat"),
              "[00000000]    LOAD\r\n"
              "[00000000]         partial\r\n"
              "[00000000]         READ\r\n"
              "[00000000]              x\r\n"
              "[00000000]    DEBUGTEXT : error in keeping routine depth\r\n"
              "[00000000]    Done.\r\n");
}

TEST(Trace, DepthErrorPrefixPerBuild) {
    TempDir dir;
    TraceOptions o;
    o.depth_error_prefix = "DEBUGICD";
    TraceFile t(o);
    ASSERT_TRUE(t.open(dir.path() / "x.dat"));
    t.leave_routine();
    // Entries are looked at while the file is still open, since close() leaves the list empty.
    ASSERT_EQ(t.entries().size(), 1u);
    EXPECT_EQ(t.entries()[0], "[00000000]    DEBUGICD : error in keeping routine depth\r\n");
}

TEST(Trace, NothingWhileClosed) {
    TraceFiles traces;
    traces.trace_text("a");
    traces.trace_line("b");
    traces.debug_enter_routine("c");
    traces.debug_leave_routine();
    traces.stamp_text("d");
    EXPECT_TRUE(traces.textout.entries().empty());
    EXPECT_TRUE(traces.debugout.entries().empty());
    EXPECT_TRUE(traces.stamp.entries().empty());
    EXPECT_EQ(traces.debugout.depth(), 0u);
    traces.program_exit();  // no file, no failure
}

TEST(Trace, ReopenWritesTheFirstFile) {
    TempDir dir;
    TraceFile t;
    ASSERT_TRUE(t.open(dir.path() / "a.dat"));
    t.line("one");
    // Opening b.dat with a.dat still open must first write out what a.dat had gathered, or "one"
    // would be lost or land in the wrong file.
    ASSERT_TRUE(t.open(dir.path() / "b.dat"));
    t.line("two");
    t.close();
    EXPECT_EQ(read_file(dir.path() / "a.dat"), "[00000000]    one\r\n");
    EXPECT_EQ(read_file(dir.path() / "b.dat"), "[00000000]    two\r\n");
}

TEST(Trace, OpenFailure) {
    TempDir dir;
    TraceFile t;
    // The parent folder does not exist, and open() is expected to fail rather than create it.
    EXPECT_FALSE(t.open(dir.path() / "missing" / "x.dat"));
    EXPECT_FALSE(t.is_open());
    t.line("ignored");
    EXPECT_TRUE(t.entries().empty());
}

TEST(Trace, StampLoggerScramblesElapsedTimes) {
    TempDir dir;
    VirtualClock clock;
    HiresTimer timer(clock);
    // The clock and timer are declared first so that they outlive the traces that use them.
    TraceFiles traces(&timer);
    ASSERT_TRUE(traces.stamp_open(dir.path() / "s.dat"));
    clock.advance(std::chrono::microseconds(0x10));
    traces.stamp_text("first");
    // A stamp is the time since the previous one, not since the start: the second line shows 1234,
    // not 1244.
    clock.advance(std::chrono::microseconds(0x1234));
    traces.stamp_text("second");
    traces.program_exit();
    const std::string stored = read_file(dir.path() / "s.dat");
    const std::string plain =
        "[00000010]    first\r\n[00001234]    second\r\n[00000000]    Done.\r\n";
    EXPECT_NE(stored, plain);
    EXPECT_EQ(unscramble_trace_bytes(stored), plain);
}

TEST(Trace, ScramblerRoundTrip) {
    std::string all;
    // As 7 and 256 share no factor, any 256 steps in a row give every byte value once, so 600
    // bytes cover all values at more than one position.
    for (int i = 0; i < 600; ++i) all.push_back(static_cast<char>(i * 7));
    EXPECT_EQ(unscramble_trace_bytes(scramble_trace_bytes(all)), all);
    // Equal plain bytes do not give equal stored bytes.
    const std::string s = scramble_trace_bytes("aaaa");
    EXPECT_NE(s[1], s[2]);
}

} // namespace
} // namespace varnok
