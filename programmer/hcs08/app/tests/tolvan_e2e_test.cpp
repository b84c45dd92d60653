// TolvanHCS08 started as a program, offscreen, against the simulated board: it connects,
// runs its first command and stays until it is asked to end (SIGTERM here, as a desktop
// session ends it), storing its connection settings; command-line errors end it with their
// codes; a second start ends at once.
#include <gtest/gtest.h>

#include <signal.h>

#ifndef BREVIK_PROGRAM
#define BREVIK_PROGRAM ""  // these tests name their program
#endif
#include "platform/ini_file.h"
#include "program_support.h"

namespace varnok::e2e {
namespace {

const std::string kProgram = TOLVAN_PROGRAM;

class Started {
public:
    Started(const ProgramFolder& dir, std::vector<std::string> args)
        : program_(std::move(args), environment(dir, source_data()), kProgram) {}
    Program& operator*() { return program_; }
    Program* operator->() { return &program_; }

private:
    Program program_;
};

TEST(TolvanHCS08, StartsConnectsAndStoresItsSettingsWhenEnded) {
    ProgramFolder dir;
    Started p(dir, {"USB1"});
    ASSERT_TRUE(p->wait_for("BDM ORVANE detected")) << p->out << p->err;
    // A second start brings the first forward and ends at once.
    {
        Program second({}, environment(dir, source_data()), kProgram);
        EXPECT_EQ(second.wait_exit(), 0) << second.out << second.err;
    }
    ASSERT_EQ(::kill(p->pid(), SIGTERM), 0);
    EXPECT_EQ(p->wait_exit(), 0) << p->out << p->err;
    const IniFile desk = IniFile::load(dir.path() / "cfg" / "TolvanHCS08.DSK");
    EXPECT_EQ(desk.read_int("STARTUP", "PORT", 0), 21) << read_file(dir.path() / "cfg" / "TolvanHCS08.DSK");
    EXPECT_EQ(desk.read_int("STARTUP", "INTERFACE_SELECTION", -1), 1);
    EXPECT_FALSE(desk.read_string("SAVESETTINGS", "PRGFILEPATH", "").empty());
    EXPECT_FALSE(desk.read_string("MAINWIN", "MAINWIN_WIDTH", "").empty());
}

// Without a display a cable that never answers ends the programmer with 1: the dialog
// names the cable once it has been asked, and gives up at once instead of taking Connect
// again; the cable is asked (and waited for) once.
TEST(TolvanHCS08, ASilentCableIsNamedAndGivenUpWithoutADisplay) {
    ProgramFolder dir;
    auto env = environment(dir, source_data());
    env.push_back("VARNOK_SIM_FAULT=cable_dead");
    Program p({"USB1"}, env, kProgram);
    EXPECT_EQ(p.wait_exit(), 1) << p.out << p.err;
    const std::string named = "VARNOK Connection Manager: Can't communicate with BDM Interface Cable. Check power and "
                              "connections.";
    const std::string missing =
        first_missing(p.err, {named, "VARNOK Connection Manager: Cable Detected : No\n", "no display to ask on - Abort."});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << p.err;
    // The start-up prompt comes before any port is open and is answered with Connect; after
    // the cable was asked, no more.
    EXPECT_EQ(p.err.find("no display to ask on - Connect", p.err.find(named)), std::string::npos) << p.err;
    const std::string lost = "Could not contact VNK Hardware Interface.";
    EXPECT_NE(p.out.find(lost), std::string::npos) << p.out;
    EXPECT_EQ(p.out.find(lost, p.out.find(lost) + 1), std::string::npos) << p.out;
}

TEST(TolvanHCS08, CommandLineErrorsEndWithTheirCodes) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {{"LPT9"}, 43, "Error - Invalid command line parameter(LPT9)."},
        {{"USB1", "FREQ"}, 42, "Error in frequency on command line."},
        {{"PORT=2", "INTERFACE=USBORVANE"}, 54, "Error in Port/Interface settings on commandline."},
        {{"/NCL08SYNC", "x!"}, 93, "Error in command-line /NCL08SYNC options."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        ProgramFolder dir;
        Program p(c.args, environment(dir, source_data()), kProgram);
        EXPECT_EQ(p.wait_exit(), c.code) << p.out << p.err;
        EXPECT_NE((p.out + p.err).find(c.text), std::string::npos) << p.out << p.err;
    }
    ProgramFolder dir;
    Program help({"--help"}, environment(dir, source_data()), kProgram);
    EXPECT_EQ(help.wait_exit(), 0);
    EXPECT_NE(help.out.find("Usage: TolvanHCS08"), std::string::npos);
}

} // namespace
} // namespace varnok::e2e
