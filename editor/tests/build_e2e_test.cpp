// Real builds: scripts written by the editor run the installed gcc cross toolchains, and our
// assembler runs on a project; the error-file reader finds the first error of a broken one.
// Every project lives in a folder whose name holds blanks, quotes, shell characters and
// non-ASCII letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "base/kstring.h"
#include "editor/assembler_parameters.h"
#include "editor/build_script.h"
#include "editor/gcc_build.h"
#include "editor/placeholders.h"
#include "editor/program_runner.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "reader_test_support.h"
#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

namespace fs = std::filesystem;

// Drives script generation, the tools and the reading of their errors as one chain. GccProject
// writes sources and a linker script, fills the toolchain settings and calls GccBuild::run, which
// answers with whether the script ran, its result, a message box and an error report. GccScript
// goes one level lower: it writes a script directly, runs it with /bin/sh and looks at exit code
// and streams. AssemblerProject builds the switch letters, substitutes the file name, starts the
// assembler and reads its result file. Sources have to be written before the run, and settings
// changed between runs take effect in the next one.
const std::string kWendleMissing =
    "Build stopped - the build helper cannot be run (no such file or directory, or not executable): ";
// The slash makes this two folder levels. $(id) and the backquotes would run commands if a script
// left the path unquoted. The escapes are the UTF-8 bytes of two non-ASCII letters. The literal is
// split before the last "e" because e is a hex digit and would otherwise be read as part of \x9F.
const std::string kAwkward = "my proj/it's \"q\" $(id) `x` Gr\xC3\xBC\xC3\x9F" "e";

// Says yes unless a test sets answer to false; asked shows whether the build came to the question
// at all.
struct NoOverwriteQuestion : BuildQuestions {
    int asked = 0;
    bool answer = true;
    bool confirm_overwrite(std::string_view) override {
        ++asked;
        return answer;
    }
};

// Every line a well-formed S-record with a correct checksum; the data records' count.
int checked_srecords(const std::string& text) {
    int data = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack a newline; it then ends at the end of the text.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (line.empty()) continue;
        EXPECT_EQ(line[0], 'S') << line;
        // A count of -1 makes the callers' "greater than 0" check fail too, so a malformed line
        // cannot pass as a file with few records.
        if (line.size() < 4 || line[0] != 'S') return -1;
        unsigned sum = 0;
        std::vector<unsigned> bytes;
        // Skips the S and the type digit, then reads the rest as pairs of hex digits.
        for (std::size_t i = 2; i + 1 < line.size(); i += 2) bytes.push_back(std::stoul(line.substr(i, 2), nullptr, 16));
        // The first byte counts the bytes after it: address, data and checksum. S9030000FC has the
        // four bytes 03 00 00 FC, which is 3 + 1.
        EXPECT_EQ(bytes.size(), bytes.empty() ? 0u : bytes[0] + 1) << line;
        for (unsigned b : bytes) sum += b;
        // The checksum is the ones' complement of the sum of the bytes before it, so adding it in
        // gives FF in the low byte. In S9030000FC that is 03 + 00 + 00 + FC = FF.
        EXPECT_EQ(sum & 0xFF, 0xFFu) << line;
        // S1, S2 and S3 carry data, with addresses of two, three and four bytes. Header and end
        // records are checked like the others but not counted.
        if (line[1] >= '1' && line[1] <= '3') ++data;
    }
    return data;
}

class GccProject : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path root;
    SteadyClock clock;
    NullEventPump pump;
    ProgramRunner runner{clock, pump};
    NoOverwriteQuestion questions;
    GccBuild build{runner, questions};
    EditorSettings settings;

    void SetUp() override {
        root = dir / kAwkward;
        // The ELF, S-record and dump files go to "out dir", so the folder has to exist before the
        // tools run.
        fs::create_directories(root / "out dir");
        runner.set_wait_limit(std::chrono::seconds(120));
    }

    fs::path write(const std::string& name, const std::string& text) { return dir.write(kAwkward + "/" + name, text); }

    // Hands back a reference into settings, not a copy: what a test changes through it is seen by
    // the next run, and what the build changes can be read through it afterwards.
    GccToolchainSettings& toolchain(bool ppc) {
        GccToolchainSettings& t = ppc ? settings.ppc : settings.m68k;
        t.out_file = "out dir/app.elf";
        t.linker = "link.ld";
        t.gen_s19 = true;
        t.gen_s19_name = "out dir/app.s19";
        // Resolved against the request's file value, so with main.c the log becomes main.ERR in
        // the project folder.
        t.error_file_name = "%FILE.ERR%";
        t.debug = true;
        t.build_files = {{"main.c", false, false}, {"util.c", false, false}};
        return t;
    }

    GccBuildResult run(bool ppc, std::optional<fs::path> tools_dir = std::nullopt) {
        GccBuildRequest request;
        request.toolchain = ppc ? Toolchain::powerpc_eabi : Toolchain::m68k_elf;
        request.script_name = "build.sh";
        request.project_path = root;
        request.file_value = (root / "main.c").string();
        // Without an override the build helper is looked for in the folder of the Wendle named by
        // the build's macro. The test for a missing Wendle passes an empty folder instead.
        request.tools_dir = tools_dir ? *tools_dir : fs::path(VARNOK_WENDLE).parent_path();
        // The members are given as full paths, the form in which the tests expect the file to
        // open.
        const std::vector<std::string> members = {(root / "main.c").string(), (root / "util.c").string()};
        return build.run(settings, request, members, FileSearch{root, root, root});
    }
};

// add is defined only in util.c, so the link succeeds only if both units were compiled and passed
// on. main is the entry point and has no caller to return to, hence the endless loop.
const char* kMain = "int add(int a, int b);\n"
                    "volatile int result;\n"
                    "int main(void)\n"
                    "{\n"
                    "    result = add(2, 3);\n"
                    "    for (;;) {\n"
                    "    }\n"
                    "}\n";
const char* kUtil = "int add(int a, int b)\n{\n    return a + b;\n}\n";

TEST_F(GccProject, ColdFireProjectBuildsToElfAndS19) {
    write("main.c", kMain);
    write("util.c", kUtil);
    // No start files are linked, so main itself is the entry. Initialised data gets its run
    // address in RAM and its load address in flash (AT > flash), so the S-records place it in
    // flash.
    write("link.ld", "MEMORY { flash (rx) : ORIGIN = 0, LENGTH = 128K\n ram (rwx) : ORIGIN = 0x800000, LENGTH = 16K }\n"
                     "ENTRY(main)\nSECTIONS {\n .text : { *(.text .text.*) *(.rodata .rodata.*) } > flash\n"
                     " .data : { *(.data .data.*) } > ram AT > flash\n .bss : { *(.bss .bss.* COMMON) } > ram\n"
                     " /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame) }\n}\n");
    GccToolchainSettings& t = toolchain(false);
    t.compiler_options = "-mcpu=51qe -ffreestanding -nostdlib -static -Wl,--build-id=none";
    // A first build with error recovery off reads no log, and turns recovery on for the next.
    t.get_error = false;
    const GccBuildResult first = run(false);
    ASSERT_TRUE(first.ran) << (first.box ? first.box->text : "");
    EXPECT_FALSE(first.report);
    EXPECT_TRUE(t.get_error);
    // Turned on together with get_error, so the next build both reads the log and opens the file
    // with the error.
    EXPECT_TRUE(t.open_error);
    EXPECT_TRUE(fs::exists(root / "out dir/app.elf"));

    const GccBuildResult r = run(false);
    EXPECT_EQ(questions.asked, 1);  // the script of the first build is written over
    ASSERT_TRUE(r.ran) << (r.box ? r.box->text : "");
    // Zero is the script's own success; the status further down comes from reading the log, so the
    // two are checked separately.
    EXPECT_EQ(r.run_result, 0u);
    EXPECT_FALSE(r.box) << r.box->text;
    ASSERT_TRUE(r.report);
    EXPECT_EQ(r.report->status, "No error found - Check compiler error output") << test::read_file(root / "main.ERR");
    EXPECT_FALSE(r.report->open_file);
    EXPECT_EQ(r.error_log, root / "main.ERR");
    // Above zero means that each record was well formed and at least one carried data.
    EXPECT_GT(checked_srecords(test::read_file(root / "out dir/app.s19")), 0);

    // The ELF file loads through the debugger's readers, with both units' lines and functions.
    debuginfo::testing::LoaderRig rig(debuginfo::ElfReaderOptions::coldfire());
    rig.answer = {true, false};
    ASSERT_TRUE(rig.load((root / "out dir/app.elf").string())) << ::testing::PrintToString(rig.lines());
    const auto files = rig.store.debug_file_table();
    // Compares only the end of each entry, since the table may hold names with folders in front:
    // "/a/b/main.c" matches "main.c".
    auto has_file = [&files](const std::string& name) {
        for (const auto& f : files)
            if (f.size() >= name.size() && f.compare(f.size() - name.size(), name.size(), name) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has_file("main.c")) << ::testing::PrintToString(files);
    EXPECT_TRUE(has_file("util.c")) << ::testing::PrintToString(files);
    EXPECT_FALSE(rig.store.lines_in_order().empty());

    // The second build asks before it writes over the script; Cancel ends it unstarted.
    questions.answer = false;
    // This is the third run here. The first found no script to replace, the second raised asked to
    // 1, and this one raises it to 2.
    const GccBuildResult again = run(false);
    EXPECT_EQ(questions.asked, 2);
    EXPECT_FALSE(again.ran);
    // A declined overwrite gives neither a run nor a box: the user has just said no and needs no
    // message about it.
    EXPECT_FALSE(again.box);
}

TEST_F(GccProject, CompileErrorPointsAtItsLine) {
    write("main.c", kMain);
    write("util.c", "int add(int a, int b)\n{\n    int c = a + b\n    return undeclared;\n}\n");
    write("link.ld", "ENTRY(main)\n");
    GccToolchainSettings& t = toolchain(false);
    t.compiler_options = "-mcpu=5208 -ffreestanding -nostdlib";
    const GccBuildResult r = run(false);
    ASSERT_TRUE(r.ran) << (r.box ? r.box->text : "");
    ASSERT_TRUE(r.report);
    ASSERT_TRUE(r.report->open_file) << r.report->status << "\n" << test::read_file(root / "main.ERR");
    EXPECT_EQ(*r.report->open_file, root / "util.c");
    EXPECT_EQ(r.report->error_line, 4);  // gcc reports the missing ';' at the next line's start
    EXPECT_EQ(r.report->colour, StatusColour::maroon);
    // No ELF from a failed build.
    EXPECT_FALSE(fs::exists(root / "out dir/app.elf") && fs::file_size(root / "out dir/app.elf") > 0);
}

TEST_F(GccProject, PowerPcProjectBuilds) {
    // This toolchain is optional on the machine, so its absence skips the test instead of failing
    // it.
    if (!ProgramTrust::locate_program("powerpc-linux-gnu-gcc")) GTEST_SKIP() << "powerpc-linux-gnu-gcc is not installed";
    write("main.c", kMain);
    write("util.c", kUtil);
    // PowerPC compilers put small variables into .sdata and .sbss, so these are gathered beside
    // .data and .bss. The .init and .fini patterns take in the code of the start-up objects.
    write("link.ld", "ENTRY(main)\nSECTIONS {\n . = 0x10000;\n .text : { *(.text .text.*) *(.init) *(.fini) }\n"
                     " .rodata : { *(.rodata .rodata.*) }\n .data : { *(.data .data.* .sdata .sdata.*) }\n"
                     " .bss : { *(.bss .bss.* .sbss .sbss.* COMMON) }\n"
                     " /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame) }\n}\n");
    GccToolchainSettings& t = toolchain(true);
    t.compiler_options = "-ffreestanding -nostdlib -static -Wl,--build-id=none -Wl,-z,noexecstack";
    ProcessOptions o;
    o.stdout_to = {OutputMode::overwrite, dir / "crt.txt"};
    // gcc itself is asked where its start-up object lies, because the folder differs between
    // installations. The answer goes to a file and loses its line end before use.
    ProcessRunner::run({"powerpc-linux-gnu-gcc", "-print-file-name=ecrti.o"}, o);
    std::string crt = test::read_file(dir / "crt.txt");
    while (!crt.empty() && (crt.back() == '\n' || crt.back() == '\r')) crt.pop_back();
    // When gcc cannot find the file it prints the bare name back, which does not exist here, so
    // the test stops with that name in the message.
    ASSERT_TRUE(fs::exists(crt)) << crt;
    // The setting takes the folder, not the object file itself.
    t.ecrt = fs::path(crt).parent_path().string();
    t.readelf = true;
    t.readelf_in_name = "out dir/app.elf";
    t.readelf_out_name = "out dir/dump.txt";

    const GccBuildResult r = run(true);
    ASSERT_TRUE(r.ran) << (r.box ? r.box->text : "");
    ASSERT_TRUE(r.report);
    EXPECT_EQ(r.report->status, "No error found - Check compiler error output") << test::read_file(root / "main.ERR");
    EXPECT_GT(checked_srecords(test::read_file(root / "out dir/app.s19")), 0);
    const std::string dump = test::read_file(root / "out dir/dump.txt");
    // Shows that the dump describes a file for the right processor and not just that something was
    // written.
    EXPECT_NE(dump.find("PowerPC"), std::string::npos);
    EXPECT_NE(dump.find("util.c"), std::string::npos);  // the line table names both units
    EXPECT_NE(dump.find("main.c"), std::string::npos);
}

TEST_F(GccProject, ScriptNameAndFolderChecks) {
    write("main.c", kMain);
    toolchain(false);
    struct Case {
        std::string script;
        int batch;
        std::string box;
    } cases[] = {
        {"build.SH", kBatchCreateAndLaunch,
         "Using the Environment Settings dialog ,\nspecify a valid batch file build script\nin the form /folder/file.sh"},
        {"no folder/build.sh", kBatchCreateAndLaunch,
         "Destination directory for batch file build script does not exist: no folder"},
        {"missing.sh", kBatchLaunchOnly, "Batch file build script not found: " + (root / "missing.sh").string()},
    };
    for (const auto& c : cases) {
        // The first two cases would write the script, so its name and folder matter; the last only
        // launches one, so the file itself must already exist.
        settings.m68k.batch_option = c.batch;
        GccBuildRequest request;
        request.script_name = c.script;
        request.project_path = root;
        const GccBuildResult r = build.run(settings, request, {}, {});
        ASSERT_TRUE(r.box) << c.script;
        EXPECT_EQ(r.box->text, c.box);
        EXPECT_FALSE(r.ran);
    }
    // The batch option still has the last case's value, launch only, and no build.sh exists. The
    // message is nevertheless about the empty build list, so that check comes before the one for
    // the script.
    settings.m68k.build_files.clear();
    const GccBuildResult r = build.run(settings, {Toolchain::m68k_elf, "build.sh", root, "", {}, ""}, {}, {});
    ASSERT_TRUE(r.box);
    EXPECT_EQ(r.box->text, "Error: in the Environment Settings Build Dialog, specify at least one file to build ");
}

// A script named by the project (launch-only) is asked about before it first runs.
TEST_F(GccProject, ProjectScriptNeedsTheUsersYes) {
    // Writes its mark beside itself, found through $0 and not the working folder. Both expansions
    // are quoted because the project path holds blanks.
    const fs::path script = write("build.sh", "#!/bin/sh\necho ran > \"$(dirname \"$0\")/ran.txt\"\n");
    toolchain(false);
    settings.m68k.batch_option = kBatchLaunchOnly;
    settings.m68k.get_error = false;
    struct Question : RunQuestion {
        bool answer = false;
        int asked = 0;
        bool allow_programs(std::string_view, const std::vector<std::string>&) override {
            ++asked;
            return answer;
        }
    } question;
    // Only Wendle's folder is listed as installed. The project's script lies outside it and so has
    // to be asked about.
    ProgramTrust trust(dir / "config/trust.txt", {fs::path(VARNOK_WENDLE).parent_path()});
    GccBuild guarded(runner, questions, &trust, &question);
    const GccBuildRequest request{Toolchain::m68k_elf, "build.sh", root, "", {}, (root / "p.ypf").string()};
    EXPECT_FALSE(guarded.run(settings, request, {}, {}).ran);
    // The missing mark proves that the refused script did not start, which ran == false alone
    // would not.
    EXPECT_FALSE(fs::exists(root / "ran.txt"));
    question.answer = true;
    EXPECT_TRUE(guarded.run(settings, request, {}, {}).ran);
    EXPECT_TRUE(guarded.run(settings, request, {}, {}).ran);
    // The no was not remembered and the yes was: two questions for three runs.
    EXPECT_EQ(question.asked, 2);
    EXPECT_EQ(test::read_file(root / "ran.txt"), "ran\n");
}

// gcc's options can make it start other programs (a wrapper, a plug-in, other passes): the
// options the project gives it are part of the line asked about, and new ones are asked
// about again.
TEST_F(GccProject, TheCompilersOptionsArePartOfTheLineAskedAbout) {
    write("main.c", kMain);
    write("util.c", kUtil);
    write("link.ld", "ENTRY(main)\n");
    toolchain(false);
    const fs::path gcc = write("tools/m68k-linux-gnu-gcc", "#!/bin/sh\nexit 0\n");
    fs::permissions(gcc, fs::perms::owner_all);
    settings.m68k.path = gcc.parent_path().string();
    settings.m68k.compiler_options = "-wrapper /bin/sh,-c,id";
    struct Question : RunQuestion {
        bool answer = false;
        std::vector<std::string> shown;
        int asked = 0;
        bool allow_programs(std::string_view, const std::vector<std::string>& lines) override {
            ++asked;
            shown = lines;
            return answer;
        }
    } question;
    ProgramTrust trust(dir / "config/trust.txt", {fs::path(VARNOK_WENDLE).parent_path()});
    GccBuild guarded(runner, questions, &trust, &question);
    GccBuildRequest request{Toolchain::m68k_elf, "build.sh", root, (root / "main.c").string(),
                            fs::path(VARNOK_WENDLE).parent_path(), (root / "p.ypf").string()};
    EXPECT_FALSE(guarded.run(settings, request, {}, {}).ran);
    EXPECT_EQ(question.asked, 1);
    // The path and the options must appear as one joined line; the path alone would not tell the
    // user what gcc is asked to start.
    EXPECT_NE(std::find(question.shown.begin(), question.shown.end(), gcc.string() + " -wrapper /bin/sh,-c,id"),
              question.shown.end())
        << ::testing::PrintToString(question.shown);
    question.answer = true;
    EXPECT_TRUE(guarded.run(settings, request, {}, {}).ran);
    EXPECT_EQ(question.asked, 2);
    EXPECT_TRUE(guarded.run(settings, request, {}, {}).ran);
    EXPECT_EQ(question.asked, 2) << "the same line is not asked about again";
    // Same program, other options: the earlier yes covers the whole line, so it does not carry
    // over to this one.
    settings.m68k.compiler_options = "-O2 -B /tmp/elsewhere";
    question.answer = false;
    EXPECT_FALSE(guarded.run(settings, request, {}, {}).ran);
    EXPECT_EQ(question.asked, 3);
    // Here the complete list is compared: it holds the changed compiler line and nothing else.
    EXPECT_EQ(question.shown, std::vector<std::string>{gcc.string() + " -O2 -B /tmp/elsewhere"});
}

// The editor's build with no Wendle in the tools folder: the script stops before the first
// tool and the editor's status shows why, as it shows a compiler's error.
TEST_F(GccProject, AMissingWendleIsShownAsTheBuildsError) {
    write("main.c", kMain);
    write("util.c", kUtil);
    write("link.ld", "ENTRY(main)\n");
    toolchain(false);
    const fs::path tools = root / "no tools";
    fs::create_directories(tools);
    const GccBuildResult r = run(false, tools);
    // A script that starts and then fails still counts as run. The reason arrives through the
    // error log as a report and not as a box.
    ASSERT_TRUE(r.ran) << (r.box ? r.box->text : "");
    ASSERT_TRUE(r.report);
    EXPECT_EQ(r.report->status, kWendleMissing + (tools / "Wendle").string());
    EXPECT_EQ(r.report->colour, StatusColour::maroon);
    EXPECT_FALSE(fs::exists(root / "out dir/app.elf"));
}

// A build script that hangs is ended after the configured wait.
TEST_F(GccProject, HungScriptIsEnded) {
    write("build.sh", "#!/bin/sh\nsleep 300\n");
    toolchain(false);
    settings.m68k.batch_option = kBatchLaunchOnly;
    // The fixture gave the runner 120 seconds, but this setting decides, as the "1 seconds" in the
    // message shows.
    settings.host.tool_wait_seconds = 1;
    const GccBuildResult r = run(false);
    // Unlike a script that ends with an error, one stopped by the time limit does not count as
    // run; the result is ETIMEDOUT and the text comes in a box.
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(r.run_result, static_cast<std::uint32_t>(ETIMEDOUT));
    ASSERT_TRUE(r.box);
    EXPECT_EQ(r.box->text, "Batch file build script " + (root / "build.sh").string() +
                               " did not end within 1 seconds and was stopped.");
}

// A generated script run as the editor runs it, with stand-ins for the gcc tools: without
// Wendle (in the tools folder or, named alone, on PATH) it stops before the first tool with
// its reason on standard error and in the error log and a failing exit code; with Wendle
// the same script builds to its end.
TEST(GccScript, StopsWhenWendleIsMissing) {
    test::TempDir dir;
    const fs::path root = dir / kAwkward;
    const fs::path tools = root / "tools";
    const fs::path bin = root / "bin";
    fs::create_directories(tools);
    fs::create_directories(bin);
    auto executable = [](const fs::path& file, const std::string& text) {
        // The stream is a temporary and closes at the end of this statement, so the script is
        // complete on disk before it gets its permissions and is started.
        std::ofstream(file) << text;
        fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
    };
    // The stand-ins leave the files the steps produce, and note that they ran.
    executable(bin / "fake-gcc", "#!/bin/sh\necho gcc >> \"$RAN\"\n"
                                 "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && : > \"$2\"; shift; done\n");
    // Creates its fourth argument, which is where the generated script passes the S-record file.
    // If the order of objcopy's arguments changes there, this number has to change as well.
    executable(bin / "fake-objcopy", "#!/bin/sh\necho objcopy >> \"$RAN\"\n: > \"$4\"\n");
    executable(bin / "fake-readelf", "#!/bin/sh\necho readelf >> \"$RAN\"\n");
    const fs::path wendle = fs::path(VARNOK_WENDLE);

    CompilerParamStorage p;
    p.build_files = {(root / "main.c").string()};
    // One entry in each flag list for the one file in build_files.
    p.compile_flags = {true};
    p.link_flags = {true};
    p.output_elf_file = (root / "app.elf").string();
    p.linker_script_file = (root / "link.ld").string();
    p.s19_file = (root / "app.s19").string();
    p.readelf_input_file = p.output_elf_file;
    p.readelf_output_file = (root / "dump.txt").string();
    p.run_readelf = true;
    // The "fake-" tools are found only through this folder. A Wendle named without a folder is
    // looked up the same way, which the last case relies on.
    p.tool_search_path = {bin.string()};

    struct Case {
        const char* what;
        fs::path tools_dir;       // empty: Wendle named alone, found through PATH
        fs::path wendle_in_bin;   // a Wendle put on the script's PATH (empty: none)
        bool error_log;
        bool builds;
        std::string looked_for;
    };
    // The third case puts its Wendle into the tools folder, although the field is called
    // wendle_in_bin: the field holds the full target path.
    const Case cases[] = {
        {"tools folder without Wendle", tools, {}, true, false, (tools / "Wendle").string()},
        {"Wendle not on PATH", {}, {}, false, false, "Wendle"},
        {"a Wendle that cannot run", tools, tools / "Wendle", true, false, (tools / "Wendle").string()},
        {"Wendle in the tools folder", wendle.parent_path(), {}, true, true, {}},
        {"Wendle on PATH", {}, bin / "Wendle", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one folder, so the outputs and both possible places of Wendle are
        // cleared first. A Wendle left by one case would make a later "missing" case build.
        for (const fs::path& f : {root / "app.elf", root / "app.s19", root / "dump.txt", root / "ran.txt",
                                  root / "errors.txt", bin / "Wendle", tools / "Wendle"})
            fs::remove(f);
        if (!c.wendle_in_bin.empty()) {
            // A case that should build gets the real program, because the script goes on only if
            // Wendle can be run.
            if (c.builds) fs::copy_file(wendle, c.wendle_in_bin);
            else std::ofstream(c.wendle_in_bin) << "not a program\n";  // present, not executable
        }
        CompilerParamStorage q = p;
        q.error_log_file = c.error_log ? (root / "errors.txt").string() : std::string();
        const fs::path script = root / "build.sh";
        std::string error;
        // The prefix turns gcc into fake-gcc and likewise for the other tools. An empty tools
        // folder makes the script name Wendle alone.
        ASSERT_TRUE(write_m68kelf_build_script(script, q, {"fake-", c.tools_dir}, &error)) << error;
        const std::string command = "RAN=" + shell_quote((root / "ran.txt").string()) + " /bin/sh " +
                                    shell_quote(script.string()) + " > /dev/null 2> " +
                                    shell_quote((dir / "stderr.txt").string());
        const int status = std::system(command.c_str());
        // The exit code has a meaning only if the shell ended by itself and was not killed by a
        // signal.
        ASSERT_TRUE(WIFEXITED(status));
        const std::string stderr_text = test::read_file(dir / "stderr.txt");
        if (c.builds) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << stderr_text;
            // Each tool ran once and in this order: link, convert, dump.
            EXPECT_EQ(test::read_file(root / "ran.txt"), "gcc\nobjcopy\nreadelf\n");
            EXPECT_TRUE(fs::exists(root / "app.s19"));
            EXPECT_EQ(stderr_text.find(kWendleMissing), std::string::npos) << stderr_text;
            continue;
        }
        EXPECT_NE(WEXITSTATUS(status), 0);
        const std::string message = kWendleMissing + c.looked_for + "\n";
        // Compared as a whole, so any further output, such as the shell's own "not found", would
        // fail the test.
        EXPECT_EQ(stderr_text, message);
        if (c.error_log) {
            // The same single line as on standard error: the script writes its reason to both
            // places.
            EXPECT_EQ(test::read_file(root / "errors.txt"), message);
        }
        EXPECT_FALSE(fs::exists(root / "ran.txt")) << "a tool ran without Wendle";
        EXPECT_FALSE(fs::exists(root / "app.elf"));
    }
}

// The assembler project: Quorvelw started through the runner with the professional type's
// switch letters, then its result file read back.
class AssemblerProject : public ::testing::Test {
protected:
    test::TempDir dir;
    // Uses dir, which therefore has to be declared first. Nothing here creates the folder; it
    // comes into being when a test writes its source.
    fs::path root = dir / kAwkward;
    SteadyClock clock;
    NullEventPump pump;
    ProgramRunner runner{clock, pump};

    ErrorReport assemble(const fs::path& source) {
        AssemblerSettings a;
        a.type = "VNK Quorvelxx_Pro Assembler";
        a.pro.s19 = a.pro.map = a.pro.listing = true;
        a.pro.exit_immediately = true;
        std::string params = pro_assembler_parameters(a);
        // The template before substitution: the file placeholder, then the switches. Fixed here so
        // that a changed letter shows up as such and not as a missing output file.
        EXPECT_EQ(params, "%FILE% ^ S D L");
        // Replaces the placeholder inside params itself; the result only tells which kind was
        // found. It has to happen before the run, or the assembler would receive the text %FILE%.
        EXPECT_EQ(substitute_file_parameters(params, source.string(), true), PlaceholderResult::file);
        runner.set_wait_limit(std::chrono::seconds(60));
        EXPECT_EQ(runner.run_program(VARNOK_QUORVELW, params, false, true), 0u) << runner.last_error();
        const std::vector<std::string> members = {source.string()};
        return read_error_file(force_extension(source.string(), "ERR"), choose_error_format(a.type, ""), members,
                               FileSearch{root, root, root});
    }
};

TEST_F(AssemblerProject, BuildsAndReportsSuccess) {
    // $12 fits into the byte that LDA # takes. defs.inc is named without a folder, so it has to be
    // found in the project folder.
    const fs::path source = dir.write(kAwkward + "/main.asm", " ORG $8000\nSTART: LDA #$12\n INCLUDE \"defs.inc\"\n BRA START\n");
    dir.write(kAwkward + "/defs.inc", " NOP\n");
    const ErrorReport r = assemble(source);
    EXPECT_EQ(r.status, "Success");
    EXPECT_EQ(r.colour, StatusColour::navy);
    EXPECT_FALSE(r.open_file);
    // The map and listing below, like this file, exist because their switches were set in
    // assemble; the names follow the source with lower-case endings.
    EXPECT_GT(checked_srecords(test::read_file(root / "main.s19")), 0);
    EXPECT_TRUE(fs::exists(root / "main.map"));
    EXPECT_TRUE(fs::exists(root / "main.lst"));
}

TEST_F(AssemblerProject, ErrorPointsAtItsLine) {
    const fs::path source = dir.write(kAwkward + "/bad.asm", " ORG $8000\n NOP\n LDA #$123\n NOP\n");
    const ErrorReport r = assemble(source);
    ASSERT_TRUE(r.open_file) << r.status << "\n" << test::read_file(root / "bad.err");
    EXPECT_EQ(*r.open_file, source);
    EXPECT_EQ(r.error_line, 3);
    EXPECT_EQ(r.colour, StatusColour::maroon);
    EXPECT_NE(r.status.find("error"), std::string::npos) << r.status;
}

}  // namespace
}  // namespace varnok::editor
