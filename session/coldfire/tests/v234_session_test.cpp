// The V2/V3/V4 command set on the simulated V2 and V4 boards over the parallel-port cable and
// the USB cable: reset into background, breakpoints (PC breakpoint slots on the V4, HALT words
// in RAM on the V2), runs and steps, the link test, the recovery dialog and the protocol's
// error answers as a user sees them.
#include <algorithm>

#include "v234_session_fixture.h"

namespace varnok::coldfire::testing {
namespace {

using Lines = std::vector<std::string>;

bool has(const Lines& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

const V234Where kWheres[] = {{"cfv2", kParallelPort}, {"cfv2", kUsbPort}, {"cfv4", kParallelPort}, {"cfv4", kUsbPort}};

TEST(Cfv234Session, BreakpointsRunsAndStepsOnEachBoardAndPath) {
    for (const auto& w : kWheres) {
        SCOPED_TRACE(where_name(w));
        Cfv234Session s(w);
        const bool v4 = w.profile == "cfv4";
        EXPECT_EQ(s.rig.parts().run().hardware_breakpoint_slots(), v4 ? 4 : 1);
        EXPECT_EQ(s.cmds.pc(), s.loop_start()) << "reset into background at the reset vector";
        // Two breakpoints: both in PC breakpoint registers on the V4; on the V2 the first
        // takes its one slot and the second becomes a HALT word while the target runs.
        s.run({"BR " + s.at(0x10), "BR " + s.at(0x20), "PC " + s.at(0)});
        bool halt_word_seen = false;
        s.rig.on_replug = nullptr;
        const Lines out = s.run("G");
        EXPECT_TRUE(has(out, "Preset breakpoint encountered.")) << s.joined();
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 0x10);
        s.run("G");
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 0x20) << s.joined();
        halt_word_seen = s.word(s.loop_start() + 0x20) == v234::kHaltInstruction;
        EXPECT_FALSE(halt_word_seen) << "no HALT word is left in memory once stopped";
        s.expect_loop_intact();
        // Steps from a breakpoint's address move on, one instruction each.
        s.run("PC " + s.at(0x10));
        s.run("STEP");
        EXPECT_EQ(s.cmds.pc(), s.loop_start() + 0x12);
        s.run("NOBR");
        // GO without breakpoints and a key: the target is stopped where it runs, no reset.
        const unsigned resets = s.rig.board().reset_count();
        s.keys.press_at_poll(s.keys.polls() + 50, ' ');
        s.run("G");
        EXPECT_TRUE(s.rig.board().halted());
        EXPECT_EQ(s.rig.board().reset_count(), resets);
        EXPECT_GE(s.cmds.pc(), s.loop_start());
        EXPECT_LE(s.cmds.pc(), s.loop_end());
        EXPECT_TRUE(s.rig.board().violations().empty()) << s.rig.board().violations().front();
    }
}

TEST(Cfv234Session, RegistersIncludingControlRegistersMemoryFillAndVerify) {
    for (const auto& w : kWheres) {
        SCOPED_TRACE(where_name(w));
        Cfv234Session s(w);
        s.run({"D3 CAFEBABE", "A5 " + s.at(0x200), "SR 2710", "VBR " + long_to_hex(s.rig.ram())});
        const auto& r = s.cmds.registers();
        EXPECT_EQ(s.rig.parts().access().cfz_get_data_reg(3), 0xCAFEBABEu);
        EXPECT_EQ(s.rig.parts().access().cfz_get_add_reg(5), s.loop_start() + 0x200);
        EXPECT_EQ(s.rig.parts().model().cfz_get_ccr(), 0x2710);
        EXPECT_EQ(s.rig.parts().access().cfz_get_control(v234::kVbr), s.rig.ram());
        s.run("STATUS");
        EXPECT_EQ(r.d[3], 0xCAFEBABEu);
        // Fill and read back through the shared memory commands and the block transfers.
        const std::uint32_t a = s.loop_start() + 0x400;
        s.run("BF.L " + long_to_hex(a) + " " + long_to_hex(a + 0x3FC) + " A5A55A5A");
        std::vector<std::uint8_t> back(0x400);
        ASSERT_TRUE(s.rig.parts().access().cfz_get_data_block(a, 0x400, 4, back.data()));
        for (std::size_t i = 0; i < back.size(); i += 4) ASSERT_EQ(back[i], 0xA5) << i;
        EXPECT_EQ(*s.rig.board().peek(a + 0x3FF), 0x5A);
        EXPECT_EQ(*s.rig.board().peek(a + 0x400), 0x00) << "nothing past the end";
    }
}

TEST(Cfv234Session, ProtocolErrorsAreReportedAndTheNextCommandWorks) {
    for (const auto& w : kWheres) {
        SCOPED_TRACE(where_name(w));
        Cfv234Session s(w);
        auto& faults = s.rig.board().faults();
        const std::uint32_t a = s.loop_start() + 0x300;
        s.run("BF.L " + long_to_hex(a) + " " + long_to_hex(a) + " 11223344");
        // A slow cycle: not ready twice, then the value.
        faults.not_ready = 2;
        EXPECT_EQ(s.cmds.memory().read_memory_long(a), 0x11223344u);
        // A cycle that never ends is cut short by the DSACK; reported, the next read works.
        faults.hung_bus = true;
        s.cmds.memory().read_memory_long(a);
        EXPECT_TRUE(s.rig.parts().packets().last_access_failed());
        faults.hung_bus = false;
        EXPECT_EQ(s.cmds.memory().read_memory_long(a), 0x11223344u);
        // An illegal-command answer: the access fails, the next one works.
        faults.illegal = 1;
        s.cmds.memory().read_memory_long(a);
        EXPECT_TRUE(s.rig.parts().packets().last_access_failed());
        EXPECT_EQ(s.cmds.memory().read_memory_long(a), 0x11223344u);
        // A bus error where nothing answers: unreadable in the memory commands.
        faults.bus_errors = {{a, a + 3}};
        EXPECT_GT(s.cmds.memory().read_memory_byte(a), 0xFF);
        faults.bus_errors.clear();
        EXPECT_TRUE(s.cmds.link_check(false));
        EXPECT_TRUE(s.rig.board().violations().empty()) << s.rig.board().violations().front();
    }
}

TEST(Cfv234Session, ABitSlipIsRecoveredAndTheLinkTestPasses) {
    for (unsigned k : {1u, 5u, 16u}) {
        SCOPED_TRACE("slip " + std::to_string(k));
        Cfv234Session s;
        s.rig.parallel()->slip(k);
        const Lines out = s.run("D0 1");
        EXPECT_TRUE(has(out, "Illegal command error from CPU - try a RESET.")) << s.joined();
        EXPECT_EQ(s.ui.dialogs_shown, 0) << "the link test after the command passes";
        EXPECT_TRUE(s.run("D0 2").empty()) << s.joined();
        EXPECT_EQ(s.rig.parts().access().cfz_get_data_reg(0), 2u);
    }
}

TEST(Cfv234Session, TheLinkTestKeepsA0AndADeadLinkBringsTheDialog) {
    Cfv234Session s({"cfv2", kUsbPort});
    s.run("A0 600D");
    EXPECT_TRUE(s.cmds.link_check(true));
    EXPECT_EQ(s.rig.parts().access().cfz_get_add_reg(0), 0x600Du) << "A0 keeps its value";
    // A target that loses its power answers nothing: the command reports it and the
    // connection dialog comes until the target answers again.
    s.ui.on_show = [&] { s.rig.board().power_on(); };
    s.ui.answers = {ModalResult::connect};
    s.rig.board().power_off();
    const Lines out = s.run("TEST1");
    EXPECT_TRUE(has(out, "Error communicating to target processor - try a RESET.")) << s.joined();
    EXPECT_EQ(s.ui.dialogs_shown, 1);
    EXPECT_TRUE(s.cmds.link_check(false));
    // Abort in the dialog ends the session.
    s.ui.on_show = nullptr;
    s.ui.answers = {ModalResult::abort};
    s.rig.board().power_off();
    s.run("TEST1");
    EXPECT_TRUE(s.state.terminating()) << s.joined();
    EXPECT_EQ(s.ui.dialogs_shown, 2);
}

TEST(Cfv234Session, NosyncNeverTestsTheLink) {
    Cfv234Session s({"cfv2", kParallelPort}, false);
    const std::vector<std::string> args = {"NOSYNC"};
    s.cmds.startup_connect(args);
    EXPECT_FALSE(s.cmds.link_check_enabled());
    s.rig.board().power_off();
    s.lines.clear();
    s.run("TEST1");
    EXPECT_FALSE(has(s.lines, "Error communicating")) << s.joined();
    EXPECT_EQ(s.ui.dialogs_shown, 0);
}

TEST(Cfv234Session, CommandLineSwitches) {
    struct Row {
        std::vector<std::string> args;
        std::string error;  // the start's error line; empty: it starts
    };
    const Row rows[] = {
        {{"IO_DELAY_CNT", "0"}, "Error in io_delay_cnt number on command line."},
        {{"IO_DELAY_CNT"}, "Error in io_delay_cnt number on command line."},
        {{"RESET_DELAY", "x"}, "Error in reset_delay number on command line."},
        {{"PCI_DELAY"}, "Error in PCI_DELAY number on command line."},
        {{"GOTIL"}, "Error - invalid command line parameter."},
        {{"RESET_DELAY", "$10", "IO_DELAY_CNT", "3", "360_CHIP", "QUIET"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.front());
        Cfv234Session s({"cfv2", kParallelPort}, false);
        if (row.error.empty()) {
            s.cmds.startup_connect(row.args);
            EXPECT_EQ(s.rig.parts().run().reset_delay_ms(), 16);
            EXPECT_EQ(s.rig.parts().packets().io_delay_count(), 3);
            EXPECT_EQ(s.cmds.chip_mode(), ChipMode::mc68360);
            EXPECT_TRUE(s.state.quiet);
            EXPECT_TRUE(has(s.lines, "reset_delay set to 16 milliseconds.")) << s.joined();
            EXPECT_EQ(s.run("WATCHDOG"), Lines{"Command not available for 360 or 340 chips."});
        } else {
            EXPECT_THROW(s.cmds.startup_connect(row.args), CommandException);
            EXPECT_TRUE(has(s.lines, row.error) || (!s.ui.boxes.empty() && s.ui.boxes[0].find(row.error) == 0))
                << s.joined();
        }
    }
}

TEST(Cfv234Session, AStartWithRunningJoinsTheRunningTarget) {
    Cfv234Session s({"cfv2", kParallelPort}, false);
    s.rig.board().set_reset(true);
    s.rig.board().set_reset(false);  // running from its reset vector
    ASSERT_FALSE(s.rig.board().halted());
    s.keys.press_at_poll(20, ' ');
    const std::vector<std::string> args = {"RUNNING"};
    s.cmds.startup_connect(args);
    EXPECT_TRUE(has(s.lines, "Target is currently running, press any key to halt...")) << s.joined();
    EXPECT_TRUE(has(s.lines, "halted.")) << s.joined();
    EXPECT_TRUE(s.rig.board().halted());
    EXPECT_GE(s.cmds.pc(), s.loop_start());
    EXPECT_LE(s.cmds.pc(), s.loop_end());
}

// A download hands the layer whole block writes: over the USB cable and the programmer each
// sub-block of the block command is one transfer, none is cut short by the download's runs.
TEST(Cfv234Session, ADownloadFillsWholeSubBlocks) {
    for (const int port : {kUsbPort, kProgrammerPort}) {
        Cfv234Session s(V234Where{.profile = "cfv2", .port = port});
        const std::uint32_t sub = s.rig.parts().packets().block_limits().write / 4 * 4;
        const std::uint32_t base = s.rig.ram() + 0x1000;
        const std::uint32_t bytes = 8 * sub;
        std::string text;
        for (std::uint32_t a = 0; a < bytes; a += 16) {
            const std::uint32_t at = base + a;
            char head[16];
            std::snprintf(head, sizeof head, "S315%08X", at);
            std::string line = head;
            unsigned sum = 0x15 + (at >> 24) + (at >> 16 & 0xFF) + (at >> 8 & 0xFF) + (at & 0xFF);
            for (unsigned i = 0; i < 16; ++i) {
                const unsigned b = (a + i) & 0xFF;
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", b);
                line += hex;
                sum += b;
            }
            char check[8];
            std::snprintf(check, sizeof check, "%02X\n", ~sum & 0xFF);
            text += line + check;
        }
        const auto file = s.dir.write("blocks.s19", text + "S70500000000FA\n");
        const auto empty = s.dir.write("empty.s19", "S70500000000FA\n");
        auto transfers = [&] {
            const CableStats& c = s.rig.cable->stats();
            return s.rig.parts().packets().stats().packets + c.usb_packets + c.programmer_requests;
        };
        // What `command` transfers beyond the same command over a file without data.
        auto transfers_of = [&](const std::string& command) {
            const auto before_empty = transfers();
            s.run(command + " " + empty.string());
            const auto fixed = transfers() - before_empty;
            const auto before = transfers();
            s.run(command + " " + file.string());
            return transfers() - before - fixed;
        };
        // The download reads each block back as VERIFY reads it: the writes are what is left.
        const auto loaded = transfers_of("LOADV");
        const auto read_back = transfers_of("VERIFY");
        EXPECT_EQ(loaded - read_back, 8u) << where_name(V234Where{"cfv2", port}) << "\n" << s.joined();
        EXPECT_EQ(*s.rig.board().peek(base + bytes - 1), (bytes - 1) & 0xFF);
    }
}

}  // namespace
}  // namespace varnok::coldfire::testing
