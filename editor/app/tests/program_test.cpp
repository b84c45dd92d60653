// The real program, started offscreen: it opens a project with its member tree and the two
// editor windows the project's desktop names, leaves a screenshot, and tells the other
// programs of the set that it ends.
#include <gtest/gtest.h>

#include <QImage>

#include <sstream>
#include <thread>

#include "platform/app_messages.h"
#include "testing/offscreen_program.h"
#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

namespace fs = std::filesystem;

using Outcome = test::ProgramOutcome;

// Scrivel itself, started offscreen in the test's folder.
Outcome run(const test::TempDir& dir, std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> env) {
    argv.insert(argv.begin(), SCRIVEL_PROGRAM);
    return test::run_offscreen(dir, argv, std::move(env));
}

TEST(ScrivelProgram, OpensAProjectWithTwoWindowsAndLeavesAScreenshot) {
    test::TempDir dir;
    const fs::path proj = dir / "demo project";
    dir.write("demo project/main.asm",
              "; Blink a LED on port A\n"
              "        INCLUDE 'defs.inc'\n"
              "        ORG     $8000\n"
              "START:  LDHX    #$0100      ; stack\n"
              "        TXS\n"
              "        MOV     #$FF,PTADD  ; all outputs\n"
              "LOOP:   COM     PTAD\n"
              "        BRA     LOOP\n"
              "        ORG     $FFFE\n"
              "        DW      START\n");
    dir.write("demo project/defs.inc", "PTAD    EQU     $00\nPTADD   EQU     $01\n");
    dir.write("demo project/notes.txt", "Build with F4, debug with F6.\n");
    const std::string p = proj.string();
    const fs::path project = dir.write("demo project/demo.ypf",
                                       "[PROJECT]\nNAME=demo.ypf\nOPEN=1\nPROJECTPATH=" + p +
                                           "\n[PROJECTFILES]\nNUMFILES=3\nFILE0001=" + p + "/defs.inc\nFILE0002=" + p +
                                           "/main.asm\nFILE0003=" + p + "/notes.txt\n"
                                           "[FILEA]\nFILENAME=" + p + "/main.asm\nSTATE=0\nEDITORROW=7\nEDITORCOLUMN=9\n"
                                           "LEFT=10\nWIDTH=470\nTOP=10\nHEIGHT=300\n"
                                           "[FILEB]\nFILENAME=" + p + "/defs.inc\nSTATE=0\nLEFT=240\nWIDTH=400\nTOP=330\nHEIGHT=170\n"
                                           "[GENERALEXECUTABLE]\nASKEXITAPPLICATION=0\n");
    // A program of the set waiting for the editor's closing message.
    AppMessages listener(dir / "varnok");
    ASSERT_TRUE(listener.open()) << listener.last_error();
    listener.register_message("VARNOK - CLOSE DOWN APPLICATIONS!");

    // Made in the test's folder and read there; the build folder gets a whole copy.
    const std::string shot = (dir / "screenshot.png").string();
    const Outcome r = run(dir, {project.string()}, {{"VARNOK_SCRIVEL_QUIT_MS", "1500"}, {"VARNOK_SCREENSHOT", shot}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The settings file was missing: restored from its template (the message goes to the console).
    EXPECT_NE(r.err.find("Can't find Editor INI file. Restoring default settings."), std::string::npos) << r.err;
    // FILEA was the active window: it is opened last and is active again.
    EXPECT_NE(r.out.find("Scrivel: Scrivel - [demo.ypf], windows 2, " + p + "/main.asm, " + p + "/defs.inc"),
              std::string::npos)
        << r.out;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(shot), "PNG"));
    EXPECT_GT(image.width(), 600);
    EXPECT_GT(image.height(), 400);
    EXPECT_TRUE(test::publish_file(shot, SCRIVEL_SCREENSHOT));

    std::vector<std::string> received;
    listener.poll([&](const std::string& m) { received.push_back(m); });
    EXPECT_EQ(received, std::vector<std::string>{"VARNOK - CLOSE DOWN APPLICATIONS!"});
}

// A fresh configuration in the build folder: the settings name the programs of this build
// (through build/bin), F4 assembles with Quorvelw and F6 starts the debugger with the result.
TEST(ScrivelProgram, FindsTheToolsOfItsBuildOnAFreshConfiguration) {
    test::TempDir dir;
    const fs::path source = dir.write("work/blink.asm",
                                      "        ORG     $0100\nSTART:  LDA     #$5A\n        STA     $80\n"
                                      "LOOP:   BRA     LOOP\n");
    const fs::path log = dir / "debugger.log";
    dir.write("cfg/startup.brevik", "LOGFILE " + log.string() + "\nDUMP 0100 0103\nLOGFILE\nQUIT\n");
    const Outcome r = run(dir, {source.string()},
                          {{"VARNOK_SCRIVEL_KEYS", "F4,F6"}, {"VARNOK_SCRIVEL_QUIT_MS", "100"}, {"VARNOK_SIMULATOR", "hcs08"}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Scrivel: F4: Success"), std::string::npos) << r.out << r.err;
    EXPECT_TRUE(fs::exists(dir / "work/blink.s19"));
    const std::string ini = varnok::test::read_file(dir / "cfg/Scrivel.ini");
    std::istringstream lines(ini);
    int named = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("NAME=", 0) != 0 || line.find('/') == std::string::npos) continue;
        ++named;
        EXPECT_TRUE(fs::is_regular_file(line.substr(5))) << line;
    }
    EXPECT_EQ(named, 2) << ini;  // the debugger and the assembler
    // The debugger F6 started loaded the assembled program (it runs on after the editor ended;
    // the bound, a minute, is only reached by a hang).
    std::string logged;
    for (int i = 0; i < 600 && logged.find("A6 5A B7 80") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        logged = varnok::test::read_file(log);
    }
    EXPECT_NE(logged.find("A6 5A B7 80"), std::string::npos) << logged << r.out << r.err;
}

TEST(ScrivelProgram, NeedsADisplayOrTheOffscreenPlatform) {
    test::TempDir dir;
    const Outcome r = run(dir, {}, {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

// The help says what a name that does not exist does, and the program does it: a project is
// made (and the window opens on it), a file is not opened; neither ends the program with 1.
TEST(ScrivelProgram, HelpSaysWhatANameThatDoesNotExistDoes) {
    test::TempDir dir;
    const Outcome help = run(dir, {"--help"}, {});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("A project (.YPF) that does not exist is made"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("a FILE that does not exist is not opened"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("cannot be opened"), std::string::npos) << help.out;

    const fs::path project = dir / "new.ypf";
    const Outcome made = run(dir, {project.string()}, {{"VARNOK_SCRIVEL_QUIT_MS", "1"}});
    EXPECT_EQ(made.code, 0) << made.out << made.err;
    EXPECT_TRUE(fs::exists(project));
    EXPECT_NE(made.out.find("[new.ypf]"), std::string::npos) << made.out;
    const Outcome missing = run(dir, {(dir / "missing.asm").string()}, {{"VARNOK_SCRIVEL_QUIT_MS", "1"}});
    EXPECT_EQ(missing.code, 0) << missing.out << missing.err;
    EXPECT_NE(missing.out.find("windows 0"), std::string::npos) << missing.out;
}

// F4 on a gcc project whose build script is no shell script: the refusal box, and the status
// bar does not claim the script is running (nothing ran).
TEST(ScrivelProgram, ABuildScriptThatIsRefusedLeavesNoRunningStatus) {
    test::TempDir dir;
    const fs::path proj = dir / "gcc project";
    dir.write("gcc project/main.c", "int main(void) { return 0; }\n");
    const std::string p = proj.string();
    const fs::path project = dir.write("gcc project/app.ypf",
                                       "[PROJECT]\nNAME=app.ypf\nOPEN=1\nPROJECTPATH=" + p +
                                           "\n[PROJECTFILES]\nNUMFILES=1\nFILE0001=" + p + "/main.c\n"
                                           "[FILEA]\nFILENAME=" + p + "/main.c\nSTATE=0\n"
                                           "[COMPILER]\nTYPE=GNU m68k-elf\nNAME=" + p + "/build.bat\n"
                                           "M68KELFGETERROR=0\n"
                                           "[M68KELFBUILDFILES]\nM68KELFNUMBUILDFILES=1\nM68KELFBUILDFILE0=" + p +
                                           "/main.c\n[GENERALEXECUTABLE]\nASKEXITAPPLICATION=0\n");
    const Outcome r = run(dir, {project.string()}, {{"VARNOK_SCRIVEL_KEYS", "F4"}, {"VARNOK_SCRIVEL_QUIT_MS", "1"}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("specify a valid batch file build script"), std::string::npos) << r.err;
    const auto at = r.out.find("Scrivel: F4: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Executing Batch File Build Script", at), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(proj / "build.bat"));
}

}  // namespace
}  // namespace varnok::editor
