// The HCS08 programmers' command line in both builds, PORT= with INTERFACE=, and the script
// build's pre-pass keywords on the power settings.
#include <gtest/gtest.h>

#include <fstream>

#include "base/session_state.h"
#include "engine_rig.h"
#include "programmer/common/command_line.h"
#include "shell/keyword_table.h"

namespace varnok::programmer::hcs08 {
namespace {

using testing::TempDir;

// Checks how command-line arguments become settings, a port choice or an error with its exact code
// and status line. Most tests are tables: each row is parsed afresh and the outcome compared, so
// rows do not depend on one another. Parsing comes first and records switches and scripts; a
// second step turns PORT= and INTERFACE= into a port and can fail on arguments that parsed well.
// The last test applies script keywords directly to power settings, without a command line.
struct Parsed {
    std::optional<CommandLineError> error;
    ProgrammerArguments args;
    std::vector<std::string> scripts_seen;
};

// Collects the script names through the callback while parsing runs, so names met before an error
// are kept.
Parsed parse(std::vector<std::string> args, ProgrammerBuild build) {
    Parsed p;
    p.error = parse_programmer_arguments(args, build, p.args,
                                         [&p](const std::string& name) { p.scripts_seen.push_back(name); });
    return p;
}

TEST(ProgrammerCommandLine, ErrorsGiveTheirLineAndCode) {
    TempDir dir;
    const std::string script = (dir.path() / "script.txt").string();
    // The file has to exist: the script build rejects a name it cannot find, as the missing.txt
    // row shows.
    std::ofstream(script) << "VM\n";
    struct Case {
        std::vector<std::string> args;
        ProgrammerBuild build;
        int code;
        std::string line;
    };
    const auto W = ProgrammerBuild::windowed;
    const auto S = ProgrammerBuild::script;
    // Some messages quote the argument and others do not: LPT9 is repeated in brackets, while a
    // bare 9 or ! is not. LPTADDR without a value still prints its empty brackets. HIDEAPP is
    // refused in the windowed build here but accepted in the script build by the next test.
    const std::vector<Case> cases = {
        {{"LPT9"}, W, 43, "Error - Invalid command line parameter(LPT9)."},
        {{"9"}, W, 43, "Error - Invalid command line parameter."},
        {{"9"}, S, 43, "Error - Invalid command line parameter."},
        {{"!"}, W, 43, "Error - Invalid command line parameter."},
        {{"hideapp"}, W, 43, "Error - Invalid command line parameter(hideapp)."},
        {{"ACTIVATECOMMAND=36"}, W, 43, "Error - Invalid command line parameter(ACTIVATECOMMAND=36)."},
        {{"FREQ"}, W, 42, "Error in frequency on command line."},
        {{"FREQ", "fast"}, S, 42, "Error in frequency on command line."},
        {{"LPTADDR"}, W, 42, "Error in lptport address on command line.()"},
        {{"LPTADDR", "XYZ"}, S, 42, "Error in lptport address on command line.(XYZ)"},
        {{"PCI_DELAY", "40"}, W, 42, "Error in pci_delay number on command line."},
        {{"BDM_SPEED"}, S, 42, "Error in bdm_speed number on command line."},
        {{"IO_DELAY_CNT", "70000"}, W, 42, "Error in io_delay_cnt number on command line."},
        {{"RESET_DELAY", "-1"}, S, 42, "Error in reset_delay number on command line."},
        {{"/NCL08SYNC", "x!"}, W, 93, "Error in command-line /NCL08SYNC options."},
        {{"missing.txt"}, S, 43, "Error - Invalid command line parameter(missing.txt)."},
        {{"ACTIVATECOMMAND=36"}, S, 43, "Error - Invalid command line parameter(ACTIVATECOMMAND=36)."},
        // The pre-pass of the script named first has run when FREQ fails.
        {{script, "FREQ"}, S, 42, "Error in frequency on command line."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Parsed p = parse(c.args, c.build);
        // Stops the test before the error is dereferenced below.
        ASSERT_TRUE(p.error);
        EXPECT_EQ(p.error->code, c.code);
        EXPECT_EQ(p.error->status_line, c.line);
    }
    // The callback ran once for the script although the arguments after it were rejected.
    EXPECT_EQ(parse({script, "FREQ"}, S).scripts_seen, std::vector<std::string>{script});
}

TEST(ProgrammerCommandLine, SwitchesAndTheirValues) {
    TempDir dir;
    const std::string script = (dir.path() / "script.txt").string();
    std::ofstream(script) << "VM\n";
    const auto S = ProgrammerBuild::script;
    const auto W = ProgrammerBuild::windowed;

    // A dollar sign marks hexadecimal and plain digits are decimal for FREQ: $16E3600 is 24000000.
    const Parsed hex = parse({"FREQ", "$16E3600"}, W), dec = parse({"FREQ", "24000000"}, W);
    ASSERT_FALSE(hex.error);
    EXPECT_EQ(hex.args.frequency, 24000000);
    EXPECT_EQ(dec.args.frequency, hex.args.frequency);
    // Unlike FREQ, LPTADDR reads its digits as hexadecimal with or without the dollar sign, so 378
    // means 0x378, which is 888. The next line also shows that case does not matter.
    EXPECT_EQ(parse({"LPTADDR", "378"}, W).args.lpt_address, 0x378u);
    EXPECT_EQ(parse({"lptaddr", "$378"}, W).args.lpt_address, 0x378u);
    EXPECT_EQ(parse({"ACTIVATECOMMAND=25"}, W).args.activate_commands, std::vector<int>{25});
    EXPECT_EQ(parse({"/NCL08SYNC", "100"}, W).args.ncl08_sync, 100);
    EXPECT_FALSE(parse({"/NCL08SYNC", "0"}, W).args.ncl08_sync);  // 0 keeps the default
    // Port numbers share one range: LPT3 and a bare 7 keep their number, PCI adds 10 and USB adds
    // 20, so PCI2 is 12 and USB1 is 21.
    EXPECT_EQ(parse({"LPT3"}, W).args.port, 3);
    EXPECT_EQ(parse({"7"}, W).args.port, 7);
    EXPECT_EQ(parse({"PCI2"}, W).args.port, 12);
    EXPECT_EQ(parse({"PORT=PCI4"}, W).args.port, 14);
    EXPECT_EQ(parse({"usb1"}, W).args.port, 21);

    const Parsed flags = parse({"!", "?", "HIDEAPP", "V", "NOSORT", "NOSCAN", "/NCL08", script}, S);
    // The flags below tell nothing if parsing stopped early, hence the hard stop.
    ASSERT_FALSE(flags.error);
    EXPECT_TRUE(flags.args.keep_on_failure && flags.args.keep_always && flags.args.hide);
    EXPECT_TRUE(flags.args.skip_range_check && flags.args.nosort && flags.args.noscan && flags.args.ncl08);
    EXPECT_EQ(flags.args.script, script);

    // The argument after a PCI, USB or PORT=PCI switch is an argument like any other: the
    // script named there is the one that runs.
    for (const char* port : {"PCI1", "USB1", "PORT=PCI1"}) {
        const Parsed p = parse({port, script}, S);
        ASSERT_FALSE(p.error) << port;
        EXPECT_EQ(p.args.script, script) << port;
        // Seen exactly once: the switch neither swallows the script as its value, as FREQ would,
        // nor causes it to be processed twice.
        EXPECT_EQ(p.scripts_seen, std::vector<std::string>{script}) << port;
    }
    // The last script named is the one that runs; each was pre-processed.
    const std::string other = (dir.path() / "other.txt").string();
    std::ofstream(other) << "EM\n";
    const Parsed two = parse({script, other}, S);
    EXPECT_EQ(two.args.script, other);
    EXPECT_EQ(two.scripts_seen.size(), 2u);

    EXPECT_TRUE(script_hidden({"hideapp"}));
    // The question mark overrides HIDEAPP, so the program stays visible.
    EXPECT_FALSE(script_hidden({"HIDEAPP", "?"}));
    EXPECT_FALSE(scan_network({"NOSCAN"}));
    // An Ethernet address given as the port makes the network scan unnecessary; a serial port does
    // not.
    EXPECT_FALSE(scan_network({"PORT=10.0.0.5"}));
    EXPECT_TRUE(scan_network({"PORT=COM1"}));
}

TEST(ProgrammerCommandLine, PortAndInterfaceTogether) {
    testing::EngineRig rig;  // a port list over the simulated board
    struct Case {
        std::vector<std::string> args;
        // Both optionals empty means success with no port chosen, which differs from an error.
        std::optional<int> code;  // an error
        std::optional<PortNumber> port;
    };
    // COM ports add 40, so COM2 is 42. INTERFACE= can change the number: USB2 becomes 102 with
    // VORTRAPRO, while COM3 stays 43 with VORTRAMAX. A cable that does not fit the port gives 54.
    // COMX fails because its COM prefix is known but its number is bad, whereas XYZ is passed
    // over. PORT=PCI1 makes no choice here because the parser stores it as a plain port number, as
    // PORT=PCI4 giving 14 shows above.
    const std::vector<Case> cases = {
        {{"PORT=COM2"}, {}, 42},
        {{"PORT=3"}, {}, 3},
        {{"PORT=USB1", "INTERFACE=USBORVANE"}, {}, 21},
        {{"INTERFACE=USBORVANE", "PORT=2"}, 54, {}},
        {{"PORT=USB2", "INTERFACE=VORTRAPRO"}, {}, 102},
        {{"PORT=COM3", "INTERFACE=VORTRAMAX"}, {}, 43},
        {{"PORT=5", "INTERFACE=BDMORVANE"}, 54, {}},
        {{"PORT=COMX"}, 54, {}},
        {{"PORT=XYZ"}, {}, {}},  // no port named: the other switches decide
        {{"PORT=PCI1"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        ProgrammerArguments a;
        // Even the rows expecting 54 must parse; their error belongs to the resolving step.
        ASSERT_FALSE(parse_programmer_arguments(c.args, ProgrammerBuild::windowed, a));
        std::optional<PortChoice> choice;
        const auto e = resolve_port_arguments(a, rig.cables.ports(), choice);
        if (c.code) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, *c.code);
            EXPECT_EQ(e->status_line, "Error in Port/Interface settings on commandline.");
        } else {
            EXPECT_FALSE(e);
            EXPECT_EQ(choice.has_value(), c.port.has_value());
            // The expectation above does not stop the test, so both sides are checked again before
            // they are dereferenced.
            if (choice && c.port) {
                EXPECT_EQ(choice->port, *c.port);
            }
        }
    }
    // An Ethernet address is entered in the port list and names its port.
    ProgrammerArguments a;
    ASSERT_FALSE(parse_programmer_arguments({"PORT=10.1.2.3"}, ProgrammerBuild::windowed, a));
    std::optional<PortChoice> choice;
    ASSERT_FALSE(resolve_port_arguments(a, rig.cables.ports(), choice));
    ASSERT_TRUE(choice);
    // The exact number depends on the port list, so the test asks for the Ethernet range from 61
    // up and then checks the address text of that port.
    EXPECT_GE(choice->port, 61);
    EXPECT_EQ(rig.cables.ports().ethernet_address_text(choice->port).find("10.1.2.3") != std::string::npos, true);
}

TEST(ProgrammerCommandLine, PrePassKeywordsSetThePowerSettings) {
    struct Case {
        int number;
        std::optional<std::int32_t> value;
        int voltage, power_off, relays, down, up;
        bool message;
    };
    // Starting from supply 128, power-off 0, relays 0, delays 1 and 2.
    const Case cases[] = {
        {22, 20, 0, 0, 0, 1, 2, false},   {22, 4, 0, 0, 0, 1, 2, false},   {22, 30, 128, 0, 0, 1, 2, false},
        {22, 2, 128, 0, 0, 1, 2, false},  {22, 50, 255, 0, 0, 1, 2, false}, {22, 0, 255, 0, 0, 1, 2, false},
        {22, 33, 128, 0, 0, 1, 2, true},  {23, 0, 128, 1, 0, 1, 2, false},  {23, 5, 128, 0, 0, 1, 2, false},
        {202, 1, 128, 0, 1, 1, 2, false}, {202, {}, 128, 0, 1, 1, 2, false}, {202, 0, 128, 0, 0, 1, 2, false},
        {3, 250, 128, 0, 0, 250, 2, false}, {4, 300, 128, 0, 0, 1, 300, false}, {0, {}, 128, 0, 0, 1, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // New settings for each row keep one keyword's effect out of the next.
        ConnectionSettings s;
        s.current_voltage = 128;
        s.power_off_on_exit = 0;
        s.use_relays = 0;
        s.power_down_delay = 1;
        s.power_up_delay = 2;
        std::vector<std::string> lines;
        apply_script_keyword(s, c.number, c.value, [&](std::string_view l) { lines.emplace_back(l); });
        EXPECT_EQ(s.current_voltage, c.voltage);
        EXPECT_EQ(s.power_off_on_exit, c.power_off);
        EXPECT_EQ(s.use_relays, c.relays);
        EXPECT_EQ(s.power_down_delay, c.down);
        EXPECT_EQ(s.power_up_delay, c.up);
        EXPECT_EQ(lines.size(), c.message ? 1u : 0u);
    }
    // The table the pre-pass reads.
    const CommandTable table(script_keyword_table());
    EXPECT_EQ(table.row_count(), 6);
    // Keys carry their leading colon, and a word the table does not hold gives -1.
    EXPECT_EQ(table.find_first(":DEVICEPOWER"), 22);
    EXPECT_EQ(table.find_first(":USEPRORELAY"), 202);
    EXPECT_EQ(table.find_first(":POWERDOWN"), -1);
}

} // namespace
} // namespace varnok::programmer::hcs08
