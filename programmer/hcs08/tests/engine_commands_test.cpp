// The commands beyond the program-and-verify path on the simulated board: trims on the
// small8k part (whose untrimmed clock runs 6% fast), serial numbers, the algorithm's own
// function, single bytes, range commands and their refusals, and the small commands.
#include <fstream>

#include <gtest/gtest.h>

#include "engine_rig.h"

namespace varnok::programmer::hcs08::testing {
namespace {

// Runs engine commands as text lines against a simulated board and compares the exit code, the log
// and the resulting flash bytes. Each test makes its own rig, chooses an algorithm with CM and
// usually erases with EM, since later commands need a chosen module and blank flash. Within a test
// the commands build on one another: bytes left by one are what the next reads, refuses or
// reports. This helper returns a whole file for comparison, and an empty string when it cannot be
// opened.
std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s, '\0');
    return s;
}

// Uses EXPECT because ASSERT needs a function returning void; a failed choice is recorded and the
// test goes on. After the erase the module's flash reads $FF, which the tests rely on.
EngineRig& chosen_flat60k(EngineRig& rig) {
    EXPECT_EQ(rig.run(choose("FLAT60K.S8P", "1080")), 0) << rig.all_text();
    EXPECT_EQ(rig.run("EM"), 0) << rig.all_text();
    return rig;
}

// ---- the small8k part: short table, fixed base, preserved trim --------------------------------

TEST(Small8k, TheTrimIsFoundProgrammedAndKeptByAModuleErase) {
    EngineRig rig({.profile = "small8k"});
    const double untrimmed = rig.target().clocks().bus_hz();
    // The ratio is to a 4 MHz bus, so the untrimmed clock has to lie between 4.22 and 4.26 MHz.
    EXPECT_NEAR(untrimmed / 4e6, 1.06, 0.005);
    ASSERT_EQ(rig.run("CM " + data_file("SMALL8K.S8P").string()), 0) << rig.all_text();
    const auto& info = rig.engine.loader().info();
    ASSERT_TRUE(info.trim_found) << rig.all_text();
    // Copied now, so the later comparisons keep the value that was found even if a command changes
    // the loader's information.
    const auto trim = static_cast<std::uint8_t>(info.trim_result);
    EXPECT_TRUE(rig.has_line("(Recommended Trim = $" + text::hex(trim, 2) + ")")) << rig.all_text();
    EXPECT_NE(trim, 0x80);
    // The search leaves the part on its trimmed clock.
    EXPECT_NEAR(rig.target().clocks().bus_hz() / 4e6, 1.0, 0.005);
    EXPECT_TRUE(rig.engine.slots().active(command::PT));
    EXPECT_TRUE(rig.engine.slots().listed(command::PT));

    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("PT"), 0) << rig.all_text();
    // The address has taken the place of the dollar sign and blanks that PT wrote at the end of
    // its text.
    EXPECT_TRUE(rig.has_line("Programming trim value $" + text::hex(trim, 2) + " to location 0FFAF Success."))
        << rig.all_text();
    EXPECT_EQ(rig.flash_byte(0xFFAF), trim);

    // The module erase keeps the preserved trim and leaves everything else erased.
    ASSERT_EQ(rig.run("SS " + fixture("small8k_image.s19").string()), 0);
    ASSERT_EQ(rig.run("PM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("VM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Preserving data before erase ... Done.")) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Re-programming preserved data")) << rig.all_text();
    EXPECT_EQ(rig.flash_byte(0xFFAF), trim);
    EXPECT_EQ(rig.flash_byte(0xE000), 0xFF);
    // The one byte checked here that does not read $FF after the erase.
    EXPECT_EQ(rig.flash_byte(0xFFBF), 0xFE);
    // The blank check ends at $FEFF, below both $FFAF with the kept trim and $FFBF with $FE, which
    // would fail it.
    EXPECT_EQ(rig.run("BR E000 FEFF"), 0) << rig.all_text();
}

TEST(Small8k, ATrimLocationHoldingAnotherValueIsRefused) {
    EngineRig rig({.profile = "small8k"});
    ASSERT_EQ(rig.run("CM " + data_file("SMALL8K.S8P").string()), 0) << rig.all_text();
    ASSERT_EQ(rig.run("EM"), 0);
    const auto trim = static_cast<std::uint8_t>(rig.engine.loader().info().trim_result);
    // Flipping the lowest bit gives a value that differs from the trim. The test needs it not to
    // be $FF, which would count as blank, so it relies on the search not finding $FE.
    const auto other = static_cast<std::uint8_t>(trim ^ 0x01);
    ASSERT_EQ(rig.run("PB FFAF " + text::hex(other, 2)), 0) << rig.all_text();
    // All three conditions for refusal are met: the byte is not blank, is not the trim and lies in
    // a preserved range.
    EXPECT_EQ(rig.run("PT"), exit_code::programming);
    EXPECT_TRUE(rig.has_line("Unable to program VNK Trim ($" + text::hex(trim, 2) + ") : Location $FFAF is not blank($" +
                             text::hex(other, 2) + ")."))
        << rig.all_text();
    // The refusal came before any programming, so the old byte is intact.
    EXPECT_EQ(rig.flash_byte(0xFFAF), other);
}

// ---- serial numbers ----------------------------------------------------------------------------

TEST(SerialNumbers, EachProgrammedNumberAdvancesTheFile) {
    TempDir dir;
    const fs::path file = dir.path() / "BOARD.SER";
    // Four digits "0098" at $2000.
    std::ofstream(file) << "04" << "00002000" << "303039" << "303039" << "303939" << "303839";
    EngineRig rig;
    chosen_flat60k(rig);
    ASSERT_EQ(rig.run("CS " + file.string()), 0) << rig.all_text();
    EXPECT_EQ(rig.view.config[ConfigField::next_serial], "Next Serial = 0098");
    ASSERT_EQ(rig.run("PS"), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Programming serial number 0098 at address $00002000 Success.")) << rig.all_text();
    // The file already holds the next number, 0099, while the flash checked below holds 0098.
    EXPECT_EQ(read_text(file), "0400002000303039303039303939303939");
    EXPECT_EQ(rig.view.config[ConfigField::next_serial], "Next Serial = 0099");
    for (std::uint16_t i = 0; i < 4; ++i) EXPECT_EQ(rig.flash_byte(0x2000 + i), "0098"[i]);

    // The next board: the number carries into the next digits.
    ASSERT_EQ(rig.run("EM"), 0);
    ASSERT_EQ(rig.run("PS"), 0) << rig.all_text();
    // From 0099 both last digits pass their highest value and return to 0, and the second digit
    // becomes 1, giving 0100.
    EXPECT_EQ(read_text(file), "0400002000303039303139303039303039");
    // Programming over a number already there fails and keeps the file as it was.
    EXPECT_EQ(rig.run("PS"), exit_code::serial_program);
    EXPECT_TRUE(rig.has_line(" Failed.")) << rig.all_text();
    EXPECT_EQ(read_text(file), "0400002000303039303139303039303039");
}

TEST(SerialNumbers, BadFilesAreNamed) {
    TempDir dir;
    EngineRig rig;
    chosen_flat60k(rig);
    EXPECT_EQ(rig.run("CS " + (dir.path() / "NONE.SER").string()), exit_code::file_missing);
    EXPECT_TRUE(rig.has_line(".SER file " + (dir.path() / "NONE.SER").string() + " not found."));
    // The second digit's lowest value is XX, which is not hexadecimal.
    std::ofstream(dir.path() / "BAD.SER") << "0200002000303039XX3039";
    EXPECT_EQ(rig.run("CS " + (dir.path() / "BAD.SER").string()), exit_code::serial_parse_or_range);
    EXPECT_TRUE(rig.has_line("Error reading Serial File "));
    // A number that cannot advance: programmed, then reported, the file untouched.
    std::ofstream(dir.path() / "LAST.SER") << "0100002010303939";
    // Choosing the file succeeds; the missing next number matters only once PS has programmed this
    // one.
    ASSERT_EQ(rig.run("CS " + (dir.path() / "LAST.SER").string()), 0);
    EXPECT_EQ(rig.run("PS"), exit_code::serial_advance);
    EXPECT_TRUE(rig.has_line("Error - Can NOT update Serial Number."));
    EXPECT_EQ(rig.flash_byte(0x2010), '9');
    EXPECT_EQ(read_text(dir.path() / "LAST.SER"), "0100002010303939");
}

// ---- the algorithm's own function ----------------------------------------------------------------

TEST(UserFunction, ProgramsItsParameterAndRefusesValuesOutsideItsRange) {
    EngineRig rig;
    chosen_flat60k(rig);
    // The algorithm file supplies this command, so its name NP is known only after the module is
    // chosen.
    ASSERT_TRUE(rig.engine.slots().active(command::first_user));
    EXPECT_EQ(rig.engine.slots().key(command::first_user), "NP");
    // Parameters are hexadecimal: 100 is 256, one above the limit of $FF.
    EXPECT_EQ(rig.run("NP 100"), exit_code::user_value_range);
    EXPECT_TRUE(rig.has_line("User parameter is not in the range 00000000 to 000000FF."));
    EXPECT_EQ(rig.run("NP 7E"), 0) << rig.all_text();
    EXPECT_TRUE(rig.has_line("Started.  Done.")) << rig.all_text();
    EXPECT_EQ(rig.flash_byte(0xFFBD), 0x7E);
    // The comment shows the value in decimal, $7E being 126.
    EXPECT_EQ(rig.view.comments[1], "NVPROT written, in effect after a reset: 126");
}

// ---- single bytes and ranges ------------------------------------------------------------------

struct CommandCase {
    const char* line;
    int code;
    // Null where only the exit code is checked.
    const char* message;
};

TEST(RangeCommands, RefuseWhatTheModuleDoesNotHold) {
    // The rows share one board and their order matters. The first leaves $12 $34 at $2000.
    // Programming $56 over $12 needs bits that are already cleared, so the readback fails and $12
    // stays, which the later blank check reports. That check passes from $2002 because it skips
    // both bytes, and the last two rows erase the range and find it blank.
    const CommandCase cases[] = {
        {"PB 2000 12 34 ; two bytes", 0, nullptr},
        {"PB 2000 56", exit_code::pb_readback, "Error during last byte programming."},
        {"PB 1800 12", exit_code::pb_start_outside, "Start address does not point into module."},
        {"PW 2000 1234", exit_code::inactive_command, "Selected command is not active for this module."},
        {"EW 2000 20FF", exit_code::inactive_command, "Selected command is not active for this module."},
        {"EB 1000 1100", exit_code::start_outside_module, "Starting address is not in module."},
        {"EB 2000 1FFF", exit_code::end_outside_module, "Ending address is not in module or is less than starting address."},
        {"EB 1080 2000", exit_code::end_outside_module, "Erase range is not contiguous memory."},
        {"EB 1800 1810", exit_code::start_outside_module, "Address range not in module."},
        {"BR 2000 20FF", exit_code::byte_not_erased, "Module byte not erased at address $02000 byte is $12."},
        {"BR 2002 20FF", 0, "Erased."},
        {"VR 2000 2001", exit_code::no_object_file, "Error - S record file not selected."},
        {"BR 2000 20FG", exit_code::bad_hex_parameter, "Error converting hexadecimal command number."},
        {"EB 2000 21FF", 0, "Memory range erase function complete."},
        {"BR 2000 21FF", 0, "Erased."},
    };
    EngineRig rig;
    chosen_flat60k(rig);
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Looking only at the text from this point on keeps a message printed by an earlier row
        // from satisfying this one.
        const std::size_t from = rig.line_count();
        EXPECT_EQ(rig.run(c.line), c.code) << rig.text_since(from);
        if (c.message) {
            EXPECT_NE(rig.text_since(from).find(c.message), std::string::npos) << rig.text_since(from);
        }
    }
}

TEST(RangeCommands, UploadAndShowARange) {
    TempDir dir;
    EngineRig rig;
    chosen_flat60k(rig);
    // The module starts at its base $1080, so $1000 lies below it.
    ASSERT_EQ(rig.run("PB 1000 1"), exit_code::pb_start_outside);
    ASSERT_EQ(rig.run("PB 1080 41 42 43"), 0);
    ASSERT_EQ(rig.run("UR 1080 109F " + (dir.path() / "range").string()), 0) << rig.all_text();
    // Two records of 16 bytes, no end record; the name took the default extension.
    EXPECT_EQ(read_text(dir.path() / "range.S19"), "S1131080414243FFFFFFFFFFFFFFFFFFFFFFFFFFA3\n"
                                                 "S1131090FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF5C\n");
    ASSERT_EQ(rig.run("SM 1080 1083"), 0);
    EXPECT_TRUE(rig.has_line("00001080 41 42 43 FF ")) << rig.all_text();
}

// ---- a word-program routine and access hooks (test algorithm WORDS.S8P) ------------------------

TEST(WordProgramming, BlocksAreWholeAlignedWordsWithGapsFilledFromTheChip) {
    TempDir dir;
    // An odd start, a one-byte gap inside a word and an odd end.
    std::ofstream(dir.path() / "odd.s19") << "S106200111223372\n"
                                           "S105200544553C\n";
    EngineRig rig;
    ASSERT_EQ(rig.run("CM " + fixture("WORDS.S8P").string() + " 1080"), 0) << rig.all_text();
    EXPECT_TRUE(rig.engine.slots().active(command::PW));
    EXPECT_TRUE(rig.engine.access().blocking_on());
    ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
    ASSERT_EQ(rig.run("SS " + (dir.path() / "odd.s19").string()), 0);
    // Taken after the erase, so that blocks it may have programmed do not count.
    const auto blocks = rig.engine.access().blocks_programmed;
    ASSERT_EQ(rig.run("PM"), 0) << rig.all_text();
    // One block of four whole words: the routine refuses anything else.
    EXPECT_EQ(rig.engine.access().blocks_programmed - blocks, 1u);
    // Five bytes come from the file; the three $FF are what the erased chip held at the missing
    // addresses.
    const std::uint8_t expected[] = {0xFF, 0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0xFF};
    for (std::uint16_t i = 0; i < 8; ++i) EXPECT_EQ(rig.flash_byte(0x2000 + i), expected[i]) << i;
    EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
    // The hooks bracketed the reads of the chip's present bytes (verify ends with one more
    // post-access run of its own).
    EXPECT_GT(rig.target().peek(0x00E0), 0);
    EXPECT_GT(rig.target().peek(0x00E1), 0);

    // Words are stored high byte first, so 1234 ABCD fills $3000 to $3003 with 12 34 AB CD.
    EXPECT_EQ(rig.run("PW 3000 1234 ABCD"), 0) << rig.all_text();
    EXPECT_EQ(rig.flash_byte(0x3000), 0x12);
    EXPECT_EQ(rig.flash_byte(0x3003), 0xCD);
    EXPECT_EQ(rig.run("PW 3005 1234"), exit_code::pw_odd_start);
    EXPECT_TRUE(rig.has_line("Start address is not on an aligned word boundary."));
}

// ---- the small commands and the command frame -----------------------------------------------

TEST(CommandFrame, InactiveCommandsAndTheCommandsThatNeedNoModule) {
    EngineRig rig;
    // No algorithm has been chosen yet, so module commands are refused, while DE and HE below run.
    EXPECT_EQ(rig.run("PM"), exit_code::inactive_command);
    EXPECT_TRUE(rig.has_line("Selected command is not active for this module."));
    EXPECT_EQ(rig.view.panel.back(), "Ready");
    EXPECT_EQ(rig.run("DE 0"), exit_code::bad_delay);
    EXPECT_TRUE(rig.has_line("Error specifying decimal delay in milliseconds."));
    // Measured on the simulated clock, so the test does not depend on the speed of the host.
    const double before = rig.simulated_seconds();
    EXPECT_EQ(rig.run("DE 250"), 0);
    EXPECT_GE(rig.simulated_seconds() - before, 0.25);
    EXPECT_TRUE(rig.has_line("Delaying.  Done."));
    EXPECT_EQ(rig.run("HE"), 0);
    EXPECT_TRUE(rig.has_line("Look at file cTolvan.doc for program information."));

    // GO starts the program and leaves only the commands that need no module.
    chosen_flat60k(rig);
    EXPECT_TRUE(rig.engine.slots().active(command::PM));
    EXPECT_EQ(rig.run("GO"), 0);
    EXPECT_FALSE(rig.engine.slots().active(command::PM));
    // The part is running its program and has left background mode; RE brings it back below.
    EXPECT_FALSE(rig.target().in_active_background());
    EXPECT_EQ(rig.run("RE"), 0);
    EXPECT_TRUE(rig.has_line("Target has been RESET and is active."));
    EXPECT_TRUE(rig.target().in_active_background());
    // Selecting a module is the current command again after the reset.
    EXPECT_EQ(rig.engine.current_command(), command::CM);

    EXPECT_EQ(rig.run("QU"), 0);
    EXPECT_TRUE(rig.engine.quit_requested());
}

TEST(CommandFrame, TheWindowedBuildAsksAndOnlyTheDelayEndsOnEscape) {
    EngineRig rig({.build = Build::windowed});
    // Answers are taken in order. 10g8 is not hexadecimal and is passed over for 1080, yet the
    // base address question is recorded only once.
    rig.queued.queue = {data_file("FLAT60K.S8P").string(), "10g8", "1080"};
    ASSERT_EQ(rig.run("CM"), 0) << rig.all_text();
    EXPECT_EQ(rig.queued.questions, (std::vector<std::string>{"Specify Programming Algorithm to Use!", "Base Address?"}));
    EXPECT_EQ(rig.engine.module().base, 0x1080u);
    // The pick list offers what the module supports.
    bool active = false;
    const int row = rig.engine.slots().pick_list_row_of_command(command::PM);
    EXPECT_EQ(rig.engine.slots().pick_list_item_text(row, active), "PM Program module      " + std::string(11, ' '));
    EXPECT_TRUE(active);

    rig.queued.queue = {"2000", "20FF"};
    // Cleared so that the comparison below sees only the questions BR asks.
    rig.queued.questions.clear();
    EXPECT_EQ(rig.run("BR"), 0) << rig.all_text();
    EXPECT_EQ(rig.queued.questions, (std::vector<std::string>{"Start Address?", "  End Address?"}));

    rig.queued.queue = {"1000"};
    EXPECT_EQ(rig.run("DE"), 0);
    // The poll count runs on through the whole test, so the key is set five polls from now. Code
    // 27 is Escape, and it arrives while the second delay is waiting; the first ran to its end
    // without a key.
    rig.keys.press_at_poll(rig.keys.polls() + 5, 27);
    rig.queued.queue = {"1000"};
    EXPECT_EQ(rig.run("DE"), exit_code::cancelled);
    EXPECT_TRUE(rig.has_line("Canceled by user."));
    // The program stays: the next command runs.
    EXPECT_EQ(rig.run("HE"), 0);
    EXPECT_TRUE(rig.has_line("Help file not found."));
    // In this build QU leaves by an exception, where the script build returned 0; both set the
    // quit request.
    EXPECT_THROW(rig.run("QU"), CommandException);
    EXPECT_TRUE(rig.engine.quit_requested());
}

} // namespace
} // namespace varnok::programmer::hcs08::testing
