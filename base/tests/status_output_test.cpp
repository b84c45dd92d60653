/*
 * Drives StatusOutput through whole lines, partial text, numbered errors, the log file and the
 * LOGFILE command, then checks where the output ends up: the line store, the sink and the log on
 * disk. Fixture ties one session state, a recording sink and a temporary directory together, and
 * FakeDialogs answers what the command asks. The sink tests at the end use the stdout and callback
 * sinks instead and compare the exact text written, including lines still held when a program
 * dies. Tests that compare the log text close the log before they read it.
 */
#include "base/status_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

#include "test_support.h"

namespace varnok {
namespace {

using testing::read_file;
using testing::RecordingSink;
using testing::TempDir;

// A test sets ending in mid-run; from then on StatusOutput sees a terminating program and drops
// what is written to it.
class EndingPump final : public EventPump {
public:
    void process_events() override {}
    bool terminating() const override { return ending; }
    bool ending = false;
};

// Members are built from top to bottom and the order matters: state takes clock and pump, and
// status takes state and the sink's address, so none of these may move below its user. The
// constructor body then makes the temporary directory the program directory, which is why a bare
// name such as s.log ends up there.
struct Fixture {
    VirtualClock clock;
    EndingPump pump;
    SessionState state{clock, pump};
    RecordingSink sink;
    StatusOutput status{state, &sink};
    TempDir dir;
    Fixture() { state.set_program_directory(dir.str()); }
    // Copies the store into a vector so that a test can compare it with a list of strings in one
    // go.
    std::vector<std::string> lines() const { return {status.lines().begin(), status.lines().end()}; }
    std::string log() const { return read_file(dir.path() / "s.log"); }
};

// Scripted answers for the LOGFILE command.
class FakeDialogs final : public LogfileDialogs {
public:
    // A preset chooser_answer wins, an empty name counts as a cancelled chooser, and a plain name
    // is joined to the directory: /w and s.log give /w/s.log.
    std::optional<std::string> complete_output_file(std::string_view name, std::string_view title,
                                                    std::string_view filter, const std::string& directory) override {
        ++completions;
        last_title = std::string(title);
        last_filter = std::string(filter);
        if (chooser_answer) return chooser_answer;
        if (name.empty()) return std::nullopt;
        return directory + "/" + std::string(name);
    }
    int ask_three_buttons(std::string_view caption, std::string_view message, std::string_view b1,
                          std::string_view b2, std::string_view b3) override {
        ++questions;
        // Caption, message and the three button texts are joined with bars so that one comparison
        // covers all five.
        last_question = std::string(caption) + "|" + std::string(message) + "|" + std::string(b1) + "|" +
                        std::string(b2) + "|" + std::string(b3);
        return answer;
    }
    std::optional<std::string> chooser_answer;
    // Buttons are numbered 1 to 3 in the order b1, b2, b3; -1 is a dialog closed without a choice.
    int answer = -1;
    int completions = 0;
    int questions = 0;
    std::string last_title, last_filter, last_question;
};

TEST(ErrorTable, NumberedMessages) {
    EXPECT_EQ(error_message(1), "Unrecognizable or improper parameter value.");
    EXPECT_EQ(error_message(4), "Preset breakpoint encountered. ");
    EXPECT_EQ(error_message(19), "Missing file name. ");
    EXPECT_EQ(error_message(29), "Warning: input value is being masked to proper size.");
    EXPECT_EQ(error_message(35), "Command invalid while in \"running\" mode.");
    EXPECT_EQ(error_message(42), "Warning - Breakpoints set before load. Use NOBR to clear.");
    EXPECT_EQ(error_message(53), "UNKNOWN INPUT -- \".\" to exit");
    EXPECT_EQ(error_message(56), "No Help available - .HLP file not found");
    EXPECT_EQ(error_message(66), "Invalid key response in transmit routine. Test Error.");
    EXPECT_EQ(error_message(0), "");
    EXPECT_EQ(error_message(67), "");
    // Valid numbers run from 1 to kErrorMessageCount; 0 and 67 above lie just outside and give an
    // empty text.
    for (int n = 1; n <= kErrorMessageCount; ++n) {
        EXPECT_FALSE(error_message(n).empty()) << n;
        EXPECT_LE(error_message(n).size(), 65u) << n;  // each fits its 66-byte slot
    }
}

TEST(HexOrUnknown, Texts) {
    EXPECT_EQ(byte_hex_or_unknown(0x0A), "0A");
    EXPECT_EQ(byte_hex_or_unknown(255), "FF");
    // A byte ends at 255, so larger values have no two-digit form. Of those tried here, 257 gives
    // UU while 256 and 300 give XX.
    EXPECT_EQ(byte_hex_or_unknown(256), "XX");
    EXPECT_EQ(byte_hex_or_unknown(257), "UU");
    EXPECT_EQ(byte_hex_or_unknown(300), "XX");
    EXPECT_EQ(word_hex_or_unknown(0xFFFF), "FFFF");
    EXPECT_EQ(word_hex_or_unknown(0x10000), "XXXX");
    EXPECT_EQ(word_hex_or_mask(0x12, false), "0012");
    // With the flag set the digits are hidden even though 0x12 fits in a word.
    EXPECT_EQ(word_hex_or_mask(0x12, true), "XXXX");
}

TEST(StatusLines, StoreKeepsTheLast2000) {
    Fixture f;
    for (int i = 1; i <= 2001; ++i) f.status.write_status_line("line " + std::to_string(i));
    ASSERT_EQ(f.status.lines().size(), 2000u);
    EXPECT_EQ(f.status.lines().front(), "line 2");
    EXPECT_EQ(f.status.lines().back(), "line 2001");
}

TEST(StatusLines, EditingRules) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // A backspace removes the character before it and does nothing at the start of the line: in
    // AB, three backspaces and C, the first takes B, the second A, the third finds nothing, and C
    // is left. A bell is taken out of the text, and an empty text still makes one line.
    const Case cases[] = {
        {"AB\bC", "AC"},
        {"\bX", "X"},
        {"\b\bX", "X"},
        {"AB\b\b\bC", "C"},
        {"A\aB", "AB"},
        {"\x01>cmd", "\x01>cmd"},  // colour markers stay in the store
        {"", ""},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.status.write_status_line(c.text);
        ASSERT_EQ(f.lines().size(), 1u);
        EXPECT_EQ(f.lines()[0], c.shown);
        EXPECT_EQ(f.sink.beeps, 0);  // a bell in a whole line is silent
    }
}

TEST(StatusLines, ProgrammersBeepForBellsInLines) {
    Fixture f;
    StatusOptions options;
    options.bell_beeps_in_lines = true;
    // Options are given at construction, so this is a second StatusOutput over the same state and
    // sink. With the default options a bell in a whole line is silent.
    StatusOutput status(f.state, &f.sink, options);
    status.write_status_line("done\a\a");
    EXPECT_EQ(status.lines().back(), "done");
    EXPECT_EQ(f.sink.beeps, 2);
}

TEST(StatusLines, PartialLineBuiltPiecewise) {
    Fixture f;
    ASSERT_TRUE(f.status.open_log_file("s.log", false));
    f.status.write_status_text("Loading");
    EXPECT_TRUE(f.status.partial_line_open());
    for (int i = 0; i < 3; ++i) f.status.write_status_text(".");
    f.status.write_status_line(" done");
    EXPECT_FALSE(f.status.partial_line_open());
    // Opening the log wrote a status line of its own, so the loading text, its three dots and the
    // ending together form the second line.
    ASSERT_EQ(f.lines().size(), 2u);
    EXPECT_EQ(f.lines()[1], "Loading... done");
    f.status.close_log_file(true);
    EXPECT_EQ(f.log(), "Opening log file s.log\r\nLoading... done\r\n");
    // The sink saw the line open, grow and end.
    ASSERT_GE(f.sink.events.size(), 5u);
    // Event 0 belongs to the line about the log file. A is an added line and C a change to the
    // last one: the first piece arrives as an open A, and the final piece as a C that carries the
    // whole text and is no longer open.
    EXPECT_EQ(f.sink.events[1].kind, 'A');
    EXPECT_TRUE(f.sink.events[1].open);
    EXPECT_EQ(f.sink.events.back().kind, 'C');
    EXPECT_EQ(f.sink.events.back().text, "Loading... done");
    EXPECT_FALSE(f.sink.events.back().open);
}

// The two texts that begin with a backspace redraw the open line but are not logged, so the file
// keeps only the first mark. The closing line is logged as given, backspace included, which is why
// the file and the store differ at the end.
TEST(StatusLines, SpinnerMarksStayOutOfTheLog) {
    Fixture f;
    ASSERT_TRUE(f.status.open_log_file("s.log", false));
    f.status.write_status_text("Erasing |");
    f.status.write_status_text("\b/");
    f.status.write_status_text("\b-");
    EXPECT_EQ(f.lines().back(), "Erasing -");
    f.status.write_status_line("\b done");
    // The backspace takes the last mark but leaves the space before it, so the space that starts "
    // done" makes two in a row.
    EXPECT_EQ(f.lines().back(), "Erasing  done");
    f.status.close_log_file(true);
    EXPECT_EQ(f.log(), "Opening log file s.log\r\nErasing |\b done\r\n");
}

// Text written in pieces beeps for its bells without the option that whole lines need: one bell in
// the first piece and two in the second make three.
TEST(StatusLines, BellsInTextBeep) {
    Fixture f;
    f.status.write_status_text("Wait\a");
    EXPECT_EQ(f.sink.beeps, 1);
    f.status.write_status_text("\a\a!");
    EXPECT_EQ(f.sink.beeps, 3);
    EXPECT_EQ(f.lines().back(), "Wait!");
    f.status.end_status_text();
    EXPECT_FALSE(f.status.partial_line_open());
    f.status.end_status_text();  // nothing open: no new line
    EXPECT_EQ(f.lines().size(), 1u);
}

// With no sink, or once the pump reports that the program is ending, output is dropped and not
// kept for later: giving the sink back does not bring the earlier texts into the store.
TEST(StatusLines, NothingWithoutAWindowOrWhileEnding) {
    Fixture f;
    f.status.set_sink(nullptr);
    f.status.write_status_line("a");
    f.status.write_status_text("b");
    f.status.report_error(ErrorMessage::improper_parameter);
    EXPECT_TRUE(f.status.lines().empty());
    f.status.set_sink(&f.sink);
    f.pump.ending = true;
    f.status.write_status_line("a");
    EXPECT_TRUE(f.status.lines().empty());
}

TEST(StatusLines, ReentrantWriterSkipsTheLog) {
    Fixture f;
    ASSERT_TRUE(f.status.open_log_file("s.log", false));
    bool inside = false;
    // The hook acts as a repaint that writes a status line from inside another write. Its own
    // write raises a further event, so the inside flag stops the hook from calling itself without
    // end.
    f.sink.on_event = [&] {
        if (inside) return;
        inside = true;
        // The outer line is still being written at this point, so the nested line reaches the
        // store but not the file.
        EXPECT_TRUE(f.status.log_write_busy());
        f.status.write_status_line("from repaint");
        inside = false;
    };
    f.status.write_status_line("outer");
    // The hook refers to the local variable inside, which is destroyed before f, so it is taken
    // off while that variable still exists.
    f.sink.on_event = nullptr;
    EXPECT_EQ(f.lines().back(), "from repaint");
    f.status.close_log_file(true);
    EXPECT_EQ(f.log(), "Opening log file s.log\r\nouter\r\n");
}

TEST(ReportError, Numbers) {
    struct Case {
        int n;
        std::string line;
    };
    const Case cases[] = {
        {1, "Unrecognizable or improper parameter value."},
        {66, "Invalid key response in transmit routine. Test Error."},
        {0, "Invalid error call - consult system programmer."},
        {67, "Invalid error call - consult system programmer."},
        {-3, "Invalid error call - consult system programmer."},
        {100, "Invalid error call - consult system programmer."},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The cast lets numbers outside the table through. 0, 67, -3 and 100 end in the same fixed
        // text, so a wrong number still gives one complete line.
        f.status.report_error(static_cast<ErrorMessage>(c.n));
        ASSERT_EQ(f.lines().size(), 1u) << c.n;
        EXPECT_EQ(f.lines()[0], c.line) << c.n;
        EXPECT_FALSE(f.status.partial_line_open());
    }
}

// The count in the state depends on the kind of message: a bad command or a failed load adds one,
// as does a number outside the table, while warnings, breakpoint stops and a user's abort add
// nothing.
TEST(ReportError, ErrorsAreCountedButNotWarningsOrStops) {
    struct Case {
        ErrorMessage message;
        std::uint32_t counted;
    };
    const Case cases[] = {
        {ErrorMessage::improper_parameter, 1},      {ErrorMessage::invalid_command, 1},
        {ErrorMessage::s19_load_error, 1},          {ErrorMessage::invalid_error_call, 1},
        {static_cast<ErrorMessage>(100), 1},        {ErrorMessage::value_masked, 0},
        {ErrorMessage::extra_parameters, 0},        {ErrorMessage::breakpoints_before_load, 0},
        {ErrorMessage::preset_breakpoint, 0},       {ErrorMessage::aborted_by_user, 0},
        {ErrorMessage::at_location, 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.status.report_error(c.message);
        EXPECT_EQ(f.state.errors_reported, c.counted) << static_cast<int>(c.message);
    }
    // write_error_line counts although its text has no number, and a plain status line leaves the
    // count alone, so the total stays at 1.
    Fixture f;
    f.status.write_error_line("Load aborted - File not found.");
    f.status.write_status_line("Loading ...  loaded.");
    EXPECT_EQ(f.state.errors_reported, 1u);
    EXPECT_EQ(f.lines().back(), "Loading ...  loaded.");
}

TEST(ReportError, AtLocationLeavesTheLineOpen) {
    Fixture f;
    // The parameter mask cuts the address before it is shown: 0x0012ABCD appears as ABCD at first
    // and as 12ABCD once the mask is 0xFFFFFF.
    f.state.error_address = 0x0012ABCD;
    f.status.report_error(ErrorMessage::at_location);
    EXPECT_TRUE(f.status.partial_line_open());
    // The location text did not end its line, so this write completes it instead of starting a new
    // one.
    f.status.write_status_line("Bus error.");
    EXPECT_EQ(f.lines().back(), "At location ABCD - Bus error.");

    f.state.set_parameter_mask(0xFFFFFF);
    f.status.report_error(ErrorMessage::at_location_too);
    f.status.end_status_text();
    EXPECT_EQ(f.lines().back(), "At location 12ABCD - ");

    // With output stopped the report adds no line, so the store still holds just the two location
    // lines.
    f.state.status_output_stopped = true;
    f.status.report_error(ErrorMessage::improper_parameter);
    EXPECT_EQ(f.lines().size(), 2u);
}

TEST(LogFile, MarkersStrippedAndBanner) {
    Fixture f;
    ASSERT_TRUE(f.status.open_log_file("S.LOG", false));  // new file keeps its spelling
    EXPECT_TRUE(f.state.gui_status.logging());
    // The bytes 1, 2 and 3 are left out of the file, which gets only >step.
    f.status.write_status_line("\x01>step\x02\x03");
    f.status.write_log_banner("SNAPSHOT");
    f.status.write_log_banner(std::string(100, 'x'));
    EXPECT_TRUE(f.status.close_log_file());
    // The closing notice is shown but is absent from the file, whose last line is the second
    // banner.
    EXPECT_EQ(f.lines().back(), "Log file closed.");
    EXPECT_FALSE(f.state.gui_status.logging());
    const std::string log = read_file(f.dir.path() / "S.LOG");
    // A banner is 79 characters wide: a star, 77 columns of text and a star. SNAPSHOT has 8
    // letters and gets 69 spaces, while the 100 x characters are cut to 77.
    const std::string banner1 = "*SNAPSHOT" + std::string(69, ' ') + "*";
    const std::string banner2 = "*" + std::string(77, 'x') + "*";
    EXPECT_EQ(banner1.size(), 79u);
    EXPECT_EQ(log, "Opening log file S.LOG\r\n>step\r\n" + banner1 + "\r\n" + banner2 + "\r\n");
    // The banner goes to the log only.
    EXPECT_EQ(f.lines().size(), 3u);
}

// Lets the log file grow to `bytes` and makes every later write fail (EFBIG), the way a
// full disk does, without touching a real disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Writing past the limit raises SIGXFSZ, which ends the process by default. The signal has
        // to be ignored before the limit is lowered, so that the write returns an error instead.
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit is lowered. A process may raise it again up to the unchanged hard
        // limit, and the destructor relies on that.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the limit goes back first, while the signal is still
    // ignored. Both settings belong to the whole process, so the guard must not outlive the test
    // that needs it.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }

private:
    rlimit previous_{};
    void (*previous_signal_)(int);
};

TEST(LogFile, DeviceFullClosesTheLogAtOnce) {
    Fixture f;
    // The opening line itself cannot be written.
    EXPECT_FALSE(f.status.open_log_file("/dev/full", false));
    EXPECT_FALSE(f.state.gui_status.logging());
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"Opening log file /dev/full", "Error in Logfile - Closing"}));
    f.status.write_status_line("after");  // the session goes on
    EXPECT_EQ(f.lines().back(), "after");
}

TEST(LogFile, WriteFailureClosesTheLog) {
    Fixture f;
    // The opening line takes 22 characters and a two-byte line end, 24 bytes in all, which leaves
    // 16 of the 40. The next line needs 44 and does not fit. The guard is declared after f, so the
    // normal limit is back before the fixture cleans up.
    FileSizeLimit limit(40);
    ASSERT_TRUE(f.status.open_log_file("s.log", false));
    f.status.write_status_line("this line does not fit in the log any more");
    EXPECT_FALSE(f.state.gui_status.logging());
    // The error stands before the line that caused it, and that line is still shown: losing the
    // log costs no status output.
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"Opening log file s.log", "Error in Logfile - Closing",
                                                   "this line does not fit in the log any more"}));
    f.status.write_status_line("after");
    EXPECT_EQ(f.lines().back(), "after");
}

TEST(LogFile, FailureWhileALineIsOpen) {
    Fixture f;
    FileSizeLimit limit(40);
    ASSERT_TRUE(f.status.open_log_file("s.log", false));
    // These 31 characters exceed the 16 bytes left, so the log closes in the middle of a line. The
    // error gets a line of its own and the open text survives, to be completed by the next write.
    f.status.write_status_text("Loading a rather long file name");
    EXPECT_FALSE(f.status.logging());
    f.status.write_status_line(" done");
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"Opening log file s.log", "Error in Logfile - Closing",
                                                   "Loading a rather long file name done"}));
}

TEST(LogFile, BannerFailureClosesSilently) {
    Fixture f;
    FileSizeLimit limit(40);
    ASSERT_TRUE(f.status.open_log_file("s.log", false));
    // A banner is padded to 79 characters however short its text, far more than the 16 bytes left.
    // Unlike a failed status line, it puts no error line in the store.
    f.status.write_log_banner("x");
    EXPECT_FALSE(f.status.logging());
    EXPECT_EQ(f.lines().size(), 1u);
}

TEST(LogFile, OpenFailure) {
    Fixture f;
    EXPECT_FALSE(f.status.open_log_file(f.dir.str() + "/no/such/dir/x.log", false));
    EXPECT_FALSE(f.status.logging());
    ASSERT_EQ(f.lines().size(), 1u);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(f.lines()[0].rfind("File Error : ", 0), 0u);
}

TEST(LogFile, AppendKeepsTheOldText) {
    Fixture f;
    f.dir.write("s.log", "old\r\n");
    // The second argument asks for appending: the old text stays, and the notice itself is the
    // first thing added after it.
    ASSERT_TRUE(f.status.open_log_file("s.log", true));
    EXPECT_EQ(f.lines().back(), "Appending to log file s.log");
    f.status.close_log_file(true);
    EXPECT_EQ(f.log(), "old\r\nAppending to log file s.log\r\n");
}

TEST(LogfileCommand, ClosesWhileLoggingEvenWithAName) {
    Fixture f;
    FakeDialogs d;
    ASSERT_TRUE(f.status.open_log_file("s.log", false));
    // While a log is open the command only closes it: the name is ignored, no dialog is consulted
    // and no second file appears.
    f.status.cmd_logfile({false, "other.log", ""}, d);
    EXPECT_FALSE(f.status.logging());
    EXPECT_EQ(f.lines().back(), "Log file closed.");
    EXPECT_EQ(d.completions, 0);
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "other.log"));
}

TEST(LogfileCommand, Branches) {
    struct Case {
        const char* what;
        bool exists;
        bool macro_playing;
        bool lfr;
        std::string name;
        std::string mode;
        int answer;
        std::string last_line;
        int questions;
        std::string log_content;  // empty: the file is not (re)written
    };
    // For an existing file, the letter a appends and R overwrites without a question. A missing or
    // unknown letter leads to the question, unless a macro is playing, when the file is
    // overwritten. The _LFR form overwrites even with the letter A. With no name, a playing macro
    // gets an error line, and otherwise the chooser has to supply one.
    const Case cases[] = {
        {"new file", false, false, false, "s.log", "", -1, "Opening log file ", 0, "Opening log file "},
        {"exists, mode A", true, false, false, "s.log", "a", -1, "Appending to log file ", 0, "old\r\nAppending"},
        {"exists, mode R", true, false, false, "s.log", "R", -1, "Opening log file ", 0, "Opening"},
        {"exists, asks, overwrite", true, false, false, "s.log", "", 1, "Opening log file ", 1, "Opening"},
        {"exists, asks, append", true, false, false, "s.log", "", 2, "Appending to log file ", 1, "old\r\nAppending"},
        {"exists, asks, cancel", true, false, false, "s.log", "", 3, "Logfile command canceled. File not open.", 1, ""},
        {"exists, closed dialog", true, false, false, "s.log", "", -1, "Logfile command canceled. File not open.", 1, ""},
        {"exists, bad letter asks", true, false, false, "s.log", "X", 2, "Appending to log file ", 1, "old\r\nAppending"},
        {"macro plays: overwrite", true, true, false, "s.log", "", -1, "Opening log file ", 0, "Opening"},
        {"_LFR never asks", true, false, true, "s.log", "A", -1, "Opening log file ", 0, "Opening"},
        {"macro without a name", false, true, false, "", "", -1, "Parameter invalid (required during MACRO playback).", 0, ""},
        {"chooser cancelled", false, false, false, "", "", -1, "Logfile command canceled. File not open.", 0, ""},
    };
    for (const auto& c : cases) {
        Fixture f;
        FakeDialogs d;
        d.answer = c.answer;
        if (c.exists) f.dir.write("s.log", "old\r\n");
        f.state.gui_status.SetMacroPlaying(c.macro_playing);
        f.status.cmd_logfile({c.lfr, c.name, c.mode}, d);
        ASSERT_FALSE(f.lines().empty()) << c.what;
        // Only the start is compared, because the name that FakeDialogs builds includes a
        // directory path.
        EXPECT_EQ(f.lines().back().rfind(c.last_line, 0), 0u) << c.what << ": " << f.lines().back();
        EXPECT_EQ(d.questions, c.questions) << c.what;
        f.status.close_log_file(true);
        if (c.log_content.empty()) {
            // Here the command left the file alone: either the old text is still there, or no file
            // exists and the read gives an empty string.
            EXPECT_EQ(f.log(), c.exists ? "old\r\n" : "") << c.what;
        } else {
            EXPECT_EQ(f.log().rfind(c.log_content, 0), 0u) << c.what << ": " << f.log();
        }
    }
}

TEST(LogfileCommand, DialogTexts) {
    Fixture f;
    FakeDialogs d;
    f.dir.write("s.log", "old\r\n");
    // The answer is left at -1, so the command is cancelled after the question; by then the fake
    // has recorded the texts.
    f.status.cmd_logfile({false, "s.log", ""}, d);
    EXPECT_EQ(d.last_title, "Specify output LOG file!");
    EXPECT_EQ(d.last_filter, "VNK Logfile (*.log) | *.log");
    EXPECT_EQ(d.last_question,
              "Logfile Already Exists!|The specified file already exists. Do you want to Overwrite the file, "
              "Append to the file, or Cancel the Operation?|&Overwrite|&Append|&Cancel");
}

// With no user to ask, a relative name is joined to the directory, an absolute one is kept, and an
// empty name or a pattern is refused. The question returns -1, the same as a closed dialog, so the
// command cancels and leaves an existing file untouched.
TEST(LogfileCommand, PlainDialogsForCommandLineTools) {
    PlainLogfileDialogs d;
    EXPECT_EQ(d.complete_output_file("x.log", "", "", "/tmp/w"), "/tmp/w/x.log");
    EXPECT_EQ(d.complete_output_file("/a/x.log", "", "", "/tmp/w"), "/a/x.log");
    EXPECT_EQ(d.complete_output_file("", "", "", "/tmp/w"), std::nullopt);
    EXPECT_EQ(d.complete_output_file("*.log", "", "", "/tmp/w"), std::nullopt);
    EXPECT_EQ(d.ask_three_buttons("", "", "", "", ""), -1);
}

TEST(Sinks, StdoutOnATerminalRedrawsPartialLinesInPlace) {
    VirtualClock clock;
    NullEventPump pump;
    SessionState state(clock, pump);
    std::ostringstream out;
    // The last argument makes the sink treat the stream as a terminal, so the redrawing can be
    // checked in a string.
    StdoutStatusSink sink(out, false, true);
    StatusOutput status(state, &sink);
    status.write_status_line("\x01>go");
    status.write_status_text("Loading");
    status.write_status_text("..");
    status.write_status_line(" done");
    status.write_status_text("Erasing |");
    status.write_status_text("\b/");
    status.end_status_text();
    status.write_status_text("x");
    status.write_status_text("\b\b");
    status.end_status_text();
    // Growth is written as the added characters alone, so ".." simply follows Loading. An edit
    // returns to the start of the line and rewrites it. When x shrinks to nothing, a space covers
    // it and a second carriage return goes back to the start.
    EXPECT_EQ(out.str(), ">go\nLoading.. done\nErasing |\rErasing /\n"
                         "x\r \r\n");
}

// Without a terminal (a pipe, a build log) every line appears once, when it ends; a line
// still open at a flush or at the end is written then.
TEST(Sinks, StdoutWithoutATerminalWritesEachLineOnce) {
    struct Case {
        const char* what;
        std::function<void(StatusOutput&, StdoutStatusSink&)> run;
        const char* before_end;  // the output before the sink goes away
        const char* after_end;   // the output once it has
    };
    // Lines go out as edited, so ten trailing spaces taken back by ten backspaces do not show.
    // After a flush, what was already written counts: Loading grown to "Loading.. done" adds only
    // ".. done", while abc changed to abX no longer begins with the written text and goes out
    // whole.
    const Case cases[] = {
        {"progress marks edited by backspaces",
         [](StatusOutput& s, StdoutStatusSink&) {
             s.write_status_line("\x01>load");
             s.write_status_text("Downloading object data ...          ");
             s.write_status_text("\b\b\b\b\b\b\b\b\b\b");
             s.write_status_line(" Done.");
         },
         ">load\nDownloading object data ... Done.\n", ">load\nDownloading object data ... Done.\n"},
        {"a partial line waits for its end",
         [](StatusOutput& s, StdoutStatusSink&) {
             s.write_status_text("Erasing |");
             s.write_status_text("\b/");
         },
         "", "Erasing /\n"},
        {"flush writes the open line; its end adds only the rest",
         [](StatusOutput& s, StdoutStatusSink& sink) {
             s.write_status_text("Loading");
             sink.flush();
             sink.flush();
             s.write_status_text("..");
             s.write_status_line(" done");
             s.write_status_line("next");
         },
         "Loading\n.. done\nnext\n", "Loading\n.. done\nnext\n"},
        {"a flushed line later edited is written whole",
         [](StatusOutput& s, StdoutStatusSink& sink) {
             s.write_status_text("abc");
             sink.flush();
             s.write_status_text("\bX");
             s.end_status_text();
         },
         "abc\nabX\n", "abc\nabX\n"},
        {"an open line flushed and never extended is not repeated",
         [](StatusOutput& s, StdoutStatusSink& sink) {
             s.write_status_text("Waiting");
             sink.flush();
             s.end_status_text();
         },
         "Waiting\n", "Waiting\n"},
        {"empty lines stay lines",
         [](StatusOutput& s, StdoutStatusSink&) {
             s.write_status_line("");
             s.write_status_line("x");
         },
         "\nx\n", "\nx\n"},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        NullEventPump pump;
        SessionState state(clock, pump);
        std::ostringstream out;
        {
            // The sink lives in an inner block because destroying it can write a line that is
            // still open; out is declared outside so that this late text can be read.
            auto sink = std::make_unique<StdoutStatusSink>(out);
            EXPECT_FALSE(sink->terminal());
            StatusOutput status(state, sink.get());
            c.run(status, *sink);
            EXPECT_EQ(out.str(), c.before_end) << c.what;
            status.set_sink(nullptr);
        }
        EXPECT_EQ(out.str(), c.after_end) << c.what;
    }
}

TEST(Sinks, StdoutOnATerminalEndsAnOpenLineAtTheEnd) {
    VirtualClock clock;
    NullEventPump pump;
    SessionState state(clock, pump);
    std::ostringstream out;
    {
        StdoutStatusSink sink(out, false, true);
        StatusOutput status(state, &sink);
        status.write_status_text("Downloading ...");
        // On a terminal a flush adds no line end. That comes only when the sink is destroyed, so
        // whatever is printed next starts on a fresh line.
        sink.flush();
        EXPECT_EQ(out.str(), "Downloading ...");
        status.set_sink(nullptr);
    }
    EXPECT_EQ(out.str(), "Downloading ...\n");
}

// Lines into a pipe or a file are held and written many at a time; the first after a quiet
// spell goes at once, the rest at flush_output(), a partial line's flush or the end.
std::string read_available(int fd) {
    std::string got;
    char buffer[4096];
    // On an empty non-blocking pipe read returns -1, and at the end of the data 0; both stop the
    // loop. On a blocking pipe this would wait for as long as a write end stays open.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    return got;
}

TEST(Sinks, LinesForAPipeAreHeldAndWrittenTogether) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_NONBLOCK), 0);
    std::ostringstream out;
    int held_calls = 0;
    {
        StdoutStatusSink sink(out);
        // Both periods are an hour, so time does not end the hold during the test. After the first
        // line, output leaves only through a flush or the destructor.
        ASSERT_TRUE(sink.hold_lines(pipe_fds[1], [&] { ++held_calls; }, std::chrono::hours(1), std::chrono::hours(1)));
        StdoutStatusSink other(out);
        EXPECT_FALSE(other.hold_lines(pipe_fds[1])) << "one sink holds at a time";
        StdoutStatusSink terminal(out, false, true);
        EXPECT_FALSE(terminal.hold_lines(pipe_fds[1])) << "a terminal shows every line as it comes";

        sink.line_added("one", false);
        EXPECT_EQ(read_available(pipe_fds[0]), "one\n") << "the first line goes at once";
        sink.line_added("two", false);
        // The open line and its change are merged while they are held, so flush_output() writes
        // the final text alone.
        sink.line_added("Programming ", true);
        sink.last_line_changed("Programming ...", false);
        EXPECT_EQ(read_available(pipe_fds[0]), "");
        EXPECT_GE(held_calls, 1) << "the caller hears that lines wait";
        sink.flush_output();
        EXPECT_EQ(read_available(pipe_fds[0]), "two\nProgramming ...\n");

        sink.line_added("Erasing ", true);
        sink.flush();
        EXPECT_EQ(read_available(pipe_fds[0]), "Erasing \n") << "a flush writes the open line";
        // The flush has already written "Erasing " with a line end, so only the rest, done, is
        // left to go out.
        sink.last_line_changed("Erasing done", false);
        sink.line_added("last", false);
        EXPECT_EQ(out.str(), "") << "held lines go to the descriptor, not the stream";
    }
    EXPECT_EQ(read_available(pipe_fds[0]), "done\nlast\n") << "the end writes what is held";
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

// A line after a pause goes out at once, with those held before it: the start of a burst and
// a lone line are seen when they come.
TEST(Sinks, AHeldLineAfterAPauseGoesOutWithTheOnesBefore) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_NONBLOCK), 0);
    std::ostringstream out;
    {
        StdoutStatusSink sink(out);
        // The sink's time, kept here: a busy machine's pause cannot end the hold early.
        auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(5);
        // The time moves only when the test adds to it, so both sides of the 200 ms pause can be
        // hit exactly.
        sink.time_source = [&now] { return now; };
        ASSERT_TRUE(sink.hold_lines(pipe_fds[1], {}, std::chrono::hours(1), std::chrono::milliseconds(200)));
        sink.line_added("a", false);
        now += std::chrono::milliseconds(199);
        // b comes 199 ms after a, one short of the pause, and is held. c then comes a full 200 ms
        // after b and takes b out with it.
        sink.line_added("b", false);
        EXPECT_EQ(read_available(pipe_fds[0]), "a\n");
        now += std::chrono::milliseconds(200);
        sink.line_added("c", false);
        EXPECT_EQ(read_available(pipe_fds[0]), "b\nc\n");
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

// Held lines survive the ways a program ends without its destructors: exit(), a stop signal,
// an abort and a crash each write them before the program goes.
TEST(Sinks, HeldLinesReachThePipeWhenTheProgramEndsAbruptly) {
    struct Case {
        const char* what;
        std::function<void()> end;
        int exit_code;  // -1: killed by `signal`
        int signal;
    };
    const std::vector<Case> cases = {
        {"exit", [] { std::exit(3); }, 3, 0},
        {"SIGTERM", [] { ::raise(SIGTERM); }, -1, SIGTERM},
        {"abort", [] { std::abort(); }, -1, SIGABRT},
        {"SIGSEGV", [] { ::raise(SIGSEGV); }, -1, SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        // The endings under test finish a whole process, so each runs in a forked child while the
        // parent reads the pipe and the exit status.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_fds[0]);
            // No core file for the crash cases.
            rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            // The default action comes after the sink's handler (not a sanitizer's report).
            ::signal(SIGSEGV, SIG_DFL);
            // Never destroyed: the end comes first.
            static auto* out = new std::ostringstream;
            static auto* sink = new StdoutStatusSink(*out);
            // Code 99 means that holding was refused, and 98 below that the ending returned;
            // neither matches an expected result. _exit skips the exit handlers the child
            // inherited from the test program.
            if (!sink->hold_lines(pipe_fds[1], {}, std::chrono::hours(1), std::chrono::hours(1))) ::_exit(99);
            sink->line_added("first", false);
            // The first line goes out at once, but this one and the next are held for up to an
            // hour, so they reach the pipe only if the ending itself writes them.
            sink->line_added("second", false);
            sink->line_added("third", false);
            c.end();
            ::_exit(98);
        }
        ::close(pipe_fds[1]);
        std::string got;
        char buffer[256];
        // This pipe blocks, so read gives 0 only when no write end is left open. The parent has
        // closed its copy, so that happens once the child is gone; with the copy open the loop
        // would not finish.
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe_fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(got, "first\nsecond\nthird\n");
        if (c.exit_code >= 0) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "the signal still ends the program";
            EXPECT_EQ(WTERMSIG(status), c.signal);
        }
    }
}

TEST(Sinks, CallbackGetsFinishedLines) {
    VirtualClock clock;
    NullEventPump pump;
    SessionState state(clock, pump);
    std::vector<std::string> got;
    // The callback gets a line when it ends, with the marker byte removed. "tw" alone is still
    // open, so the count stays at 1 until "o" completes it to "two".
    CallbackStatusSink sink([&](std::string_view l) { got.emplace_back(l); });
    StatusOutput status(state, &sink);
    status.write_status_line("\x01one");
    status.write_status_text("tw");
    EXPECT_EQ(got.size(), 1u);
    status.write_status_line("o");
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two"}));
}

} // namespace
} // namespace varnok
