// The target command set over the real background-debug layer (its target operation table,
// and the link control, Hcs08BdmLink, over Hcs08Probe) and the simulated cable
// and HCS08: start-up connect, run control, breakpoint bytes after a lost link, a hot attach
// to a running target, and the link's hooks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "session/command/command_loop.h"
#include "session/hcs08/bdm_link.h"
#include "session/hcs08/command_set.h"
#include "sim_rig.h"

namespace varnok::hcs08 {
namespace {

// The demo program in RAM: counts COUNT ($80) from 1 to 10 into TOTAL ($81), then BGND at
// $011A. Assembled by our assembler (examples/hcs08/demo.asm).
const std::vector<std::uint8_t> kDemo = {
    0xA6, 0x52, 0xC7, 0x18, 0x02, 0x45, 0x04, 0x00, 0x94, 0x3F, 0x80, 0x3F, 0x81, 0x3F, 0x82, 0x3C,
    0x80, 0xCD, 0x01, 0x1D, 0xB6, 0x80, 0xA1, 0x0A, 0x26, 0xF5, 0x82, 0x20, 0xE3, 0xB6, 0x82, 0xBB,
    0x80, 0xB7, 0x82, 0xB6, 0x81, 0xA9, 0x00, 0xB7, 0x81, 0x81};

class SimBoard : public ::testing::Test {
protected:
    void SetUp() override { build({}); }

    // The board, the cable stack and the packet layer come from the packet layer's rig; the
    // command set and its loop sit on them as the program puts them.
    void build(const sim::cable::SimulatorConfig& config) {
        // A board built again: what sits on the old one goes first.
        gui.reset();
        commands.reset();
        loop.reset();
        link.reset();
        rig = std::make_unique<bdm::testing::SimRig>(config, 0);
        sim = rig->sim.get();
        bdm = &rig->probe;
        parts = &rig->bdm;
        opener = &rig->opener;
        bdm->set_debugger_hooks(&hooks);
        link = std::make_unique<Hcs08BdmLink>(*bdm, *opener);
        loop = std::make_unique<CommandLoop>(rig->state, rig->status, tables);
        loop->messages().output_enabled = true;
        commands = std::make_unique<Hcs08CommandSet>(*loop, bdm->target(), *link);
        gui = std::make_unique<Hcs08GuiCommands>(*commands);
        loop->set_gui_commands(gui.get());
    }

    void connect(std::vector<std::string> arguments = {}, int port_number = 21) {
        rig->dialog.port = port_number;
        commands->startup().selected_port = port_number;
        commands->startup_connect(arguments);
        rig->lines.clear();
    }
    std::vector<std::string> run(const std::vector<std::string>& input) {
        rig->lines.clear();
        for (const auto& l : input) loop->type_line(l);
        return rig->lines;
    }
    bool has_line(std::string_view text) const { return rig->has_line(text); }
    sim::hcs08::Hcs08Target& target() { return sim->target(); }

    CommandTables tables{hcs08::target_command_table()};
    bdm::DebuggerHooks hooks;
    std::unique_ptr<bdm::testing::SimRig> rig;
    sim::cable::Simulator* sim = nullptr;
    bdm::Hcs08Probe* bdm = nullptr;
    // The layer's parts, where a test looks at what went over the link.
    bdm::Hcs08Parts* parts = nullptr;
    bdm::testing::SimRig::Replug* opener = nullptr;
    std::unique_ptr<Hcs08BdmLink> link;
    std::unique_ptr<CommandLoop> loop;
    std::unique_ptr<Hcs08CommandSet> commands;
    std::unique_ptr<Hcs08GuiCommands> gui;
};

TEST_F(SimBoard, StartupConnectResetsIntoBackgroundAndRunsTheDemo) {
    connect();
    ASSERT_TRUE(target().in_active_background());
    EXPECT_EQ(rig->dialog.shown, 0);
    target().load(0x0100, kDemo);
    run({"PC 100", "BR 11A", "GO", "REG"});
    EXPECT_TRUE(has_line("Preset breakpoint encountered.")) << ::testing::PrintToString(rig->lines);
    EXPECT_TRUE(has_line("PC:011A A:0A HX:0400 SP:03FF")) << ::testing::PrintToString(rig->lines);
    EXPECT_EQ(target().peek(0x81), 0x00);
    EXPECT_EQ(target().peek(0x82), 0x37);  // 1 + 2 + ... + 10
    run({"STEP", "STEP", "REG"});
    EXPECT_TRUE(has_line("PC:0100")) << ::testing::PrintToString(rig->lines);
    EXPECT_TRUE(target().protocol_violations().empty()) << target().protocol_violations().front();
}

TEST_F(SimBoard, SoftwareBreakpointsAndCountersAreTakenOutAfterEveryRun) {
    connect();
    target().load(0x0100, kDemo);
    // More breakpoints than the debug module holds: the later ones are background opcodes in
    // RAM. A counter on the loop's first instruction is one too.
    run({"PC 100", "BR 0105", "BR 0109", "BR 0114", "BR 011A", "COUNTER 010F", "COUNT", "GO"});
    for (std::uint16_t a : {0x0105, 0x0109, 0x010F, 0x0114, 0x011A})
        EXPECT_EQ(target().peek(a), kDemo[a - 0x100]) << std::hex << a;
    EXPECT_FALSE(has_line("Could not write")) << ::testing::PrintToString(rig->lines);
}

TEST_F(SimBoard, ALinkLostDuringARunIsReconnectedAndNoBreakpointByteStays) {
    connect();
    target().load(0x0100, kDemo);
    // An endless loop at $0300 and breakpoints the run never reaches.
    target().load(0x0300, std::vector<std::uint8_t>{0x20, 0xFE});
    run({"BR 0105", "BR 0109", "BR 0114", "BR 011A", "PC 300"});
    const int opens_before = opener->opens;
    rig->pump.at = rig->pump.steps + 200;
    rig->pump.hook = [this] { sim->usb_link().faults().dead = true; };
    run({"GO"});
    EXPECT_EQ(rig->dialog.shown, 1) << "the connection dialog came once";
    EXPECT_GT(opener->opens, opens_before);
    for (std::uint16_t a : {0x0105, 0x0109, 0x0114, 0x011A})
        EXPECT_EQ(target().peek(a), kDemo[a - 0x100]) << std::hex << a;
    EXPECT_TRUE(target().in_active_background());
    EXPECT_FALSE(rig->state.target_running);
}

TEST_F(SimBoard, ALinkLostForGoodLeavesTheBytesForTheNextChance) {
    connect();
    target().load(0x0100, kDemo);
    target().load(0x0300, std::vector<std::uint8_t>{0x20, 0xFE});
    run({"BR 0105", "BR 0109", "BR 0114", "BR 011A", "PC 300"});
    // The user gives up: the session ends, the bytes could not be put back.
    rig->dialog.results = {ModalResult::abort};
    rig->pump.at = rig->pump.steps + 200;
    rig->pump.hook = [this] { sim->usb_link().faults().dead = true; };
    run({"GO"});
    EXPECT_TRUE(rig->state.abort_requested) << "Abort ends the session";
    EXPECT_EQ(target().peek(0x011A), kBackgroundOpcode) << "the link was gone: nothing could be written";
    // The cable comes back before the program ends: the shut-down puts the bytes back.
    sim->usb_link().faults() = {};
    rig->state.abort_requested = false;
    bdm->raw().rearm_transport();
    commands->target_shutdown();
    for (std::uint16_t a : {0x0105, 0x0109, 0x0114, 0x011A})
        EXPECT_EQ(target().peek(a), kDemo[a - 0x100]) << std::hex << a;
}

TEST_F(SimBoard, HotAttachIdentifiesTheCableBeforeMeasuringTheClock) {
    sim::cable::SimulatorConfig config;
    config.transport = sim::cable::CableTransport::UsbHighSpeed;
    config.cable.high_speed = true;
    config.cable.major = 5;
    config.cable.minor = 25;
    build(config);
    // A running target: an endless loop in flash, started by a plain reset.
    target().load(0x1900, std::vector<std::uint8_t>{0x20, 0xFE});
    target().load(0xFFFE, std::vector<std::uint8_t>{0x19, 0x00});
    target().reset(sim::hcs08::ResetCause::Pin);
    ASSERT_FALSE(target().in_active_background());
    const unsigned resets = target().reset_count();
    rig->keys.press_at_poll(5, 'x');
    connect({"RUNNING"}, 22);
    EXPECT_TRUE(commands->startup().started_running);
    EXPECT_TRUE(target().in_active_background());
    EXPECT_EQ(target().reset_count(), resets) << "a hot attach never resets the target";
    // The clock the layer measured is the target's, on the high-speed cable's scale.
    const double measured = bdm->extension().bdc_frequency();
    EXPECT_NEAR(measured, target().bdc_clock_hz(), target().bdc_clock_hz() * 0.05);
}

// The profiler over the real debug module: every sample is an instruction of the demo,
// most of them in its loop.
TEST_F(SimBoard, ProfileSamplesTheDemoUntilItsBackgroundInstruction) {
    connect();
    target().load(0x0100, kDemo);
    run({"PC 100", "PROFILE"});
    EXPECT_TRUE(has_line("Clearing profile info ... Done.")) << ::testing::PrintToString(rig->lines);
    ASSERT_FALSE(rig->lines.empty());
    EXPECT_EQ(rig->lines.back().rfind("Profiling... (data_points = ", 0), 0u) << rig->lines.back();
    std::uint64_t total = 0;
    for (std::uint32_t a = 0; a < 0x10000; ++a) {
        if (!commands->profile_counts()[a]) continue;
        total += commands->profile_counts()[a];
        EXPECT_TRUE(a >= 0x0100 && a < 0x0100 + kDemo.size()) << std::hex << a;
    }
    EXPECT_GT(total, 0u);
    EXPECT_TRUE(commands->target_stopped);
    EXPECT_TRUE(target().in_active_background());
    run({"REG"});
    EXPECT_TRUE(has_line("PC:011B")) << ::testing::PrintToString(rig->lines);
}

// Raw bytes through the packet layer: the cable's voltage escape answers, an unknown
// command byte gets no answer and leaves the link usable.
TEST_F(SimBoard, RawCableCommandsReportWhetherTheCableTookThem) {
    connect();
    run({"_SEND8 7 2"});
    EXPECT_TRUE(has_line("SENDING $07 $02 Success.")) << ::testing::PrintToString(rig->lines);
    run({"_SEND8 7 FE"});
    EXPECT_TRUE(has_line("SENDING $07 $FE Failure.")) << ::testing::PrintToString(rig->lines);
    EXPECT_EQ(rig->dialog.shown, 0) << "a refused command by hand is no lost link";
    run({"_12R C058"});
    // The original firmware's version text "4.00" in cable memory.
    EXPECT_TRUE(has_line("C058 34 2E 30 30 ")) << ::testing::PrintToString(rig->lines);
}

TEST_F(SimBoard, PortHooksAndReArm) {
    connect();
    int closes = 0;
    link->set_close_hook([&] { ++closes; });
    bdm->raw().drop_link();
    EXPECT_FALSE(link->link_good());
    link->init_transport();
    EXPECT_TRUE(link->link_good());
    link->set_reset_delay(250);
    EXPECT_EQ(parts->connection().reset_delay(), 250);
    link->pulse_reset();  // a USB link has no reset line: nothing goes over the wire
    commands->target_shutdown();
    EXPECT_EQ(closes, 1);
}

// DUMP reads through the read cache, refilled for the command: a line per block read, not a
// transfer per byte, and what it shows is what the target holds now.
TEST_F(SimBoard, DumpReadsBlocksAndShowsTheTargetsBytes) {
    connect();
    std::vector<std::uint8_t> image(0x1000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    target().load(0x2000, image);
    auto transfers_of = [&](const std::string& line) {
        const auto before = parts->codec().stats().usb_writes;
        run({line});
        return parts->codec().stats().usb_writes - before;
    };
    const auto one_byte = transfers_of("DUMP 2000 2000");
    const auto four_kb = transfers_of("DUMP 2000 2FFF");
    // The command's own overhead (the link check) is in both; 4 KB adds at most 63 lines.
    EXPECT_LE(four_kb - one_byte, 63u);
    const auto out = run({"DUMP 2FF0 2FFF"});
    ASSERT_EQ(out.size(), 3u);  // the echo, the dump's heading, one line
    std::string expected = "00002FF0";
    for (std::size_t i = 0xFF0; i < 0x1000; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", image[i]);
        expected += hex;
    }
    EXPECT_EQ(out[2], expected);
    // A change behind the debugger's back shows at the next DUMP: nothing stale is kept.
    target().load(0x2FF0, std::vector<std::uint8_t>{0xA5});
    EXPECT_EQ(run({"DUMP 2FF0 2FF0"}).at(2), "00002FF0 A5");
    EXPECT_FALSE(commands->memory().cache_enabled());
}

// The read cache over the board's target operation table: lines are block reads the table
// makes, the last line stops at $FFFF, the debug module's FIFO costs no transfer, and a long
// that runs past $FFFF (which the table itself refuses) wraps to $0000 as it always did.
TEST_F(SimBoard, TheReadCacheReadsThroughTheTable) {
    connect();
    std::vector<std::uint8_t> image(0x40);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0xC3 ^ (i * 5));
    target().load(0x2000, image);
    target().load(0xFFF0, std::vector<std::uint8_t>(image.begin(), image.begin() + 16));
    Hcs08MemoryAccess& memory = commands->memory();
    memory.set_cache_enabled(true);
    memory.invalidate_cache();
    const auto before = parts->codec().stats().usb_writes;
    for (std::uint32_t a = 0x2000; a < 0x2040; ++a) EXPECT_EQ(memory.read_memory_byte(a), image[a - 0x2000]) << a;
    for (std::uint32_t a = 0xFFF0; a <= 0xFFFF; ++a) EXPECT_EQ(memory.read_memory_byte(a), image[a - 0xFFF0]) << a;
    EXPECT_EQ(memory.cache_stats().fills, 2u) << "one block read per line";
    const auto after_lines = parts->codec().stats().usb_writes;
    EXPECT_LE(after_lines - before, 4u);
    EXPECT_EQ(memory.read_memory_byte(kFifoHigh), 0);
    EXPECT_EQ(memory.read_memory_word(kFifoHigh), 0);
    EXPECT_EQ(parts->codec().stats().usb_writes, after_lines) << "the FIFO is never read";

    memory.set_cache_enabled(false);
    const std::uint32_t wrapped = std::uint32_t{target().peek(0xFFFE)} << 24 | std::uint32_t{target().peek(0xFFFF)} << 16 |
                                  std::uint32_t{target().peek(0x0000)} << 8 | target().peek(0x0001);
    EXPECT_EQ(memory.read_memory_long(0xFFFE), wrapped);
    EXPECT_EQ(memory.read_memory_word(0x2001), static_cast<std::uint16_t>(image[1] << 8 | image[2]));
    EXPECT_EQ(memory.read_wrapped(0x12000, AccessSize::byte), image[0]) << "bits above 16 are dropped";
    // A block across the end of the space goes on at $0000.
    std::vector<std::uint8_t> block(4);
    ASSERT_TRUE(memory.read_block_wrapped(0xFFFE, block));
    EXPECT_EQ(block, (std::vector<std::uint8_t>{target().peek(0xFFFE), target().peek(0xFFFF), target().peek(0x0000),
                                                target().peek(0x0001)}));
    EXPECT_TRUE(target().protocol_violations().empty()) << target().protocol_violations().front();
}

}  // namespace
}  // namespace varnok::hcs08
