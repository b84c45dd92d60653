#pragma once
// Bad input and faults on a family's simulated board, written once for every family: each
// gets its message in the windowed build and its exit code in the script build, no block that
// did not program is reported as programmed or verified, and the next command works.
//
// A family instantiates the suite with a description `F` of its rig and files:
//   using Rig, Setup                  the engine rig and its set-up (with `build`, `secured`)
//   algorithm, base, stem             the shipped algorithm file, its base answer ("" for
//                                     none) and its file type (".S8P")
//   damaged_algorithms()              edits of the algorithm file, each with its code and lines
//   program_file(dir), long_program_file(dir)
//                                     an object file that programs quickly, and one long enough
//                                     for a key to stop
//   damage_checksum(text), checksum_untouched
//                                     a changed data digit, and the addresses nothing may reach
//   outside_records, outside_message, inside_address, outside_address
//                                     records partly outside the module, and what says so
//   part(rig), flash_byte(rig, a), link_faults(rig), protect_upper_flash(rig),
//   verify_error_line                 the simulated part, its bytes and faults
//   INSTANTIATE_TYPED_TEST_SUITE_P(Family, EngineFaults, F);
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programmer/common/testing/engine_driver.h"

namespace varnok::programmer::testing {

inline std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// An algorithm file changed by `edit`: the line it breaks and what the engine says.
struct AlgorithmCase {
    const char* what;
    std::function<void(std::string&)> edit;
    int code;
    std::vector<std::string> messages;
};

template <class F>
class EngineFaults : public ::testing::Test {
protected:
    using Rig = typename F::Rig;

    static typename F::Setup setup(Build build, bool secured = false) {
        typename F::Setup s;
        s.build = build;
        s.secured = secured;
        return s;
    }

    static auto& engine(Rig& rig) {
        if constexpr (requires { *rig.engine; }) return *rig.engine;
        else return rig.engine;
    }

    // The family's algorithm file chosen (from the command line, or the file chooser and the
    // base prompt, as the build asks).
    static int choose_module(Rig& rig, const fs::path& file) {
        if (rig.build == Build::windowed) {
            rig.queued.queue = {file.string()};
            if (*F::base) rig.queued.queue.push_back(F::base);
            return rig.run("CM");
        }
        return rig.run("CM " + file.string() + (*F::base ? std::string(" ") + F::base : std::string()));
    }

    // The module chosen, erased, and the file to program named.
    static void prepared(Rig& rig, const fs::path& object_file) {
        ASSERT_EQ(choose_module(rig, data_file(F::algorithm)), 0) << rig.all_text();
        ASSERT_EQ(rig.run("EM"), 0) << rig.all_text();
        ASSERT_EQ(name_object_file(rig, object_file), 0) << rig.all_text();
    }

    static int name_object_file(Rig& rig, const fs::path& object_file) {
        if (rig.build == Build::windowed) {
            rig.queued.queue = {object_file.string()};
            return rig.run("SS");
        }
        return rig.run("SS " + object_file.string());
    }
};

TYPED_TEST_SUITE_P(EngineFaults);

// ---- algorithm files ------------------------------------------------------------------------

TYPED_TEST_P(EngineFaults, DamagedAlgorithmFilesAreRefusedWithTheirMessageAndTheNextChoiceWorks) {
    using F = TypeParam;
    for (const Build build : {Build::script, Build::windowed}) {
        for (const AlgorithmCase& c : F::damaged_algorithms()) {
            SCOPED_TRACE(std::string(c.what) + " (" + build_name(build) + ")");
            TempDir dir;
            std::string bytes = read_bytes(data_file(F::algorithm));
            c.edit(bytes);
            const fs::path bad = dir.path() / (std::string("BAD") + F::stem);
            write_bytes(bad, bytes);
            typename TestFixture::Rig rig(this->setup(build));
            const std::size_t from = rig.line_count();
            EXPECT_EQ(this->choose_module(rig, bad), c.code);
            const std::string said = rig.text_since(from);
            for (const auto& m : c.messages) EXPECT_NE(said.find(m), std::string::npos) << m << "\n" << said;
            EXPECT_FALSE(this->engine(rig).module().chosen);
            EXPECT_FALSE(this->engine(rig).slots().active(command::PM));
            // The target is fine: the good file can be chosen at once.
            EXPECT_EQ(this->choose_module(rig, data_file(F::algorithm)), 0) << rig.all_text();
            EXPECT_TRUE(this->engine(rig).module().chosen);
        }
    }
}

TYPED_TEST_P(EngineFaults, AMissingAlgorithmFileIsNamed) {
    using F = TypeParam;
    typename TestFixture::Rig rig(this->setup(Build::script));
    EXPECT_EQ(this->choose_module(rig, std::string("/nonexistent/NONE") + F::stem), exit_code::algorithm_missing);
    EXPECT_TRUE(rig.has_line(std::string(F::stem) + " file does not exist."));
}

// ---- object files ----------------------------------------------------------------------------

TYPED_TEST_P(EngineFaults, AnObjectFileWithABadChecksumProgramsNothing) {
    using F = TypeParam;
    for (const Build build : {Build::script, Build::windowed}) {
        SCOPED_TRACE(build_name(build));
        TempDir dir;
        const fs::path good = F::program_file(dir.path());
        std::string text = read_bytes(good);
        F::damage_checksum(text);
        write_bytes(dir.path() / "bad.s19", text);
        typename TestFixture::Rig rig(this->setup(build));
        ASSERT_NO_FATAL_FAILURE(this->prepared(rig, dir.path() / "bad.s19"));
        EXPECT_EQ(rig.run("PM"), exit_code::bad_srecord);
        EXPECT_TRUE(rig.has_line("Invalid Checksum in S-Record file.")) << rig.all_text();
        EXPECT_TRUE(rig.has_line("Error reading S record file.")) << rig.all_text();
        EXPECT_FALSE(rig.has_line("Programmed."));
        for (std::uint32_t a = F::checksum_untouched.first; a < F::checksum_untouched.second; ++a)
            ASSERT_EQ(F::flash_byte(rig, a), 0xFF) << std::hex << a;
        // Nothing is verified from it either, and a good file programs next.
        EXPECT_EQ(rig.run("VM"), exit_code::bad_srecord);
        EXPECT_EQ(rig.run("VC"), exit_code::no_object_file);
        EXPECT_EQ(this->name_object_file(rig, good), 0);
        EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
    }
}

TYPED_TEST_P(EngineFaults, AddressesOutsideTheModuleStopTheScriptAndAskTheUser) {
    using F = TypeParam;
    TempDir dir;
    std::ofstream(dir.path() / "outside.s19") << F::outside_records;
    {
        typename TestFixture::Rig rig(this->setup(Build::script));
        ASSERT_NO_FATAL_FAILURE(this->prepared(rig, dir.path() / "outside.s19"));
        EXPECT_EQ(rig.run("PM"), exit_code::serial_parse_or_range);
        EXPECT_TRUE(rig.has_line(F::outside_message)) << rig.all_text();
        EXPECT_EQ(F::flash_byte(rig, F::inside_address), 0xFF);
    }
    for (const char* answer : {"N", "Y"}) {
        SCOPED_TRACE(answer);
        typename TestFixture::Rig rig(this->setup(Build::windowed));
        ASSERT_NO_FATAL_FAILURE(this->prepared(rig, dir.path() / "outside.s19"));
        rig.queued.queue = {answer};
        const std::optional<std::uint8_t> outside_before = F::flash_byte(rig, F::outside_address);
        const int code = rig.run("PM");
        EXPECT_EQ(rig.queued.questions.back(), "All S record addresses not in range or module. Continue ?");
        if (std::string(answer) == "N") {
            EXPECT_EQ(code, exit_code::cancelled);
            EXPECT_EQ(F::flash_byte(rig, F::inside_address), 0xFF);
        } else {
            // The user goes on: what lies in the module is programmed, the rest is left alone.
            EXPECT_EQ(code, 0) << rig.all_text();
            EXPECT_TRUE(rig.has_line("Programmed."));
            EXPECT_EQ(F::flash_byte(rig, F::inside_address), 0x01);
            EXPECT_EQ(F::flash_byte(rig, F::outside_address), outside_before);
            EXPECT_NE(outside_before, std::optional<std::uint8_t>(0x01));
        }
    }
}

// ---- the part --------------------------------------------------------------------------------

TYPED_TEST_P(EngineFaults, AProtectedBlockIsAnErrorNeverVerifiedAndAResetClearsIt) {
    using F = TypeParam;
    for (const Build build : {Build::script, Build::windowed}) {
        SCOPED_TRACE(build_name(build));
        TempDir dir;
        typename TestFixture::Rig rig(this->setup(build));
        ASSERT_NO_FATAL_FAILURE(this->prepared(rig, F::program_file(dir.path())));
        // The upper flash protected until the next reset: the controller answers FPVIOL.
        F::protect_upper_flash(rig);
        EXPECT_EQ(rig.run("PM"), exit_code::programming);
        EXPECT_TRUE(rig.has_line("Error during programming.")) << rig.all_text();
        EXPECT_FALSE(rig.has_line("Programmed."));
        EXPECT_GT(F::part(rig).flash().counters().protection_errors, 0u);
        if (build == Build::windowed) rig.queued.queue = {"N"};
        EXPECT_EQ(rig.run("VM"), exit_code::verify_difference);
        EXPECT_TRUE(rig.has_line(F::verify_error_line)) << rig.all_text();
        EXPECT_FALSE(rig.has_line("Verified."));
        EXPECT_EQ(rig.run("VC"), exit_code::crc_mismatch);
        EXPECT_TRUE(rig.has_line("Error in block.")) << rig.all_text();
        // A reset takes the protection away; the module is chosen again and programs.
        EXPECT_EQ(rig.run("RE"), 0) << rig.all_text();
        EXPECT_TRUE(rig.has_line("Target has been RESET and is active."));
        ASSERT_EQ(this->choose_module(rig, data_file(F::algorithm)), 0) << rig.all_text();
        EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("VC"), 0) << rig.all_text();
    }
}

// ---- the link and the user ----------------------------------------------------------------

TYPED_TEST_P(EngineFaults, ADroppedLinkEndsTheScriptAndAfterReconnectingTheWindowedProgramGoesOn) {
    using F = TypeParam;
    TempDir dir;
    {
        typename TestFixture::Rig rig(this->setup(Build::script));
        ASSERT_NO_FATAL_FAILURE(this->prepared(rig, F::program_file(dir.path())));
        F::link_faults(rig).lost_after_go = true;
        EXPECT_EQ(rig.run("PM"), exit_code::transfer_failed);
        EXPECT_FALSE(rig.has_line("Programmed."));
    }
    typename TestFixture::Rig rig(this->setup(Build::windowed));
    ASSERT_NO_FATAL_FAILURE(this->prepared(rig, F::program_file(dir.path())));
    F::link_faults(rig).lost_after_go = true;
    EXPECT_EQ(rig.run("PM"), exit_code::programming);
    EXPECT_GE(rig.dialog.shown, 1);
    EXPECT_TRUE(rig.has_line("Error during programming.")) << rig.all_text();
    EXPECT_FALSE(rig.has_line("Programmed.")) << rig.all_text();
    // The target was reset in the middle of the programming: the flash is incomplete.
    rig.queued.queue = {"N"};
    EXPECT_EQ(rig.run("VM"), exit_code::verify_difference);
    EXPECT_FALSE(rig.has_line("Verified.")) << rig.all_text();
    // The reconnected target was reset: the module is chosen again, and programming completes.
    ASSERT_EQ(this->choose_module(rig, data_file(F::algorithm)), 0) << rig.all_text();
    EXPECT_EQ(rig.run("EM"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
    EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
}

TYPED_TEST_P(EngineFaults, EscapeStopsProgrammingAndTheNextRunCompletes) {
    using F = TypeParam;
    for (const Build build : {Build::script, Build::windowed}) {
        SCOPED_TRACE(build_name(build));
        TempDir dir;
        typename TestFixture::Rig rig(this->setup(build));
        ASSERT_NO_FATAL_FAILURE(this->prepared(rig, F::long_program_file(dir.path())));
        rig.keys.press_at_poll(rig.keys.polls() + 300, 27);
        EXPECT_EQ(rig.run("PM"), exit_code::cancelled);
        EXPECT_TRUE(rig.has_line("Canceled by user.")) << rig.all_text();
        EXPECT_FALSE(rig.has_line("Programmed."));
        if (build == Build::windowed) rig.queued.queue = {"N"};
        EXPECT_EQ(rig.run("VM"), exit_code::verify_difference);
        EXPECT_EQ(rig.run("PM"), 0) << rig.all_text();
        EXPECT_EQ(rig.run("VM"), 0) << rig.all_text();
    }
}

REGISTER_TYPED_TEST_SUITE_P(EngineFaults, DamagedAlgorithmFilesAreRefusedWithTheirMessageAndTheNextChoiceWorks,
                            AMissingAlgorithmFileIsNamed, AnObjectFileWithABadChecksumProgramsNothing,
                            AddressesOutsideTheModuleStopTheScriptAndAskTheUser,
                            AProtectedBlockIsAnErrorNeverVerifiedAndAResetClearsIt,
                            ADroppedLinkEndsTheScriptAndAfterReconnectingTheWindowedProgramGoesOn,
                            EscapeStopsProgrammingAndTheNextRunCompletes);

}  // namespace varnok::programmer::testing
