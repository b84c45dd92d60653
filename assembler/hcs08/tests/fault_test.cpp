// What the run does when the machine lets it down: outputs that cannot be created or
// written, memory that runs out, files that cannot be read. Each ends with its own error,
// and no output that looks good is left behind.
#include <functional>
#include <new>

#include "assembler/hcs08/messages.h"
#include "test_support.h"

namespace varnok::asm08::test {
namespace {

using assembler::testing::FileSizeLimit;

std::string labels(int count) {
    std::string src = " ORG $8000\n";
    for (int i = 0; i < count; ++i) src += "L" + std::to_string(i) + " NOP\n";
    return src;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

struct WriteCase {
    const char* what;
    std::string source;
    std::vector<std::string> options;
    rlim_t limit;
    int error;
    const char* error_line;  // what the error file says
};

TEST(Faults, WriteFailuresEndTheRunAndLeaveNoOutput) {
    const WriteCase cases[] = {
        // More S-record text than is kept in memory: written during pass 2.
        {"object file during pass 2", " ORG $8000\n FILL.B $AA,!30000\n", {"S"}, 8192, kErrObjectWrite,
         "T.ASM(2): error 25 - Writing object file - check disk space."},
        // The rest of the records and the end record, when the file is closed.
        {"object file at its end", " ORG $8000\n FILL.B $AA,!640\n", {"S"}, 1024, kErrDiskWrite,
         "T.ASM(2): error 51 - Problem writing disk - check disk space."},
        {"MAP file", labels(300), {"D"}, 2048, kErrMapWrite, "error 24 - Writing .MAP file - check disk space."},
        {"listing", labels(300), {"L"}, 2048, kListingWriteExit, "Insufficient disk space to write .LST file."},
    };
    for (const WriteCase& c : cases) {
        ScratchDir d;
        d.write("T.ASM", c.source);
        // A good run first: its outputs must not survive a failed one.
        ASSERT_EQ(d.run(with({"T.ASM"}, c.options)).outcome, RunResult::Outcome::success) << c.what;
        RecordingView v;
        RunResult r;
        {
            FileSizeLimit limit(c.limit);
            r = d.run(with({"T.ASM", "^"}, c.options), &v);
        }
        EXPECT_EQ(r.exit_code, c.error) << c.what;
        EXPECT_EQ(v.status, "Error in Assembly") << c.what;
        EXPECT_TRUE(v.ok_button) << c.what;
        EXPECT_NE(d.read("T.err").find(c.error_line), std::string::npos) << c.what << "\n" << d.read("T.err");
        EXPECT_EQ(d.read("T.err").find("Successful"), std::string::npos) << c.what;
        // No final file and no temporary one beside it.
        EXPECT_EQ(d.entries(), (std::vector<std::string>{"T.ASM", "T.err"})) << c.what;
    }
}

struct BlockedCase {
    const char* option;
    const char* blocked;  // an output name taken by a folder
};

TEST(Faults, OutputThatCannotBeCreatedGivesError51BeforeAssembling) {
    const BlockedCase cases[] = {{"S", "T.s19"}, {"D", "T.map"}, {"L", "T.lst"}};
    for (const BlockedCase& c : cases) {
        ScratchDir d;
        d.write("T.ASM", " ORG $8000\n NOP\n");
        std::filesystem::create_directory(d.path() / c.blocked);
        RecordingView v;
        const RunResult r = d.run({"T.ASM", c.option, "^"}, &v);
        EXPECT_EQ(r.exit_code, kErrDiskWrite) << c.blocked;
        // The message, then which file and why.
        const std::string reason = std::string("Cannot create ") + c.blocked + ": Is a directory";
        EXPECT_NE(d.read("T.err").find("error 51 - Problem writing disk - check disk space.\n" + reason + "\n"),
                  std::string::npos)
            << c.blocked << "\n" << d.read("T.err");
        EXPECT_NE(v.detail.find(reason), std::string::npos) << c.blocked << "\n" << v.detail;
        EXPECT_TRUE(std::filesystem::is_directory(d.path() / c.blocked)) << c.blocked;
        EXPECT_EQ(d.entries().size(), 3u) << c.blocked;  // source, error file, the folder
    }
}

struct MemoryCase {
    Store store;
    int refused_request;  // 1: the store's first growth fails
    const char* source;
    int error;
    const char* located;  // the error file's located line
};

TEST(Faults, RunningOutOfMemoryGivesTheStoresError) {
    const MemoryCase cases[] = {
        {Store::temporaries, 1, " NOP\n", kErrTemporarySpace,
         "T.ASM(0): error 23 - Insufficient space for temporary variables."},
        {Store::temporaries, 2, " NOP\n ORG $8000\n", kErrTemporarySpace, "T.ASM(2): error 23"},
        {Store::temporaries, 2, " NOP\n SEGMENT CODE,$E000\n", kErrTemporarySpace, "T.ASM(2): error 23"},
        {Store::temporaries, 2, " NOP\n LDA $10\n", kErrTemporarySpace, "T.ASM(2): error 23"},
        {Store::condition_stack, 1, " SET A\n IF A\n NOP\n ENDIF\n", kErrOutOfMemory,
         "T.ASM(2): error 27 - Out of system memory."},
        {Store::labels, 1, " NOP\nSTART NOP\n", kErrLabelMemory,
         "T.ASM(2): error 43 - Out of system memory to store labels."},
        {Store::labels, 1, " NOP\n DEFINE A\n", kErrLabelMemory, "T.ASM(2): error 43"},
        {Store::macro_definitions, 1, " MACRO M\n NOP\n MACROEND\n", kErrMacroSpace,
         "T.ASM(2): error 54 - Out of space to store macro definitions."},
        {Store::macro_nesting, 1, " MACRO M\n NOP\n MACROEND\n M\n", kErrMacroNesting,
         "T.ASM(4): error 81 - Out of space for nested macros."},
    };
    for (const MemoryCase& c : cases) {
        ScratchDir d;
        d.write("T.ASM", c.source);
        int requests = 0;
        const auto refuse = [&](Store s) { return s == c.store && ++requests == c.refused_request; };
        const RunResult r = d.run({"T.ASM", "S", "E", "^"}, nullptr, refuse);
        EXPECT_EQ(r.exit_code, c.error) << c.source;  // fatal even under E
        EXPECT_NE(d.read("T.err").find(c.located), std::string::npos) << c.source << "\n" << d.read("T.err");
        EXPECT_FALSE(d.exists("T.s19")) << c.source;
    }
}

TEST(Faults, CrossReferenceOutOfMemoryGivesError43InPassTwo) {
    ScratchDir d;
    d.write("T.ASM", "L1 NOP\n BRA L1\n");
    int label_requests = 0;
    // Pass 1 enters the label; pass 2 records the references.
    const auto refuse = [&](Store s) { return s == Store::labels && ++label_requests == 2; };
    const RunResult r = d.run({"T.ASM", "X", "L", "^"}, nullptr, refuse);
    EXPECT_EQ(r.exit_code, kErrLabelMemory);
    EXPECT_NE(d.read("T.err").find("error 43 - Out of system memory to store labels."), std::string::npos);
}

TEST(Faults, MemoryRunningOutAnywhereElseGivesError27) {
    ScratchDir d;
    d.write("T.ASM", " NOP\n NOP\n");
    RecordingView v;
    RunHooks hooks;
    hooks.on_line = [](const EncodedLine&) { throw std::bad_alloc(); };
    const std::vector<std::string> args = {"T.ASM", "S", "^"};
    const RunResult r = run_assembly(args, v, hooks);
    EXPECT_EQ(r.exit_code, kErrOutOfMemory);
    EXPECT_NE(d.read("T.err").find("T.ASM(1): error 27 - Out of system memory."), std::string::npos);
    EXPECT_FALSE(d.exists("T.s19"));
}

// A link to the process's own memory: it opens, and reading its start fails with EIO.
void unreadable(const ScratchDir& d, const std::string& name) {
    std::filesystem::remove(d.path() / name);
    std::filesystem::create_symlink("/proc/self/mem", d.path() / name);
}

struct IoCase {
    const char* what;
    std::function<void(const ScratchDir&)> arrange;
    const char* error_line;  // "": the error file cannot say it
};

TEST(Faults, UnreadableFilesEndWithIoError) {
    const IoCase cases[] = {
        {"main file", [](const ScratchDir& d) { unreadable(d, "T.ASM"); },
         "T.ASM(0): I/O Error - Problem accessing files."},
        {"include file",
         [](const ScratchDir& d) {
             d.write("T.ASM", " NOP\n INCLUDE INC.INC\n");
             unreadable(d, "INC.INC");
         },
         "T.ASM(2): I/O Error - Problem accessing files."},
        {"error file",
         [](const ScratchDir& d) {
             std::filesystem::remove(d.path() / "T.err");
             std::filesystem::create_directory(d.path() / "T.err");
         },
         ""},
    };
    for (const IoCase& c : cases) {
        ScratchDir d;
        d.write("T.ASM", " ORG $8000\n NOP\n");
        ASSERT_EQ(d.run({"T.ASM", "S"}).outcome, RunResult::Outcome::success);
        ASSERT_TRUE(d.exists("T.s19"));
        c.arrange(d);
        RecordingView v;
        const RunResult r = d.run({"T.ASM", "S", "Q", "^"}, &v);
        EXPECT_EQ(r.outcome, RunResult::Outcome::io_error) << c.what;
        EXPECT_EQ(r.exit_code, kIoErrorExit) << c.what;
        EXPECT_EQ(v.status, "I/O Error") << c.what;
        EXPECT_EQ(v.detail, "Problem accessing files.") << c.what;
        EXPECT_TRUE(v.ok_button && v.shown) << c.what;  // shown under Q too
        EXPECT_FALSE(d.exists("T.s19")) << c.what;      // the earlier run's object is gone
        if (*c.error_line) {
            const auto lines = split_lines(d.read("T.err"));
            ASSERT_EQ(lines.size(), 1u) << c.what;
            EXPECT_NE(lines[0].find(c.error_line), std::string::npos) << c.what << "\n" << lines[0];
        }
        // Without "^" the exit code stays 0, as for every other error.
        EXPECT_EQ(d.run({"T.ASM", "S"}).exit_code, 0) << c.what;
    }
}

TEST(Faults, SourceErrorIsStillReportedWhenTheErrorFileCannotBeWritten) {
    ScratchDir d;
    d.write("T.ASM", " LDA #$123\n");
    std::filesystem::create_directory(d.path() / "T.err");
    RecordingView v;
    const RunResult r = d.run({"T.ASM", "^"}, &v);
    EXPECT_EQ(r.exit_code, kErrFirstNotByte);
    EXPECT_EQ(v.status, "Error in Assembly");
    EXPECT_NE(v.detail.find("T.ASM(1): error  8"), std::string::npos);
}

}  // namespace
}  // namespace varnok::asm08::test
