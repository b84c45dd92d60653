// CTolvanHCS08 started as a program against the simulated board: one table of (arguments,
// command file, board and files) to (exit code, decisive status lines), run without a
// window and without a display as a production line's batch file runs it; a few runs with
// the (unseen) window; a second start while one runs; and the bytes a good run leaves in the
// flash and the upload file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <regex>

#ifndef BREVIK_PROGRAM
// The definition has to stand before program_support.h is included. The #ifndef lets a value given
// by the build win. The tests below pass the program to start, kProgram or /bin/sh, to each
// Program they make.
#define BREVIK_PROGRAM ""  // these tests name their program
#endif
#include "program_support.h"
#include "programmer/common/testing/e2e_files.h"

namespace varnok::e2e {
namespace {

// The path comes in as a macro and, unlike the one above, has no fallback here. Being a
// std::string, it can be joined to "CTOLVAN=" for the shell script's environment further down.
const std::string kProgram = CTOLVAN_PROGRAM;

// Holds the test's own inputs, such as flash_demo.s19 and WORDS.S8P. The shipped algorithm files
// come from source_data() instead, which scripts reach as {data}.
fs::path fixtures() { return programmer_fixtures("hcs08"); }

// {data}, {fixtures} and {dir} in a text become those folders.
std::string expand(std::string text, const fs::path& dir) { return expand_folders(std::move(text), fixtures(), dir); }

// A script has to choose its module before a module command: EM without this line ends with 33.
// The 1080 is the base, read as hexadecimal, and leaving it out ends with 39. The folder in braces
// is filled in by expand() when CaseRun writes the script.
const std::string kChoose = "CM {data}/FLAT60K.S8P 1080\n";
// Chosen by the rows that program words with PW. An odd start such as 2001 ends with 22. Writing
// 0000 and then FFFF to 2000 ends with 23, because programming flash can clear bits but needs an
// erase to set them again, so the second word does not read back.
const std::string kWords = "CM {fixtures}/WORDS.S8P 1080\n";
// Selects the object file for the commands that follow. PM without an earlier SS ends with 5, and
// an SS that names a file that is not there ends with 16.
const std::string kDemo = "SS {fixtures}/flash_demo.s19\n";
// Sixteen bytes at $0100 (RAM, outside the module), with a good checksum and with a bad one.
const std::string kRamRecord = "S1130100000102030405060708090A0B0C0D0E0F73\n";
// The last byte of a record is the complement of the low byte of the sum of count, address and
// data. Here $13 + $01 + $00 + $78 (the sum of 0 to 15) is $8C, whose complement is $73, so the 70
// in this record makes reading fail and the run end with 2. The count $13 is 19: two address
// bytes, sixteen data bytes and the checksum.
const std::string kBadRecord = "S1130100000102030405060708090A0B0C0D0E0F70\n";

// One row of the table. The rows fill the fields by position and leave off the trailing ones that
// keep their defaults, so a new field belongs at the end and needs a default, or the existing rows
// change their meaning.
struct Case {
    // Also the source of the test's name, so two rows must not end up with the same one. The check
    // of the flash contents picks its row by this text.
    std::string name;
    std::vector<std::string> args;  // "{script}" is the command file
    std::string script;             // the command file's text
    // The exit code of the process, in decimal, the same number that the "ERROR n during script!"
    // line shows.
    int code;
    std::vector<std::string> lines;  // in this order on standard output
    // Either the name of a simulated board or the path of a file that describes one, such as
    // {dir}/unpowered.ini, which the row's setup writes. The folder in braces is expanded before
    // use.
    std::string simulator = "hcs08";
    // Extra NAME=value entries, for example a VARNOK_SIM_FAULT that makes the simulated link drop
    // while programming. Braces in these texts are not expanded.
    std::vector<std::string> env{};
    // Prepares files in the case's folder, which it gets as its argument, before the program
    // starts. It has to call expand() itself for text with braces, as the tolvan.cfg row does.
    std::function<void(const fs::path&)> setup{};
    bool window = false;  // the window run (offscreen) instead of the console run
};

// Builds the whole table anew on each call. The tests know a row by its index, so the order must
// come out the same each time within a run; nothing in here may depend on the clock, the
// environment or chance. The setup functions are merely stored here and do not run until a CaseRun
// is made.
std::vector<Case> cases() {
    const std::string error_line = "ERROR ";
    return {
        // ---- success ----
        {"program and verify", {"{script}"},
         kChoose + "EM\nBM\n" + kDemo + "PM\nVM\nUM {dir}/upload.s19\n", 0,
         {"Module has been erased.", "Erased.", "Programmed.", "Verified.", "Uploaded.",
          "All programming steps completed."}},
        {"a bare algorithm name is found among the shipped algorithm files", {"{script}"},
         "CM FLAT60K.S8P 1080\nEM\n", 0, {"CMD>CM FLAT60K.S8P 1080", "Module has been erased."}},
        {"QU ends the run with success", {"{script}"}, "remark\nQU\nVM\n", 0, {"REM>remark", "CMD>QU"}},
        {"an empty command file", {"{script}"}, "", 0, {"All programming steps completed."}},
        {"the default command file tolvan.cfg beside the program", {}, "", 0,
         {"CMD>EM", "All programming steps completed."}, "hcs08", {},
         [](const fs::path& d) { write(d / "cfg" / "tolvan.cfg", expand(kChoose + "EM\n", d)); }},
        {"the pre-pass applies its keywords", {"{script}"},
         ":POWERUPDELAY $FA\n:DEVICEPOWER 33\n:USEPRORELAY 0\n", 0,
         {"Pre-processed line 1 Ok ::POWERUPDELAY $FA",
          "Error specify voltage. Allowed values are 20 (for 2.0v), 30 (for 3.0v), or 50 (for 5.0v).",
          "Pre-processed line 2 Ok ::DEVICEPOWER 33", "Pre-processed line 3 Ok ::USEPRORELAY 0",
          "All programming steps completed."}},
        {"the window run", {"{script}"}, kChoose + "EM\n", 0, {"Module has been erased.",
                                                                 "All programming steps completed."},
         "hcs08", {}, {}, true},
        {"HIDEAPP runs without a window where one could be shown", {"HIDEAPP", "{script}"}, kChoose + "EM\n", 0,
         {"Module has been erased."}, "hcs08", {}, {}, true},
        // ---- the command line, the pre-pass and the start-up ----
        {"an unopenable port", {"PORT=USB5", "INTERFACE=USBORVANE", "{script}"}, "VM\n", 32,
         {"Error - Port is not available.", "ERROR 32 during script!"}},
        {"no command file and no tolvan.cfg", {}, "", 40,
         {"Configuration file not specified and file tolvan.cfg does not exist.", "ERROR 40 during script!"}},
        {"FREQ without its value, after the command file's pre-pass", {"{script}", "FREQ"}, ":POWERUPDELAY 9\n", 42,
         {"Pre-processed line 1 Ok ::POWERUPDELAY 9", "Error in frequency on command line.",
          "ERROR 42 during script!"}},
        {"a bus clock the flash clock cannot be set for stops before any flash command",
         {"{script}", "FREQ", "100000"}, kChoose + "EM\n", 13,
         {"The bus clock (100000 Hz) is outside the range the flash clock can be set for (175000 to 89774999 Hz).",
          "Device did not initialize.", "ERROR 13 during script!"}},
        {"an unknown single-letter switch", {"X", "{script}"}, "", 43,
         {"Error - Invalid command line parameter.", "ERROR 43 during script!"}},
        {"a command file that does not exist", {"{dir}/missing.txt"}, "", 43,
         {"Error - Invalid command line parameter(", "missing.txt)."}},
        // The command file is named as any file name may be: any letter case, either separator.
        {"the command file named in another letter case", {"HIDEAPP", "SCRIPT.TXT"}, kChoose + "EM\n", 0,
         {"Module has been erased.", "All programming steps completed."}},
        {"the command file named with a backslash", {".\\Script.TXT"}, kChoose + "EM\n", 0,
         {"Module has been erased."}},
        {"the command file named by its folder with backslashes", {"{dir}\\SCRIPT.txt"}, ":POWERUPDELAY 9\n", 0,
         {"Pre-processed line 1 Ok ::POWERUPDELAY 9", "All programming steps completed."}},
        {"an unknown pre-pass keyword names its line", {"{script}"}, "VM\n\n:POWERDOWN 100\n", 47,
         {"Pre-Processing Error on line 3 of script.(':POWERDOWN 100')", "ERROR 47 during script!"}},
        {"a port text that suits no interface", {"PORT=2", "INTERFACE=USBORVANE", "{script}"}, "", 54,
         {"Error in Port/Interface settings on commandline.", "ERROR 54 during script!"}},
        {"a bad /NCL08SYNC value", {"/NCL08SYNC", "x!", "{script}"}, "", 93,
         {"Error in command-line /NCL08SYNC options.", "ERROR 93 during script!"}},
        {"a damaged chooser file", {"{script}"}, "", 97, {"Error in desktop files. Halting."}, "hcs08", {},
         [](const fs::path& d) { write(d / "cfg" / "CPRGVIDM.DEF", std::string("[DEFAULT]\nDEFAULT=\x01\x02\n")); }},
        {"a default desktop file that is missing", {"{script}"}, "", 98,
         {"CTolvanHCS08 Programmer Error - Can't find default desktop files. Halting."}, "hcs08", {},
         [](const fs::path& d) { write(d / "cfg" / "CPRGVIDM.DEF", "[DEFAULT]\nDEFAULT=NOPE.DSK\n"); }},
        {"the chooser file missing", {"{script}"}, "", 99,
         {"CTolvanHCS08 Programmer Error - Can't find default desktop files. Halting.", "CPRGVIDM.DEF: not found in"},
         "hcs08", {"VARNOK_DATA_DIR=/nonexistent"}},
        // ---- the commands ----
        {"a decode error in the range check", {"{script}"}, kChoose + "SS {dir}/bad.s19\nPM\n", 2,
         {"Error reading S record file.", "ERROR 2 during script!"}, "hcs08", {},
         [](const fs::path& d) { write(d / "bad.s19", kBadRecord); }},
        {"a byte that differs", {"{script}"}, kChoose + "EM\n" + kDemo + "PB 2000 00\nVR 2000 2000\n", 3,
         {"Verify error at address $02000.", "Byte in module is $00 and should be $1C.", "ERROR 3 during script!"}},
        {"programming without an object file", {"{script}"}, kChoose + "PM\n", 5,
         {"Error - S record file is not selected.", "ERROR 5 during script!"}},
        {"a start address outside the module", {"{script}"}, kChoose + kDemo + "VR 0 80FG\n", 6,
         {"Starting address is not in module.", "ERROR 6 during script!"}},
        {"an end below the start", {"{script}"}, kChoose + "BR 2000 1090\n", 7,
         {"Ending address is not in module or is less than starting address.", "ERROR 7 during script!"}},
        {"an upload file that cannot be made", {"{script}"}, kChoose + "UM {dir}/no/such/folder/out.s19\n", 8,
         {"for uploading.", "ERROR 8 during script!"}},
        {"an algorithm file for a newer programmer", {"{script}"}, "CM {dir}/new.s8p 1080\n", 14,
         {"ERROR 14 during script!"}, "hcs08", {},
         [](const fs::path& d) {
             // Starts from the shipped algorithm file, so that the changed version number is the
             // sole difference from a file that loads.
             std::string s = read_file(source_data() / "FLAT60K.S8P");
             // The 26 is the length of the text searched for, which the new text has too. If the
             // shipped file no longer holds that text, find gives npos and replace throws, so the
             // row fails loudly and does not run with an unchanged file. The number to match is
             // the programmer's own version, 1.52; asking for 1.60 gives exit code 14.
             s.replace(s.find("REQUIRES_PROG_VERSION=1.52"), 26, "REQUIRES_PROG_VERSION=1.60");
             write(d / "new.s8p", s);
         }},
        {"an object file that does not exist", {"{script}"}, kChoose + "SS {dir}/none.s19\n", 16,
         {"Object file", "none.s19 not found.", "ERROR 16 during script!"}},
        {"a serial file that does not exist", {"{script}"}, kChoose + "CS {dir}/none.ser\n", 16,
         {"none.ser not found.", "ERROR 16 during script!"}},
        {"a byte start outside the module", {"{script}"}, kChoose + "PB 0 12\n", 19,
         {"Start address does not point into module.", "ERROR 19 during script!"}},
        {"a byte that does not read back", {"{script}"}, kChoose + "EM\nPB 2000 00\nPB 2000 FF\n", 20,
         {"Error during last byte programming.", "ERROR 20 during script!"}},
        {"a word start that is odd", {"{script}"}, kWords + "PW 2001 1234\n", 22,
         {"Start address is not on an aligned word boundary.", "ERROR 22 during script!"}},
        {"a word that does not read back", {"{script}"}, kWords + "EM\nPW 2000 0000\nPW 2000 FFFF\n", 23,
         {"Error during last word programming.", "ERROR 23 during script!"}},
        {"a byte that is not erased", {"{script}"}, kChoose + "EM\nPB 2000 00\nBM\n", 27,
         {"Module byte not erased at address $02000 byte is $00.", "ERROR 27 during script!"}},
        {"a user value out of range", {"{script}"}, kChoose + "NP 100\n", 30,
         {"User parameter is not in the range 00000000 to 000000FF.", "ERROR 30 during script!"}},
        {"a command before its module is chosen", {"{script}"}, "EM\n" + kChoose, 33,
         {"CMD>EM", "Command is inactive for this .S8P file.", "ERROR 33 during script!"}},
        {"a target without power", {"{script}"}, kChoose, 34,
         {"Cannot enter background mode. Check connnections.", "ERROR 34 during script!"}, "{dir}/unpowered.ini", {},
         [](const fs::path& d) { write(d / "unpowered.ini", "[target]\nprofile=flat60k\npowered=0\n"); }},
        {"an invalid algorithm line", {"{script}"}, "CM {dir}/inv.s8p 1080\n", 36,
         {"Invalid .S8P file : ", "ERROR 36 during script!"}, "hcs08", {},
         [](const fs::path& d) {
             // As above, a copy of a file that loads, with one line spoiled.
             std::string s = read_file(source_data() / "FLAT60K.S8P");
             // Puts a G, which is no hexadecimal digit, into the first address of the range. Both
             // texts are 19 characters long, and just the first match is changed. CM then refuses
             // the file with 36, before a module command could run.
             s.replace(s.find("ADDR_RANGE=000007F0"), 19, "ADDR_RANGE=0000G7F0");
             write(d / "inv.s8p", s);
         }},
        {"a parameter that is not hexadecimal", {"{script}"}, kChoose + kDemo + "VR 8000 80FG\n", 39,
         {"Error converting hexadecimal command number.", "ERROR 39 during script!"}},
        {"CM without a base", {"{script}"}, "CM {data}/FLAT60K.S8P\n", 39,
         {"Error converting hexadecimal command number."}},
        {"an algorithm file that does not exist", {"{script}"}, "CM {dir}/none.s8p 1080\n", 41,
         {".S8P file does not exist.", "ERROR 41 during script!"}},
        {"a delay of nothing", {"{script}"}, "DE 0\n", 44,
         {"Error specifying decimal delay in milliseconds.", "ERROR 44 during script!"}},
        {"the link dropped in the middle of programming", {"{script}"}, kChoose + "EM\n" + kDemo + "PM\nVM\n", 45,
         {"Programming", "Lost contact with the target.", "ERROR 45 during script!"}, "hcs08",
         {"VARNOK_SIM_FAULT=link_lost_while_programming"}},
        {"the link dropped in the middle of the erase", {"{script}"}, kChoose + "EM\n" + kDemo + "PM\n", 45,
         {"Lost contact with the target.", "ERROR 45 during script!"}, "hcs08",
         {"VARNOK_SIM_FAULT=link_lost_while_erasing"}},
        {"a cable that never answers", {"{script}"}, kChoose + "EM\n", 45,
         {"Could not contact VNK Hardware Interface. Check Power and Connections.", "ERROR 45 during script!"},
         "hcs08", {"VARNOK_SIM_FAULT=cable_dead"}},
        {"the device check without data in the module", {"{script}"}, kChoose + "SS {dir}/ram.s19\nVC\n", 50,
         {"ERROR 50 during script!"}, "hcs08", {}, [](const fs::path& d) { write(d / "ram.s19", kRamRecord); }},
        {"the device check of an erased part", {"{script}"}, kChoose + "EM\n" + kDemo + "VC\n", 51,
         {"Error in block.", "ERROR 51 during script!"}},
        {"the device check without sorting", {"NOSORT", "{script}"}, kChoose + kDemo + "VC\n", 52,
         {"Sorting must be enabled to verify checksum.", "ERROR 52 during script!"}},
        {"a serial file that does not parse", {"{script}"}, kChoose + "CS {dir}/bad.ser\n", 53,
         {"Error reading Serial File", "ERROR 53 during script!"}, "hcs08", {},
         [](const fs::path& d) { write(d / "bad.ser", "03000000100000FF04FF05FF06"); }},
        // An algorithm file without its records is refused at CM, before any module command.
        {"an empty algorithm file", {"{script}"}, "CM {dir}/empty.s8p 1080\nEM\n", 36,
         {"No algorithm records (S1, S2 or S3 lines) in the file.", "Invalid .S8P file : ", "ERROR 36 during script!"},
         "hcs08", {}, [](const fs::path& d) { write(d / "empty.s8p", ""); }},
        {"a file of random bytes chosen as the algorithm", {"{script}"}, "CM {dir}/random.s8p 1080\nEM\n", 36,
         {"Invalid .S8P file : ", "ERROR 36 during script!"}, "hcs08", {},
         [](const fs::path& d) { write(d / "random.s8p", std::string("\x13\x37\xfe\x01PK\x03\x04 not an algorithm\n\xff\x80", 28)); }},
        {"an algorithm file that opens but cannot be read", {"{script}"}, "CM {dir}/unreadable.s8p 1080\nEM\n", 12,
         {"Error reading .S8P file.", "ERROR 12 during script!"}, "hcs08", {},
         [](const fs::path& d) { fs::create_symlink("/proc/self/mem", d / "unreadable.s8p"); }},
        {"a record outside the module", {"{script}"}, kChoose + "SS {dir}/ram.s19\nPM\n", 53,
         {"Invalid addresses in srecord block from $00000100 to $0000010F.", "ERROR 53 during script!"}, "hcs08",
         {}, [](const fs::path& d) { write(d / "ram.s19", kRamRecord); }},
        {"a serial number that cannot advance", {"{script}"}, kChoose + "EM\nCS {dir}/max.ser\nPS\n", 55,
         {"Error - Can NOT update Serial Number.", "ERROR 55 during script!"}, "hcs08", {},
         [](const fs::path& d) { write(d / "max.ser", "0100002000FFFFFF"); }},
        {"a failure in the window run", {"{script}"}, "CM {dir}/none.s8p 1080\n", 41,
         {".S8P file does not exist.", "ERROR 41 during script!"}, "hcs08", {}, {}, true},
    };
}

// Prepares a folder for one row and starts the program in it; wait() then gives the exit code,
// after which the output and the files left behind can be checked. The constructor has already
// started the program when it returns.
class CaseRun {
public:
    // Keeps a reference to the row and does not copy it, so the row has to outlive this object.
    explicit CaseRun(const Case& c) : case_(c) {
        // An empty std::function throws when called, hence the test. Setup comes before the script
        // is written, so a script.txt made by setup would be overwritten.
        if (c.setup) c.setup(dir_.path());
        // Written for each row, also for those that never name it: with no arguments the program
        // does not look at it and ends with 40 if there is no tolvan.cfg. The name is in lower
        // case on purpose, as rows ask for it as SCRIPT.TXT, .\Script.TXT and {dir}\SCRIPT.txt.
        write(dir_.path() / "script.txt", expand(c.script, dir_.path()));
        std::vector<std::string> args;
        // An argument that is exactly {script} becomes the full path of the command file. Others
        // just get their folders filled in, so FREQ or PORT=2 pass through as they stand.
        for (const auto& a : c.args)
            args.push_back(a == "{script}" ? (dir_.path() / "script.txt").string() : expand(a, dir_.path()));
        // Expanding the simulator leaves "hcs08" as it is and turns {dir}/unpowered.ini into a
        // full path inside this case's folder.
        std::vector<std::string> env = environment(dir_, source_data(), expand(c.simulator, dir_.path()));
        // The console run: no display and no Qt platform asked for.
        if (!c.window) env.push_back("QT_QPA_PLATFORM=");
        // Names the file in which the simulated board's memory can be read after the run. It lies
        // in the case's own folder, so cases that run side by side do not share it.
        env.push_back("VARNOK_SIM_MEMORY=" + (dir_.path() / "memory.bin").string());
        // The row's own settings come after the shared ones above.
        for (const auto& e : c.env) env.push_back(e);
        env_ = env;
        // The program's working folder is the case's folder (for tolvan.cfg beside it, the
        // config folder is searched too).
        program_ = std::make_unique<Program>(args, env_, kProgram, dir_.path());
    }
    // Waits for the program to end and returns its exit code. Call it before looking at the files
    // the run leaves.
    int wait() { return program_->wait_exit(); }
    // A reference into the running Program, so it must not be kept longer than this object.
    const std::string& out() const { return program_->out; }
    const std::string& err() const { return program_->err; }
    const fs::path& dir() const { return dir_.path(); }

private:
    // The row belongs to the caller's table.
    const Case& case_;
    // Declared before program_, because members are destroyed in reverse order: the Program goes
    // first and the folder it works in after it.
    ProgramFolder dir_;
    std::vector<std::string> env_;
    // Held by pointer because the program may start only when its files, arguments and environment
    // are ready, which is at the end of the constructor body.
    std::unique_ptr<Program> program_;
};

// GoogleTest takes letters, digits and underscores in the name of a parameterized test, while the
// table's names have spaces and full stops, so case_test_name turns one into the other.
std::string test_name(const ::testing::TestParamInfo<std::size_t>& info) { return case_test_name(cases()[info.param].name); }

// One case of the table each (the test's shards run them side by side).
class EveryReachableExitCode : public ::testing::TestWithParam<std::size_t> {};

// The parameter is an index into cases(), not the row itself.
TEST_P(EveryReachableExitCode, OfCTolvanHCS08) {
    // The table made here is a temporary that lives until the end of this whole statement, so the
    // references that the CaseRun and the lambda get stay good while the run lasts. The lambda
    // adds checks to those that the row states, and needs the files of a finished run.
    run_script_case<CaseRun>(cases()[GetParam()], [](const Case& c, CaseRun& r) {
        // Ties the checks below to the table's first row by its name. Renaming that row alone
        // would make the lambda return here each time, and the flash would no longer be compared
        // without a test failing.
        if (c.name != "program and verify") return;
        // The flash holds the program, and the upload reads it back.
        const std::string memory = read_file(r.dir() / "memory.bin");
        // One byte for each address from $0000 to $FFFF, so an address serves directly as the
        // index below. The size is asserted first because the loop indexes without a check of its
        // own.
        ASSERT_EQ(memory.size(), 0x10000u);
        // Pairs of address and value, taken from the same object file the script programmed.
        const auto bytes = s19_bytes(fixtures() / "flash_demo.s19");
        // Guards against a loop that compares nothing: if the object file gave no bytes, the
        // comparison below would pass without having looked at the flash.
        ASSERT_GT(bytes.size(), 1000u);
        // The cast below matters where char is signed: a byte $FF would otherwise be read as -1
        // and differ from 255. The assertion leaves the lambda at the first byte that differs and
        // prints its address in hexadecimal.
        for (const auto& [address, value] : bytes)
            ASSERT_EQ(static_cast<std::uint8_t>(memory[address]), value) << std::hex << address;
        // The file that the script's UM command wrote into the case's folder.
        const std::string upload = read_file(r.dir() / "upload.s19");
        // Looks for a record that starts at $1870: S1 is the record type, 13 the count and 1870
        // the address. The count $13 is 19, which leaves sixteen data bytes after two for the
        // address and one for the checksum.
        EXPECT_NE(upload.find("S1131870"), std::string::npos);
    });
}

// Range leaves out its end, so the indexes run from 0 to the last row, and a row added to the
// table gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(Table, EveryReachableExitCode, ::testing::Range<std::size_t>(0, cases().size()), test_name);

// The production line's shell script of the examples, run as CI runs it: no display, the
// status lines in a log file, the exit code passed on.
TEST(CTolvanHCS08, TheProductionLineScriptLogsAndPassesTheExitCodeOn) {
    // A run of the shell script: the fault the simulated board is to show, the exit code expected
    // and the texts expected in the log.
    struct LineCase {
        const char* name;
        // Passed on as VARNOK_SIM_FAULT in both rows, with "none" for the good part.
        std::string fault;
        int code;
        std::vector<std::string> log;  // in this order
    };
    const LineCase cases[] = {
        {"a good part", "none", 0, {"=== ", "Module has been erased.", "Programmed.", "Verified.",
                                    "All programming steps completed.", "=== PASS"}},
        {"the link dropped while programming", "link_lost_while_programming", 45,
         {"=== ", "Programming", "Lost contact with the target.", "ERROR 45 during script!", "=== FAIL exit code 45"}},
    };
    // Each round makes its own folder, so the log and the memory file of the good part cannot
    // satisfy the checks of the failing one.
    for (const LineCase& c : cases) {
        // Both rows share one test, so this adds the row's name to a failure message.
        SCOPED_TRACE(c.name);
        ProgramFolder dir;
        std::vector<std::string> env = environment(dir, source_data());
        env.push_back("QT_QPA_PLATFORM=");
        // The process started below is the shell, so the script learns from this variable which
        // program to run.
        env.push_back("CTOLVAN=" + kProgram);
        env.push_back("VARNOK_SIM_FAULT=" + c.fault);
        env.push_back("VARNOK_SIM_MEMORY=" + (dir.path() / "memory.bin").string());
        const fs::path log = dir.path() / "line.log";
        // The script's arguments are the object file and then the log. Giving the script to
        // /bin/sh means it needs no execute permission of its own.
        Program run({(source_dir() / "examples" / "hcs08" / "program_part.sh").string(),
                     (fixtures() / "flash_demo.s19").string(), log.string()},
                    env, "/bin/sh", dir.path());
        // This is the shell's exit code. It equals the programmer's, 0 or 45, just because the
        // script passes it on.
        EXPECT_EQ(run.wait_exit(), c.code) << run.out << run.err;
        const std::string text = read_file(log);
        // first_missing gives an empty text when the expected lines were all found in their order;
        // otherwise the comparison shows the one that was not.
        EXPECT_EQ(first_missing(text, c.log), "") << text;
        if (c.code == 0) {
            // A good part is reported on standard output as well as in the log; the failing run
            // below reports on standard error.
            EXPECT_NE(run.out.find("PASS "), std::string::npos) << run.out;
            const std::string memory = read_file(dir.path() / "memory.bin");
            ASSERT_EQ(memory.size(), 0x10000u);
            // The same comparison as in the table's first row, here for a part programmed through
            // the shell script.
            for (const auto& [address, value] : s19_bytes(fixtures() / "flash_demo.s19"))
                ASSERT_EQ(static_cast<std::uint8_t>(memory[address]), value) << std::hex << address;
        } else {
            // The 45 is written out here, while the exit code above comes from the row, so a
            // further failing row with another code needs this text changed too.
            EXPECT_NE(run.err.find("exit code 45"), std::string::npos) << run.err;
        }
        // Nothing in the log a text viewer would stumble over.
        for (char ch : text) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << text;
    }
}

// The first start reads its commands from a named pipe: it has taken its place (that comes
// before the commands are read) once it opened the pipe, and it goes on when they come.
TEST(CTolvanHCS08, ASecondStartEndsWithoutProgramming) {
    ProgramFolder dir;
    // A pipe holds the first program at a known point: a read from it waits while a writer has it
    // open and has sent nothing.
    const fs::path commands = dir.path() / "commands.fifo";
    // Has to be made before the first program starts, since that program is given its path as the
    // command file.
    ASSERT_EQ(::mkfifo(commands.c_str(), 0600), 0);
    // QU alone would end with 0, so the 59 expected from the second start can come just from its
    // finding the first one running.
    write(dir.path() / "fast.txt", "QU\n");
    std::vector<std::string> env = environment(dir, source_data());
    env.push_back("QT_QPA_PLATFORM=");
    Program first({commands.string()}, env, kProgram);
    // Opening the pipe for writing succeeds once the first has it open for reading.
    int fd = -1;
    // With O_NONBLOCK, opening a pipe for writing fails at once while nobody has it open for
    // reading, where a plain open would hang the test. wait_until therefore tries again until it
    // gets a descriptor, which shows that the first program has reached its command file.
    ASSERT_TRUE(first.wait_until([&] { return (fd = ::open(commands.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }))
        << first.out << first.err;
    // Gets the same environment as the first and starts while that one still waits for its
    // commands. Sending the commands earlier could let the first end too soon, and the second
    // would then run its script.
    Program second({(dir.path() / "fast.txt").string()}, env, kProgram);
    EXPECT_EQ(second.wait_exit(), 59) << second.out << second.err;
    EXPECT_NE(second.out.find("CTolvanHCS08 Programmer is already running."), std::string::npos) << second.out;
    const std::string script = "DE 1\nQU\n";
    // The eight bytes go into an empty pipe in one piece, so a short count means an error. Closing
    // the descriptor next gives the reader its end of file.
    EXPECT_EQ(::write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    ::close(fd);
    // The first run was not disturbed by the second: it carries out its commands and ends with
    // success at QU.
    EXPECT_EQ(first.wait_exit(), 0) << first.out << first.err;
    EXPECT_NE(first.out.find("CMD>DE 1"), std::string::npos) << first.out;
}

// Neither option is given a script. Both have to end with 0, where a start without arguments and
// without tolvan.cfg ends with 40.
TEST(CTolvanHCS08, HelpAndVersion) {
    ProgramFolder dir;
    std::vector<std::string> env = environment(dir, source_data());
    Program help({"--help"}, env, kProgram);
    EXPECT_EQ(help.wait_exit(), 0);
    // The program's name after "Usage: " is the start of the help text in ctolvan_main.cpp.
    EXPECT_NE(help.out.find("Usage: CTolvanHCS08"), std::string::npos);
    Program version({"--version"}, env, kProgram);
    EXPECT_EQ(version.wait_exit(), 0);
    // Goes with kProgrammerVersion. A new version number has to be changed here too, and the row
    // for a newer algorithm file, which asks for 1.60, must stay above it.
    EXPECT_NE(version.out.find("Version 1.52"), std::string::npos);
}

} // namespace
} // namespace varnok::e2e
