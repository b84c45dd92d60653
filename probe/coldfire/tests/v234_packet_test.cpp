// The ColdFire V2/V3/V4 layer on fakes: each path's bit, register and byte sequences, the
// checked transfer's recoveries, the accesses' packet and escape sequences, block splitting,
// and what the two builds' options change.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "v234_fakes.h"

namespace varnok::coldfire {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::Bytes;
using testing::kBusError;
using testing::kComplete;
using testing::kIllegal;
using testing::kNotReady;
using testing::ok;
using testing::Path;
using testing::V234FakeRig;

// ---- the packet on each path -------------------------------------------------------------

TEST(V234Packets, TheParallelCableShiftsAControlBitAndSixteenDataBitsKeepingBkpt) {
    // The fake port samples data bit 0 and shifts on each rising edge of bit 1. It counts a DSACK
    // on each rising edge of bit 6, and bit 2 is the BKPT level that this test follows. Comparing
    // the full list of data-register writes pins the waveform, not just the decoded word.
    V234FakeRig r;
    r.parts().packets().set_data_register(0xF8); // idle: BKPT asserted
    // Clearing after the idle write keeps that write out of the expected sequences. It empties the
    // recordings only: the port keeps its register value, so the packet starts from BKPT asserted.
    r.clear();
    r.port.answers = {ok(0xA5C3)};
    r.parts().packets().cfz_swap(0x2180);
    // The control bit takes three writes (F8, FA, F8). Each data bit then takes two, a low-clock
    // write that already holds the bit and a high-clock write, and one last F8 leaves the clock
    // low: 3 + 16 * 2 + 1 = 36 writes. For 0x2180 the data bit is set at bits 13, 8 and 7, which
    // gives the three F9, FB pairs.
    const Bytes rdreg_d0{0xF8, 0xFA, 0xF8, 0xF8, 0xFA, 0xF8, 0xFA, 0xF9, 0xFB, 0xF8, 0xFA, 0xF8,
                         0xFA, 0xF8, 0xFA, 0xF8, 0xFA, 0xF9, 0xFB, 0xF9, 0xFB, 0xF8, 0xFA, 0xF8,
                         0xFA, 0xF8, 0xFA, 0xF8, 0xFA, 0xF8, 0xFA, 0xF8, 0xFA, 0xF8, 0xFA, 0xF8};
    EXPECT_EQ(r.port.data_writes, rdreg_d0);
    EXPECT_EQ(r.port.words, std::vector<std::uint16_t>{0x2180});
    EXPECT_EQ(r.parts().packets().packet_status(), 0);
    EXPECT_EQ(r.parts().packets().packet_result(), 0xA5C3u);

    // GO raises BKPT (0xFC/0xFE); a packet after it keeps BKPT high with the usual values.
    r.clear();
    r.port.answers = {kIllegal};
    // The two extra arguments are the register values for clock low and clock high. Both have bit
    // 2 set, so BKPT is already high on the first write of the packet. 0x0C00 has bits 11 and 10
    // set, hence two FD, FF pairs.
    r.parts().packets().cfz_swap(0x0C00, 0xFC, 0xFE);
    const Bytes go{0xFC, 0xFE, 0xFC, 0xFC, 0xFE, 0xFC, 0xFE, 0xFC, 0xFE, 0xFC, 0xFE, 0xFD,
                   0xFF, 0xFD, 0xFF, 0xFC, 0xFE, 0xFC, 0xFE, 0xFC, 0xFE, 0xFC, 0xFE, 0xFC,
                   0xFE, 0xFC, 0xFE, 0xFC, 0xFE, 0xFC, 0xFE, 0xFC, 0xFE, 0xFC, 0xFE, 0xFC};
    EXPECT_EQ(r.port.data_writes, go);
    EXPECT_EQ(r.parts().packets().packet_status(), 1);
    EXPECT_EQ(r.parts().packets().packet_result(), 0xFFFFu);
    r.clear();
    // Called without explicit values, the packet has to take the BKPT level from what the previous
    // packet left in the data register. If it went back to 0xF8/0xFA, the target would see BKPT
    // fall again right after GO.
    r.parts().packets().cfz_swap(0x0C00);
    EXPECT_EQ(r.port.data_writes, go) << "BKPT stays high through a packet";
    EXPECT_EQ(r.port.words, std::vector<std::uint16_t>{0x0C00});
}

TEST(V234Packets, RegisterAddressesUpTo64AreNeverTouched) {
    V234FakeRig r;
    // 64 is the highest address that still counts as no register block, so this tests the edge of
    // the range. The rig's constructor has already linked the port, so the link is set again once
    // the base is changed.
    r.port.base = 64;
    CableLink link;
    link.port = &r.port;
    r.parts().packets().set_link(link);
    r.parts().packets().cfz_port_out_byte(64, 0x12);
    EXPECT_TRUE(r.port.data_writes.empty());
    EXPECT_EQ(r.parts().packets().cfz_port_in_byte(64), 0xFF);
    // With no register block there is no packet: it fails at once, as floating lines do.
    EXPECT_TRUE(r.parts().packets().cfz_bdm_transfer(0x0000, true));
    EXPECT_EQ(r.parts().packets().packet_status(), 1);
    // The fake holds its freeze flag true, and the 0xFF that a blocked read returns has the same
    // bit set. False therefore has to come from the missing register block and not from a status
    // value.
    EXPECT_FALSE(r.parts().run().cfz_freeze_asserted());
}

TEST(V234Packets, ThePciCardShiftsFifteenBitsAndReadsTheLastFromTheStatusRegister) {
    V234FakeRig r(Path::pci);
    // Data and control reads come from the shadows, 0xFF before anything was written.
    EXPECT_EQ(r.parts().packets().data_register(), 0xFF);
    r.parts().packets().cfz_port_out_byte(r.parts().packets().control_address(), 0x07);
    EXPECT_TRUE(r.card.port_writes.empty()) << "control writes are only kept";
    EXPECT_EQ(r.parts().packets().cfz_port_in_byte(r.parts().packets().control_address()), 0x07);
    // 0x25 is 100101 in binary. Its low five bits are 00101, so the field holds 5, placed from bit
    // 22 upwards.
    r.parts().packets().set_interface_speed(InterfaceKind::parallel, 0x25); // the card keeps 5 bits of it
    EXPECT_EQ(r.parts().packets().speeds().pci_field(), 0x05u << 22);
    // Three polls find the shifter busy and the fourth reads the finished packet, which is why
    // four status reads are expected below.
    r.card.busy_polls = 3;
    // The answer is odd on purpose. The status register delivers only the upper fifteen bits,
    // 0x1235 >> 1 = 0x091A, and the last 1 comes from bit 31 of the port register. Code that
    // dropped the sixteenth bit would return 0x1234.
    r.card.answer = ok(0x1235);
    r.parts().packets().cfz_swap(0x2180);
    // A count of one also shows that linking the card in the programmer build wrote no command,
    // unlike the debugger build at the end of this test.
    ASSERT_EQ(r.card.commands.size(), 1u);
    // The word to send sits three bits up and the speed field at bit 22: 0x88000000 | 0x01400000 |
    // 0x00010C00 = 0x89410C00.
    EXPECT_EQ(r.card.commands[0], 0x88000000u | (0x05u << 22) | (0x2180u << 3));
    EXPECT_EQ(r.card.polls, 4u);
    EXPECT_EQ(r.parts().packets().packet_status(), 0);
    EXPECT_EQ(r.parts().packets().packet_result(), 0x1235u);
    // The data register went to the card's port register (DSCLK low) and into the shadow.
    ASSERT_FALSE(r.card.port_writes.empty());
    // Only the low byte of the port register is compared. The upper bits of the write are left
    // open by this test.
    EXPECT_EQ(r.card.port_writes.back() & 0xFF, 0xF8u);
    EXPECT_EQ(r.parts().packets().data_register(), 0xF8);
    // A shifter that never gets done is given up: the packet reads as floating lines.
    r.card.busy_polls = 1u << 30;
    // With 2^30 busy polls the test finishes in reasonable time only if the wait has its own
    // limit. The card still holds a good answer of 0x1235, so status 1 and 0xFFFF show that the
    // unfinished result was not used.
    r.parts().packets().cfz_swap(0x0000);
    EXPECT_EQ(r.parts().packets().packet_status(), 1);
    EXPECT_EQ(r.parts().packets().packet_result(), 0xFFFFu);
    // Opening a card channel: the debugger leaves the shifter's command register at 0.
    V234FakeRig d(Path::pci, V234Options::debugger());
    EXPECT_EQ(d.card.commands, std::vector<std::uint32_t>{0});
}

TEST(V234Packets, TheCablesEmulateThePortRegisters) {
    V234FakeRig r(Path::usb);
    // Data and control read 0xFF until written, with no cable traffic; control writes stay home.
    EXPECT_EQ(r.parts().packets().data_register(), 0xFF);
    EXPECT_EQ(r.parts().packets().cfz_port_in_byte(r.parts().packets().control_address()), 0xFF);
    r.parts().packets().cfz_port_out_byte(r.parts().packets().control_address(), 0x07);
    EXPECT_TRUE(r.usb.sent.empty());
    r.parts().packets().set_data_register(0xF8);
    // The reply is one 16-bit word with the register value in its low byte, so 0x57 is the second
    // byte.
    r.usb.replies = {{0x00, 0x57}};
    EXPECT_EQ(r.parts().packets().cfz_port_in_byte(r.parts().packets().status_address()), 0x57);
    // Two messages in all: sub-code 1 writes the data register and sub-code 0 reads the status
    // register. Reading data or control back adds none, which keeps read-modify-write of the data
    // register free of USB round trips.
    EXPECT_EQ(r.sent(), (std::vector<Bytes>{{7, 1, 0xF8}, {7, 0}}));
    EXPECT_EQ(r.parts().packets().data_register(), 0xF8);
    // A DSACK is two data-register writes.
    r.clear();
    r.parts().packets().cfz_do_dsack();
    // The pulse is derived from the stored data register: 0xF8 with bit 6 cleared is 0xB8, then
    // 0xF8 again. The other lines, BKPT among them, keep their level.
    EXPECT_EQ(r.sent(), (std::vector<Bytes>{{7, 1, 0xB8}, {7, 1, 0xF8}}));
}

// ---- the checked transfer ----------------------------------------------------------------

TEST(V234Packets, CheckedTransferRecoversFromEachResponseCode) {
    struct Case {
        const char* what;
        V234Options options;
        std::vector<Answer> answers;
        // The answer to every packet after the listed ones are used up. Setting it to an error
        // models a target that does not recover.
        Answer otherwise;
        bool wait;
        bool error;
        // The counts cover the whole recovery: packets includes retries and NOPs, dsacks counts
        // the pulses seen by the port, and extra_clocks counts the clocks spent on getting back in
        // step with the target.
        unsigned packets;
        unsigned dsacks;
        unsigned extra_clocks;
        std::vector<int> messages;
        std::chrono::microseconds min_time;
    };
    const auto P = V234Options::programmer();
    const auto D = V234Options::debugger();
    // A waiting transfer retries a not-ready answer, pulses DSACK and tries again, so two
    // not-ready answers cost the programmer three packets and one DSACK. In the debugger, S = 0 on
    // the fourth packet is still an error, but without a message; staying not ready reports 24.
    // Out of step means the command and two NOPs with their DSACKs, then 17 extra clocks and 17
    // packets. A packet is 17 bits long, so single-clock shifts pass through every possible
    // alignment.
    const Case cases[] = {
        {"answer", P, {ok(0x1234)}, kComplete, true, false, 1, 0, 0, {}, 0us},
        {"not ready, not waiting", P, {kNotReady}, kComplete, false, false, 1, 0, 0, {}, 0us},
        {"programmer: not ready twice", P, {kNotReady, kNotReady, ok(1)}, kComplete, true, false, 3, 1, 0, {}, 1000us},
        {"programmer: not ready for ever", P, {}, kNotReady, true, true, 4, 2, 0, {}, 1000us},
        {"debugger: not ready, then S = 0 after the DSACK", D, {kNotReady, kNotReady, kNotReady, ok(7)}, kComplete,
         true, true, 4, 2, 0, {}, 100us},
        {"debugger: not ready for ever", D, {}, kNotReady, true, true, 4, 2, 0, {24}, 100us},
        {"bus error", P, {kBusError}, kComplete, true, true, 1, 1, 0, {}, 0us},
        {"illegal, the NOP clears it", P, {kIllegal, kComplete}, kComplete, false, true, 2, 1, 0, {}, 0us},
        {"illegal twice, the second NOP clears it", P, {kIllegal, kIllegal, kComplete}, kComplete, false, true, 3, 2, 0,
         {}, 0us},
        {"programmer: out of step for good", P, {}, kIllegal, false, true, 3 + 17, 2, 17, {}, 34000us},
        {"debugger: out of step for good", D, {}, kIllegal, false, true, 3 + 17, 2, 17, {27}, 34000us},
    };
    for (const Case& c : cases) {
        // Each case gets its own rig because the packet and clock statistics, the messages and the
        // illegal-command flag all belong to the rig and would otherwise add up.
        V234FakeRig r(Path::parallel, c.options);
        r.tracing();
        r.parts().packets().set_data_register(0xF8);
        r.clear();
        r.port.answers.assign(c.answers.begin(), c.answers.end());
        r.port.otherwise = c.otherwise;
        // Time is read from the rig's virtual clock, so the 34 ms minimum of the out-of-step cases
        // is checked without the test waiting that long.
        const auto start = r.clock.now();
        EXPECT_EQ(r.parts().packets().cfz_bdm_transfer(0x1980, c.wait), c.error) << c.what;
        EXPECT_EQ(r.parts().packets().stats().packets, c.packets) << c.what;
        EXPECT_EQ(r.port.dsacks, c.dsacks) << c.what;
        EXPECT_EQ(r.parts().packets().stats().extra_clocks, c.extra_clocks) << c.what;
        EXPECT_EQ(r.host.errors, c.messages) << c.what;
        EXPECT_GE(r.clock.now() - start, c.min_time) << c.what;
        EXPECT_LE(r.clock.now() - start, 100ms) << c.what << ": every recovery is bounded";
    }
    // Trace lines name what happened; the not-ready answer without waiting leaves 0.
    V234FakeRig d(Path::parallel, D);
    d.tracing();
    d.port.answers = {kNotReady, kNotReady, kNotReady, ok(7)};
    // The fourth answer has S = 0 and would pass as data in a fresh transfer. After this many
    // not-ready answers the debugger records a bus error in the trace, and that is the only place
    // where the reason shows, since no numbered message is sent.
    d.parts().packets().cfz_bdm_transfer(0x0000, true);
    EXPECT_TRUE(d.traced("Bus Error."));
    V234FakeRig n;
    n.port.answers = {kNotReady};
    n.parts().packets().cfz_bdm_transfer(0x0000, false);
    EXPECT_EQ(n.parts().packets().packet_result(), 0u);
    V234FakeRig i;
    i.port.answers = {kIllegal};
    i.parts().packets().cfz_bdm_transfer(0x1234, false);
    // The unscripted NOP answer has already cleared the target's illegal state here, yet the flag
    // stays set. The DUMP and FILL fallback depends on a caller being able to ask after the
    // transfer whether the command was refused.
    EXPECT_TRUE(i.parts().packets().illegal_command_seen());
    i.parts().packets().cfz_bdm_transfer(0x0000, false);
    EXPECT_FALSE(i.parts().packets().illegal_command_seen()) << "cleared by every checked transfer";
}

TEST(V234Packets, CheckedTransferOverTheCablesIsOneEscapeAndItsStatus) {
    struct Case {
        // The first byte is the cable's status code and the next two are the packet's data, high
        // byte first. The cable does the retries itself, so one escape replaces the whole recovery
        // sequence of the parallel path.
        Bytes reply;
        bool error;
        bool illegal;
        std::vector<int> debugger_messages;
    };
    // Any status other than 0 is an error. Codes 4 and 8 also set the illegal-command flag, and
    // codes 1 and 8 are the ones that raise messages 24 and 27 in the debugger, matching the
    // not-ready and out-of-step cases of the parallel cable.
    const Case cases[] = {
        {{0x00, 0x12, 0x34, 0x00}, false, false, {}},
        {{0x01, 0x00, 0x00, 0x00}, true, false, {24}},
        {{0x02, 0x00, 0x00, 0x00}, true, false, {}},
        {{0x04, 0x00, 0x00, 0x00}, true, true, {}},
        {{0x08, 0x00, 0x00, 0x00}, true, true, {27}},
    };
    for (const Case& c : cases) {
        for (const auto& options : {V234Options::programmer(), V234Options::debugger()}) {
            V234FakeRig r(Path::usb, options);
            r.usb.replies = {c.reply};
            // The status is cast to int because a byte would be printed as a character in the
            // failure text.
            EXPECT_EQ(r.parts().packets().cfz_bdm_transfer(0x2180, true), c.error) << int(c.reply[0]);
            EXPECT_EQ(r.parts().packets().illegal_command_seen(), c.illegal) << int(c.reply[0]);
            EXPECT_EQ(r.sent(), (std::vector<Bytes>{{7, 16, 0xFF, 0x21, 0x80}}));
            if (!c.error) {
                EXPECT_EQ(r.parts().packets().packet_result(), 0x1234u);
            }
            const std::vector<int> none;
            // The same reply runs through both builds. The error and the flag must agree, and only
            // the numbered message depends on the option.
            EXPECT_EQ(r.host.errors, options.numbered_messages ? c.debugger_messages : none) << int(c.reply[0]);
        }
    }
    // Without waiting the first operand is 0; a lost reply is an error, not a zero answer,
    // and goes to the build's failure policy (here the library's: the export fails).
    V234FakeRig r(Path::usb);
    r.parts().packets().cfz_bdm_transfer(0x0000, false);
    EXPECT_EQ(r.sent().back(), (Bytes{7, 16, 0x00, 0x00, 0x00}));
    r.usb.acknowledge = false;
    // With the link check on, the lost reply reaches the rig's failure policy, which throws. The
    // second rig below turns the check off, and the same loss then comes back as an error result
    // that the caller must look at.
    EXPECT_THROW(r.parts().packets().cfz_bdm_transfer(0x0000, false), CableLinkLost);
    V234FakeRig q(Path::usb);
    q.cable.set_link_check(false);
    q.usb.acknowledge = false;
    EXPECT_TRUE(q.parts().packets().cfz_bdm_transfer(0x0000, false));
}

// ---- escapes and their framing -----------------------------------------------------------

TEST(V234Escapes, EachAccessIsOneEscapeWithItsOperandsAndReply) {
    struct Case {
        const char* what;
        // Every access is wrapped to return a 32-bit value so that one table can hold them all.
        // Writes return 0, which is then their expected result.
        std::function<std::uint32_t(Cfv234Parts&)> run;
        Bytes reply;
        Bytes sent;
        std::uint32_t result;
    };
    // Replies to reads carry the value first, then a 16-bit status: a word sits in the first two
    // bytes and a byte in the second one. Escapes repeat the command word of the parallel path,
    // with the register number in its low bits, so D3 is 0x2183 and A7 is 0x218F. The next-long
    // accesses use the full READ and WRITE with an address, not DUMP and FILL. Byte writes are
    // widened to a word, 0xAB becoming 00 AB.
    const Case cases[] = {
        {"read long", [](auto& t) { return t.access().cfz_read_data_long(0x12345678); }, {0x11, 0x22, 0x33, 0x44, 0, 0},
         {7, 17, 0x19, 0x80, 0x12, 0x34, 0x56, 0x78}, 0x11223344},
        {"read word", [](auto& t) { return t.access().cfz_read_data_word(0x40000002); }, {0xAB, 0xCD, 0, 0, 0, 0},
         {7, 17, 0x19, 0x40, 0x40, 0x00, 0x00, 0x02}, 0xABCD},
        {"read byte", [](auto& t) { return t.access().cfz_read_data_byte(0x40000003); }, {0x00, 0x5A, 0, 0, 0, 0},
         {7, 17, 0x19, 0x00, 0x40, 0x00, 0x00, 0x03}, 0x5A},
        {"read next long", [](auto& t) { return t.access().cfz_read_next_long(0x100); }, {0, 0, 0, 9, 0, 0},
         {7, 17, 0x19, 0x80, 0, 0, 0x01, 0x00}, 9},
        {"write long", [](auto& t) { t.access().cfz_write_data_long(0x100, 0xCAFEF00D); return 0u; }, {0, 0},
         {7, 20, 0x18, 0x80, 0, 0, 0x01, 0x00, 0xCA, 0xFE, 0xF0, 0x0D}, 0},
        {"write word", [](auto& t) { t.access().cfz_write_data_word(0x102, 0xBEEF); return 0u; }, {0, 0},
         {7, 21, 0x18, 0x40, 0, 0, 0x01, 0x02, 0xBE, 0xEF}, 0},
        {"write byte", [](auto& t) { t.access().cfz_write_data_byte(0x103, 0xAB); return 0u; }, {0, 0},
         {7, 21, 0x18, 0x00, 0, 0, 0x01, 0x03, 0x00, 0xAB}, 0},
        {"write next long", [](auto& t) { t.access().cfz_write_next_long(0x104, 1); return 0u; }, {0, 0},
         {7, 20, 0x18, 0x80, 0, 0, 0x01, 0x04, 0, 0, 0, 1}, 0},
        {"get D3", [](auto& t) { return t.access().cfz_get_data_reg(3); }, {0x01, 0x02, 0x03, 0x04, 0, 0}, {7, 19, 0x21, 0x83},
         0x01020304},
        {"get A7", [](auto& t) { return t.access().cfz_get_add_reg(7); }, {0, 0, 0x10, 0, 0, 0}, {7, 19, 0x21, 0x8F}, 0x1000},
        {"put A7", [](auto& t) { t.access().cfz_put_add_reg(7, 0x40040000); return 0u; }, {0, 0},
         {7, 22, 0x20, 0x8F, 0x40, 0x04, 0x00, 0x00}, 0},
        {"get PC", [](auto& t) { return t.access().cfz_get_control(0x80F); }, {0x40, 0, 0, 0x38, 0, 0},
         {7, 17, 0x29, 0x80, 0, 0, 0x08, 0x0F}, 0x40000038},
        {"put VBR", [](auto& t) { t.access().cfz_put_control(0x801, 0x40000000); return 0u; }, {0, 0},
         {7, 20, 0x28, 0x80, 0, 0, 0x08, 0x01, 0x40, 0, 0, 0}, 0},
        {"read CSR", [](auto& t) { return t.access().cfz_read_debug_module(0); }, {0x00, 0x20, 0x00, 0x00, 0, 0},
         {7, 19, 0x2D, 0x80}, 0x00200000},
        {"arm TDR", [](auto& t) { t.run().cfz_arm_hw_breakpoints(); return 0u; }, {0, 0},
         {7, 22, 0x2C, 0x87, 0x40, 0x00, 0xE0, 0x02}, 0},
        {"FREEZE", [](auto& t) { return std::uint32_t{t.run().cfz_freeze_asserted()}; }, {0xFF, 0x00}, {7, 18}, 1},
        {"no FREEZE", [](auto& t) { return std::uint32_t{t.run().cfz_freeze_asserted()}; }, {0x00, 0x00}, {7, 18}, 0},
        {"raw packet", [](auto& t) { t.packets().cfz_swap(0x2180); return t.packets().packet_result(); }, {0x01, 0xAB, 0xCD, 0x00},
         {7, 2, 0xF8, 0x21, 0x80}, 0xABCD},
        {"shift speed", [](auto& t) { t.packets().cable_set_shift_speed(3); return 0u; }, {}, {7, 10, 3}, 0},
    };
    for (const Case& c : cases) {
        V234FakeRig r(Path::usb);
        r.usb.replies = {c.reply};
        EXPECT_EQ(c.run(r.parts()), c.result) << c.what;
        // This has to be an ASSERT, because the next line indexes the first message. It also rules
        // out a hidden second escape, such as a separate status request.
        ASSERT_EQ(r.sent().size(), 1u) << c.what;
        EXPECT_EQ(r.sent()[0], c.sent) << c.what;
        EXPECT_FALSE(r.parts().packets().last_access_failed()) << c.what;
    }
    // A status word that is not 0 marks the access failed; the value is what the cable sent.
    V234FakeRig f(Path::usb);
    f.usb.replies = {{0x12, 0x34, 0x56, 0x78, 0x02, 0x00}};
    // The value is handed back even though the access failed, so a caller that checks only the
    // return value would take it for good data. last_access_failed() has to be asked after the
    // call.
    EXPECT_EQ(f.parts().access().cfz_read_data_long(0x30000000), 0x12345678u);
    EXPECT_TRUE(f.parts().packets().last_access_failed());
    // A reply that does not come is a failure, not a zero read.
    f.cable.set_link_check(false);
    f.usb.acknowledge = false;
    f.parts().access().cfz_read_data_long(0);
    EXPECT_TRUE(f.parts().packets().last_access_failed());
}

TEST(V234Escapes, TheProgrammerGetsEscapesWithoutTheSevenAsCommand8) {
    for (const auto& options : {V234Options::programmer(), V234Options::debugger()}) {
        V234FakeRig r(Path::programmer, options);
        r.programmer.replies = {{0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0xEE}};
        EXPECT_EQ(r.parts().access().cfz_read_data_long(0x12345678), 0x11223344u);
        ASSERT_EQ(r.programmer.sent.size(), 1u);
        EXPECT_EQ(r.programmer.sent[0].first, 0x08);
        // The stream starts with 100 plus the USB sub-code, so 17 becomes 117 here, block read 23
        // becomes 123 and speed 10 becomes 110. The operands that follow are the same bytes as on
        // the USB cable.
        EXPECT_EQ(r.programmer.sent[0].second, (Bytes{117, 0x19, 0x80, 0x12, 0x34, 0x56, 0x78}));
        // Singles wait their short time-out + 225 ms, blocks 3000 + 225 ms.
        EXPECT_EQ(r.programmer.timeouts, std::chrono::milliseconds(options.cable.short_timeout_ms + 225));
        std::uint8_t buffer[8];
        r.parts().access().cfz_read_long_block(0x100, 8, buffer);
        EXPECT_EQ(r.programmer.sent.back().second, (Bytes{123, 0, 0, 0x01, 0x00, 0x00, 0x08}));
        EXPECT_EQ(r.programmer.timeouts, 3225ms);
        // A reply without 0xEE loses the link.
        r.cable.set_link_check(false);
        r.programmer.replies = {{0x00, 0x00}};
        r.parts().access().cfz_read_data_long(0);
        EXPECT_FALSE(r.cable.link_good());
        EXPECT_TRUE(r.parts().packets().last_access_failed());
    }
    // The routine start exists on the programmers only.
    V234FakeRig p(Path::programmer);
    // The start address is not an argument of the call below. It is taken from the model's PC, so
    // the PC has to be set first.
    p.parts().model().set_pc(0x20000400);
    p.parts().run().cfz_put_prog_write_sequence_registers_and_resume(0x20001000, 0x100, 0x40000, 0x20000800);
    // After the code 129 come the four arguments in call order, each as four bytes with the high
    // byte first, then the PC 0x20000400, and a closing zero byte.
    EXPECT_EQ(p.programmer.sent.back().second,
              (Bytes{129, 0x20, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00,
                     0x20, 0x00, 0x08, 0x00, 0x20, 0x00, 0x04, 0x00, 0x00}));
}

TEST(V234Escapes, TimeOutsOfTheTwoBuilds) {
    // The programmer knows only 3000 ms; the debugger ends singles with 1250 ms.
    for (const auto& options : {V234Options::programmer(), V234Options::debugger()}) {
        V234FakeRig r(Path::usb, options);
        r.parts().access().cfz_read_data_word(0);
        r.parts().packets().set_interface_speed(InterfaceKind::usb_cable, 3);
        std::uint8_t buffer[8];
        r.parts().access().cfz_read_long_block(0, 8, buffer);
        r.parts().model().cfz_read_all_registers();
        ASSERT_EQ(r.usb.sent.size(), 4u);
        // The USB cable adds 100 ms to the build's time-out, where the programmer link adds 225
        // ms. Singles get 3100 ms or 1350 ms. The block read and the read of all registers use
        // 3000 + 100 ms in both builds, because many target accesses hide behind one reply.
        const auto single = std::chrono::milliseconds(options.cable.short_timeout_ms + 100);
        EXPECT_EQ(r.usb.sent[0].timeout, single) << options.build;
        EXPECT_EQ(r.usb.sent[1].payload, (Bytes{7, 10, 3}));
        EXPECT_EQ(r.usb.sent[1].timeout, single) << options.build;
        EXPECT_EQ(r.usb.sent[2].timeout, 3100ms) << options.build;
        EXPECT_EQ(r.usb.sent[3].payload, (Bytes{7, 24}));
        EXPECT_EQ(r.usb.sent[3].timeout, 3100ms) << options.build;
    }
    EXPECT_EQ(V234Options::programmer().cable.short_timeout_ms, 3000u);
    EXPECT_EQ(V234Options::debugger().cable.short_timeout_ms, 1250u);
}

// ---- register-path access sequences ------------------------------------------------------

TEST(V234Accesses, EachAccessIsItsSequenceOfCheckedPackets) {
    using W = std::vector<std::uint16_t>;
    struct Case {
        const char* what;
        std::function<std::uint32_t(Cfv234Parts&)> run;
        std::vector<Answer> answers;
        W words;
        std::uint32_t result;
        bool failed;
    };
    // An answer belongs to the packet in the same position of the words list, so c marks packets
    // whose data does not matter.
    const Answer c = kComplete;
    // Addresses and values go out as two halves, high half first, and a read collects its data
    // with NOPs (0). Memory and control writes end in one NOP that fetches their completion, while
    // the register and debug-module writes here have none. After a bus error the memory and
    // control accesses send one more NOP, but a register read stops at once. Failed reads return
    // 0, not the data that came with the error.
    const Case cases[] = {
        {"read long", [](auto& t) { return t.access().cfz_read_data_long(0x40000100); }, {c, c, c, ok(0x1122), ok(0x3344)},
         {0x1980, 0x4000, 0x0100, 0, 0}, 0x11223344, false},
        {"read word", [](auto& t) { return t.access().cfz_read_data_word(0x40000100); }, {c, c, c, ok(0xBEEF)},
         {0x1940, 0x4000, 0x0100, 0}, 0xBEEF, false},
        {"read byte", [](auto& t) { return t.access().cfz_read_data_byte(0x40000101); }, {c, c, c, ok(0x00EF)},
         {0x1900, 0x4000, 0x0101, 0}, 0xEF, false},
        {"read long, bus error", [](auto& t) { return t.access().cfz_read_data_long(0x30000000); }, {c, c, c, kBusError},
         {0x1980, 0x3000, 0x0000, 0, 0}, 0, true},
        {"write long", [](auto& t) { t.access().cfz_write_data_long(0x40000100, 0xCAFEF00D); return 0u; }, {},
         {0x1880, 0x4000, 0x0100, 0xCAFE, 0xF00D, 0}, 0, false},
        {"write word", [](auto& t) { t.access().cfz_write_data_word(0x40000100, 0xBEEF); return 0u; }, {},
         {0x1840, 0x4000, 0x0100, 0xBEEF, 0}, 0, false},
        {"write byte", [](auto& t) { t.access().cfz_write_data_byte(0x40000100, 0xAB); return 0u; }, {},
         {0x1800, 0x4000, 0x0100, 0x00AB, 0}, 0, false},
        {"write byte, bus error", [](auto& t) { t.access().cfz_write_data_byte(0x30000000, 1); return 0u; },
         {c, c, c, c, kBusError}, {0x1800, 0x3000, 0x0000, 0x0001, 0, 0}, 0, true},
        {"read next long", [](auto& t) { return t.access().cfz_read_next_long(0x40000104); }, {c, ok(0x0102), ok(0x0304)},
         {0x1D80, 0, 0}, 0x01020304, false},
        {"read next word", [](auto& t) { return t.access().cfz_read_next_word(0x40000106); }, {c, ok(0x0506)}, {0x1D40, 0},
         0x0506, false},
        {"write next long", [](auto& t) { t.access().cfz_write_next_long(0x40000104, 0x01020304); return 0u; }, {},
         {0x1C80, 0x0102, 0x0304, 0}, 0, false},
        {"write next word", [](auto& t) { t.access().cfz_write_next_word(0x40000104, 0x0102); return 0u; }, {},
         {0x1C40, 0x0102, 0}, 0, false},
        {"get D3", [](auto& t) { return t.access().cfz_get_data_reg(3); }, {c, ok(0x1234), ok(0x5678)}, {0x2183, 0, 0, 0},
         0x12345678, false},
        {"get A7, bus error", [](auto& t) { return t.access().cfz_get_add_reg(7); }, {c, kBusError}, {0x218F, 0}, 0, true},
        {"put A2", [](auto& t) { t.access().cfz_put_add_reg(2, 0x40001000); return 0u; }, {}, {0x208A, 0x4000, 0x1000}, 0,
         false},
        {"get control", [](auto& t) { return t.access().cfz_get_control(0xC04); }, {c, c, c, ok(0x8000), ok(0x0021)},
         {0x2980, 0x0000, 0x0C04, 0, 0}, 0x80000021, false},
        {"get control, none there", [](auto& t) { return t.access().cfz_get_control(0xC0F); }, {c, c, c, kBusError},
         {0x2980, 0x0000, 0x0C0F, 0, 0}, 0, true},
        {"put control", [](auto& t) { t.access().cfz_put_control(0x801, 0x40000000); return 0u; }, {},
         {0x2880, 0x0000, 0x0801, 0x4000, 0x0000, 0}, 0, false},
        {"put control, bus error: one more NOP, no DSACK",
         [](auto& t) { t.access().cfz_put_control(0xC0F, 1); return 0u; }, {c, c, c, c, c, kBusError},
         {0x2880, 0x0000, 0x0C0F, 0x0000, 0x0001, 0, 0}, 0, true},
        {"read debug module", [](auto& t) { return t.access().cfz_read_debug_module(0); }, {c, ok(0x0020), ok(0x0000)},
         {0x2D80, 0, 0}, 0x00200000, false},
        {"write debug module", [](auto& t) { t.access().cfz_write_debug_module(0x1A, 0x00001001); return 0u; }, {},
         {0x2C9A, 0x0000, 0x1001}, 0, false},
    };
    for (const Case& k : cases) {
        V234FakeRig r;
        r.parts().packets().set_data_register(0xF8);
        r.clear();
        r.port.answers.assign(k.answers.begin(), k.answers.end());
        EXPECT_EQ(k.run(r.parts()), k.result) << k.what;
        EXPECT_EQ(r.port.words, k.words) << k.what;
        EXPECT_EQ(r.parts().packets().last_access_failed(), k.failed) << k.what;
    }
}

TEST(V234Accesses, DumpAndFillFallBackToFullAccessesAfterAnIllegalCommand) {
    V234FakeRig r;
    r.parts().packets().set_data_register(0xF8);
    r.clear();
    // DUMP answered illegal: DSACK, NOP (clears it), then READ long at the address.
    r.port.answers = {kComplete, kIllegal, kComplete, kComplete, kComplete, kComplete, ok(0xAAAA), ok(0x5555)};
    EXPECT_EQ(r.parts().access().cfz_read_next_long(0x40000200), 0xAAAA5555u);
    // The illegal answer set the failure state for a moment, but the READ that replaced the DUMP
    // succeeded. The flag has to describe the access as a whole, or callers would discard a good
    // value.
    EXPECT_FALSE(r.parts().packets().last_access_failed());
    // The third word is the NOP that clears the illegal command. Only then does READ start, and
    // its last two NOPs collect 0xAAAA and 0x5555.
    EXPECT_EQ(r.port.words, (std::vector<std::uint16_t>{0x1D80, 0, 0, 0x1980, 0x4000, 0x0200, 0, 0}));
    // FILL answered illegal on its value: the full WRITE follows.
    r.clear();
    r.port.answers = {kComplete, kIllegal, kComplete};
    r.parts().access().cfz_write_next_long(0x40000200, 0x01020304);
    // FILL was refused after the first half of the value, so the WRITE has to send the address and
    // both halves again. Going on with 0x0304 alone would be taken as part of another command.
    EXPECT_EQ(r.port.words, (std::vector<std::uint16_t>{0x1C80, 0x0102, 0, 0x1880, 0x4000, 0x0200, 0x0102, 0x0304, 0}));
}

TEST(V234Accesses, RegisterWritesOfTheDebuggerReadTheRegisterBack) {
    V234FakeRig p;
    p.parts().packets().set_data_register(0xF8);
    p.clear();
    p.parts().access().cfz_put_data_reg(3, 1);
    // Three words are the command and the two halves of the value. The programmer build sends
    // nothing after them.
    EXPECT_EQ(p.port.words.size(), 3u);
    V234FakeRig d(Path::parallel, V234Options::debugger());
    d.parts().packets().set_data_register(0xF8);
    d.clear();
    d.port.answers = {kComplete, kComplete, kComplete, kComplete, ok(0), ok(1)};
    d.parts().access().cfz_put_data_reg(3, 1);
    // The first three packets write D3 and the other four read it back: the command 0x2183, two
    // NOPs for the halves and the closing NOP that every register read has. The last one is
    // answered by the port's default.
    EXPECT_EQ(d.port.words, (std::vector<std::uint16_t>{0x2083, 0, 1, 0x2183, 0, 0, 0}));
    // An operand that fails: no read-back on the parallel cable.
    d.clear();
    d.port.answers = {kComplete, kBusError};
    d.parts().access().cfz_put_data_reg(3, 1);
    EXPECT_EQ(d.port.words, (std::vector<std::uint16_t>{0x2083, 0}));
    EXPECT_TRUE(d.parts().packets().last_access_failed());
    // The escape path reads back in every case.
    V234FakeRig u(Path::usb, V234Options::debugger());
    u.usb.replies = {{0x01, 0x00}};
    u.parts().access().cfz_put_data_reg(3, 1);
    // The reply above carries status 0x0100, so the write has already failed, and a second escape
    // is still sent. Code that counts USB messages must not assume that a failed write is the last
    // one.
    EXPECT_EQ(u.sent().size(), 2u);
}

TEST(V234Accesses, StatusRegisterTextAndTheCpuWindow) {
    struct Window final : CfRegisterDisplay {
        std::string sr;
        std::uint32_t d[8] = {}, a[8] = {}, pc_value = 0, vbr_value = 0;
        void data_register(unsigned n, std::uint32_t v) override { d[n] = v; }
        void address_register(unsigned n, std::uint32_t v) override { a[n] = v; }
        void pc(std::uint32_t v) override { pc_value = v; }
        void vbr(std::uint32_t v) override { vbr_value = v; }
        void sr_text(std::string_view t) override { sr = t; }
    };
    // Each set flag is shown as a capital letter and each clear one in lower case. 0x2704 has bit
    // 13 (S), the three interrupt mask bits and bit 2 (Z) set. The positions without a flag stay a
    // dash even for 0xFFFF.
    EXPECT_EQ(cf_sr_text(0x2704), "ttSm-III---xnZvc");
    EXPECT_EQ(cf_sr_text(0xFFFF), "TTSM-III---XNZVC");
    EXPECT_EQ(cf_sr_text(0x2700), "ttSm-III---xnzvc");
    // All registers in one escape: A7..A0, D7..D0, PC, VBR, SR, each with a status word.
    V234FakeRig r(Path::usb, V234Options::debugger());
    Window w;
    r.parts().access().set_display(&w);
    Bytes reply;
    // Appends one register as the cable sends it: four bytes with the high byte first and a zero
    // status word. With 8 + 8 + 3 registers the reply is 19 * 6 = 114 bytes.
    auto put = [&](std::uint32_t v) {
        for (int s : {24, 16, 8, 0})
            reply.push_back(static_cast<std::uint8_t>(v >> s));
        reply.push_back(0);
        reply.push_back(0);
    };
    // The counter is unsigned and runs from 7 down to 0. After 0 it wraps to its largest value,
    // where n + 1 is 0 and the loop ends; a test for n >= 0 would hold for ever.
    for (std::uint32_t n = 7; n + 1 > 0; --n)
        put(0xA0 + n);
    for (std::uint32_t n = 7; n + 1 > 0; --n)
        put(0xD0 + n);
    put(0x40000038);
    put(0x40000000);
    put(0x2704);
    r.usb.replies = {reply, {0x40, 0x00, 0x00, 0x00, 0, 0}};
    r.parts().model().cfz_get_cpu_things();
    EXPECT_EQ(r.sent()[0], (Bytes{7, 24}));
    EXPECT_EQ(w.a[7], 0xA7u);
    EXPECT_EQ(w.a[0], 0xA0u);
    EXPECT_EQ(w.d[3], 0xD3u);
    EXPECT_EQ(w.pc_value, 0x40000038u);
    EXPECT_EQ(w.vbr_value, 0x40000000u);
    EXPECT_EQ(w.sr, "ttSm-III---xnZvc");
    EXPECT_EQ(r.parts().model().cpu().pc, 0x40000038u);
    EXPECT_EQ(r.sent()[1], (Bytes{7, 17, 0x29, 0x80, 0, 0, 0x08, 0x01})) << "VBR is read once more";
}

// ---- blocks ------------------------------------------------------------------------------

TEST(V234Blocks, ReadsAreSplitIntoTheBlockEscapesOfEachInterface) {
    struct Case {
        Path path;
        V234Options options;
        unsigned size;
        std::vector<std::uint16_t> chunks;
    };
    // The limit is on the size of the reply, so it depends on the element. A long needs six reply
    // bytes; a word needs four, and two more for the first one. On the USB cable 668 bytes of
    // longs (167 * 6) and 500 bytes of words (6 + 249 * 4) both bring 1002 bytes back. The second
    // chunk is what remains of the 1000.
    const Case cases[] = {
        {Path::usb, V234Options::programmer(), 4, {668, 332}},
        {Path::usb, V234Options::debugger(), 4, {668, 332}},
        {Path::usb, V234Options::programmer(), 2, {500, 500}},
        {Path::usb, V234Options::programmer(), 1, {501, 499}},
        {Path::programmer, V234Options::programmer(), 4, {836, 164}},
        {Path::programmer, V234Options::debugger(), 4, {796, 204}},
        {Path::programmer, V234Options::debugger(), 1, {597, 403}},
    };
    for (const Case& c : cases) {
        V234FakeRig r(c.path, c.options);
        std::vector<std::uint8_t> data(1000);
        ASSERT_TRUE(r.parts().access().cfz_get_data_block(0x40000000, 1000, c.size, data.data()));
        std::vector<std::uint16_t> chunks;
        std::uint32_t next = 0x40000000;
        for (const Bytes& b : r.sent()) {
            const std::size_t at = b[0] == 7 ? 2 : 1; // USB payload or programmer stream
            const std::uint32_t address = std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
                                          std::uint32_t{b[at + 2]} << 8 | b[at + 3];
            // Each chunk must start exactly where the one before it ended. Together with the list
            // of sizes this rules out gaps and overlaps, which the sizes alone would not show.
            EXPECT_EQ(address, next);
            chunks.push_back(static_cast<std::uint16_t>(b[at + 4] << 8 | b[at + 5]));
            next += chunks.back();
        }
        EXPECT_EQ(chunks, c.chunks) << c.options.build << " size " << c.size;
    }
}

TEST(V234Blocks, ReadRepliesAreDecodedPerElementSize) {
    // Longs: high half, low half, status per long; the status byte marks all four bytes.
    V234FakeRig l(Path::usb);
    l.usb.replies = {{0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x55, 0x66, 0x77, 0x88, 0x02, 0x00}};
    std::uint8_t data[8] = {}, errors[8] = {};
    l.parts().access().cfz_read_long_block(0x1000, 8, data, errors);
    EXPECT_EQ(Bytes(data, data + 8), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(Bytes(errors, errors + 8), (Bytes{0, 0, 0, 0, 2, 2, 2, 2}));
    EXPECT_EQ(l.sent()[0], (Bytes{7, 23, 0, 0, 0x10, 0x00, 0x00, 0x08}));
    // Words: the first word brings one more word before its status.
    V234FakeRig w(Path::usb);
    w.usb.replies = {{0xAB, 0xCD, 0xFF, 0xFF, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00}};
    w.parts().access().cfz_read_word_block(0x1000, 4, data, errors);
    EXPECT_EQ(Bytes(data, data + 4), (Bytes{0xAB, 0xCD, 0x12, 0x34}));
    EXPECT_EQ(Bytes(errors, errors + 4), (Bytes{0, 0, 0, 0}));
    // Bytes: one word each (status, data); the first byte's status is in its third word.
    V234FakeRig b(Path::usb);
    b.usb.replies = {{0x00, 0x61, 0x00, 0x00, 0x02, 0x61, 0x00, 0x62, 0x00, 0x63}};
    b.parts().access().cfz_read_byte_block(0x1000, 3, data, errors);
    EXPECT_EQ(Bytes(data, data + 3), (Bytes{0x61, 0x62, 0x63}));
    // The 2 comes from the third word, 0x0261. The first word, 0x0061, has 0 in the same place, so
    // a decoder that took the status from there would report the first byte as good.
    EXPECT_EQ(Bytes(errors, errors + 3), (Bytes{2, 0, 0}));
    // A block that does not fit its element size reads nothing.
    V234FakeRig n(Path::usb);
    std::uint8_t keep[6] = {9, 9, 9, 9, 9, 9};
    // The four calls break one rule each: a long address that is not a multiple of 4, a length
    // that is not a multiple of 4, an odd word address, and a length of 0. They have no return
    // value, so the caller sees only that its buffer is unchanged.
    n.parts().access().cfz_read_long_block(0x1002, 4, keep);
    n.parts().access().cfz_read_long_block(0x1000, 6, keep);
    n.parts().access().cfz_read_word_block(0x1001, 2, keep);
    n.parts().access().cfz_read_byte_block(0x1000, 0, keep);
    EXPECT_TRUE(n.sent().empty());
    EXPECT_EQ(Bytes(keep, keep + 6), (Bytes{9, 9, 9, 9, 9, 9}));
    // get_data_block widens to whole elements and hands back only what was asked for.
    V234FakeRig g(Path::usb);
    g.usb.replies = {{0x10, 0x11, 0x12, 0x13, 0x00, 0x00}};
    std::uint8_t three[3] = {};
    // Three bytes from 0x1001 with longs become one long at 0x1000. The block read refuses odd
    // addresses, so the widening has to happen before it. The leading 0x10 is then dropped and
    // 0x11 to 0x13 are copied, which fills the three-byte buffer without writing past it.
    ASSERT_TRUE(g.parts().access().cfz_get_data_block(0x1001, 3, 4, three));
    EXPECT_EQ(g.sent()[0], (Bytes{7, 23, 0, 0, 0x10, 0x00, 0x00, 0x04}));
    EXPECT_EQ(Bytes(three, three + 3), (Bytes{0x11, 0x12, 0x13}));
    EXPECT_FALSE(g.parts().access().cfz_get_data_block(0x1000, 4, 3, three)) << "no element of 3 bytes";
    EXPECT_FALSE(g.parts().access().cfz_get_data_block(0x1000, 4, 4, nullptr));
}

TEST(V234Blocks, WritesAlignWithBytesAndWordsAndSendLongsInSubBlocks) {
    // Turns the sent messages into pairs of sub-code and address. One offset serves both kinds of
    // write, since a single write has a command word where a block write has its byte count.
    auto writes = [](V234FakeRig& r) {
        std::vector<std::pair<std::uint8_t, std::uint32_t>> out; // (escape, address)
        for (const Bytes& b : r.sent()) {
            const std::size_t at = 4; // after 7, the sub-code and a 16-bit command or count
            out.emplace_back(b[1], std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
                                       std::uint32_t{b[at + 2]} << 8 | b[at + 3]);
        }
        return out;
    };
    using E = std::vector<std::pair<std::uint8_t, std::uint32_t>>;
    // 9 bytes at 0x2001: a byte, a word, one long, a word.
    V234FakeRig r(Path::usb);
    const Bytes nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
    r.parts().access().cfz_put_data_byte_block(0x2001, nine);
    // Byte 1 goes to 0x2001, bytes 2 and 3 as a word to 0x2002, bytes 4 to 7 as a long to 0x2004,
    // and bytes 8 and 9 as a word to 0x2008. Every access is therefore aligned to its own size.
    EXPECT_EQ(writes(r), (E{{21, 0x2001}, {21, 0x2002}, {25, 0x2004}, {21, 0x2008}}));
    EXPECT_EQ(r.sent()[1], (Bytes{7, 21, 0x18, 0x40, 0, 0, 0x20, 0x02, 0x02, 0x03}));
    EXPECT_EQ(r.sent()[2], (Bytes{7, 25, 0x00, 0x04, 0, 0, 0x20, 0x04, 4, 5, 6, 7}));
    // A block shorter than the way to the next boundary writes only its own bytes.
    V234FakeRig s(Path::usb);
    // 0x2002 is two bytes short of the next long boundary, but only one byte is given. A word
    // write here would overwrite the target's byte at 0x2003.
    s.parts().access().cfz_put_data_byte_block(0x2002, Bytes{0xAA});
    EXPECT_EQ(s.sent(), (std::vector<Bytes>{{7, 21, 0x18, 0x00, 0, 0, 0x20, 0x02, 0x00, 0xAA}}));
    V234FakeRig t(Path::usb);
    t.parts().access().cfz_put_data_byte_block(0x2001, Bytes{0xAA, 0xBB});
    EXPECT_EQ(writes(t), (E{{21, 0x2001}, {21, 0x2002}}));
    // Index 3 is the low byte of the command word: 0x1800 writes a byte and 0x1840 a word. The
    // sub-code is 21 for both, so the address list above cannot tell them apart.
    EXPECT_EQ(t.sent()[1][3], 0x00) << "the second is a byte write, not a word";
    // Three trailing bytes: a word and a byte.
    V234FakeRig u(Path::usb);
    u.parts().access().cfz_put_data_byte_block(0x3000, Bytes{1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(writes(u), (E{{25, 0x3000}, {21, 0x3004}, {21, 0x3006}}));
    // Sub-blocks: 1008 bytes on the USB cable, 1264 or 1200 on the programmers.
    struct Case {
        Path path;
        V234Options options;
        std::vector<std::uint16_t> sizes;
    };
    const Case cases[] = {
        {Path::usb, V234Options::programmer(), {1008, 1008, 84}},
        {Path::programmer, V234Options::programmer(), {1264, 836}},
        {Path::programmer, V234Options::debugger(), {1200, 900}},
    };
    for (const Case& c : cases) {
        V234FakeRig b(c.path, c.options);
        // 2100 is a multiple of 4 and the address is aligned, so the whole block goes out as longs
        // with no single writes at either end. The sizes add up to it each time, for example 1008
        // + 1008 + 84.
        b.parts().access().cfz_put_data_byte_block(0x40000000, Bytes(2100, 0x5A));
        std::vector<std::uint16_t> sizes;
        for (const Bytes& x : b.sent()) {
            const std::size_t at = x[0] == 7 ? 2 : 1;
            sizes.push_back(static_cast<std::uint16_t>(x[at] << 8 | x[at + 1]));
            // Behind the prefix come two bytes of count and four of address, then the data. The
            // count must match the bytes that really follow.
            EXPECT_EQ(x.size(), at + 6 + sizes.back());
        }
        EXPECT_EQ(sizes, c.sizes) << c.options.build;
    }
    // A failed sub-block: the rest and the trailing bytes are not written.
    V234FakeRig f(Path::usb);
    f.usb.replies = {{0x02, 0x00}};
    // 2018 bytes would need two sub-blocks of 1008 and a word for the last two bytes. Status
    // 0x0200 on the first one stops all that, so the caller can take the target memory from there
    // on as not written.
    f.parts().access().cfz_put_data_byte_block(0x40000000, Bytes(2018, 1));
    EXPECT_EQ(f.sent().size(), 1u);
    EXPECT_TRUE(f.parts().packets().last_access_failed());
    // Nothing to write.
    V234FakeRig z(Path::usb);
    z.parts().access().cfz_put_data_byte_block(0x40000000, {});
    EXPECT_TRUE(z.sent().empty());
}

TEST(V234Blocks, TheParallelCableReadsFirstByAddressThenByDumpAndWritesByFill) {
    V234FakeRig r;
    r.parts().packets().set_data_register(0xF8);
    r.clear();
    const Answer c = kComplete;
    // Long 1: READ; long 2: DUMP fails (bus error); long 3: READ again after the failure.
    r.port.answers = {c, c, c, ok(0x0102), ok(0x0304), c, kBusError, c, c, c, c, ok(0x0900), ok(0x0A0B)};
    std::uint8_t data[12] = {}, errors[12] = {};
    r.parts().access().cfz_read_long_block(0x40000000, 12, data, errors);
    // DUMP carries no address and relies on the target's own pointer, which cannot be relied on
    // after a failed access. The third long is therefore read with READ, which names 0x40000008
    // again.
    EXPECT_EQ(r.port.words, (std::vector<std::uint16_t>{0x1980, 0x4000, 0x0000, 0, 0, 0x1D80, 0, 0, 0x1980, 0x4000,
                                                        0x0008, 0, 0}));
    // The failed long reads as zeros and the longs around it keep their data. Zeros are also valid
    // memory contents, so only the error array, checked next, tells the difference.
    EXPECT_EQ(Bytes(data, data + 12), (Bytes{1, 2, 3, 4, 0, 0, 0, 0, 9, 0, 0x0A, 0x0B}));
    EXPECT_EQ(Bytes(errors, errors + 12), (Bytes{0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}));
    // A block write: WRITE for the first long, FILL for the others; it stops at a failure.
    r.clear();
    // The first six answers complete the WRITE. The next four belong to the FILL, whose closing
    // NOP gets the bus error. One more NOP follows, and neither the third long nor the last two of
    // the 14 bytes is written.
    r.port.answers = {c, c, c, c, c, c, c, c, c, kBusError};
    r.parts().access().cfz_put_data_byte_block(0x40000000, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    EXPECT_EQ(r.port.words, (std::vector<std::uint16_t>{0x1880, 0x4000, 0x0000, 0x0102, 0x0304, 0, 0x1C80, 0x0506,
                                                        0x0708, 0, 0}));
    EXPECT_TRUE(r.parts().packets().last_access_failed());
}

// ---- what the debugger adds --------------------------------------------------------------

TEST(V234Debugger, HardwareBreakpointSlotsWriteTheDebugModule) {
    struct Case {
        v234::CfCoreType core;
        std::function<void(Cfv234Parts&)> run;
        std::vector<Bytes> writes; // the WDMREG escapes (command word, value)
    };
    // Builds the expected debug-module write: command word 0x2C80 plus the register number, then
    // the value with the high byte first. Register 0x1A gives 0x2C9A, the same word as on the
    // parallel path.
    auto wdm = [](std::uint8_t reg, std::uint32_t v) {
        return Bytes{7, 22, 0x2C, static_cast<std::uint8_t>(0x80 + reg), static_cast<std::uint8_t>(v >> 24),
                     static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    };
    using v234::CfCoreType;
    // Setting a slot first writes 0 to register 7, so no trigger is armed while address and mask
    // change, and arms it again last. On cf52xx only slot 1 exists. On cf54xx slot 3 uses register
    // 0x1A and slot 4 register 0x1B, and the address is written there with bit 0 set, 0x00010100
    // becoming 0x00010101. A slot number the core does not have sends nothing at all.
    const Case cases[] = {
        {CfCoreType::cf52xx, [](auto& t) { t.run().cfz_set_hw_breakpoint(0x40000100, 1); },
         {wdm(7, 0), wdm(8, 0x40000100), wdm(9, 0), wdm(7, 0x4000E002)}},
        {CfCoreType::cf52xx, [](auto& t) { t.run().cfz_clear_hw_breakpoint(1); }, {wdm(7, 0)}},
        {CfCoreType::cf52xx, [](auto& t) { t.run().cfz_set_hw_breakpoint(0x40000100, 2); }, {}},
        {CfCoreType::cf54xx, [](auto& t) { t.run().cfz_set_hw_breakpoint(0x00010100, 3); },
         {wdm(7, 0), wdm(0x1A, 0x00010101), wdm(9, 0), wdm(7, 0x4000E002)}},
        {CfCoreType::cf54xx, [](auto& t) { t.run().cfz_clear_hw_breakpoint(1); }, {wdm(7, 0), wdm(8, 0)}},
        {CfCoreType::cf54xx, [](auto& t) { t.run().cfz_clear_hw_breakpoint(4); }, {wdm(7, 0), wdm(0x1B, 0)}},
        {CfCoreType::cf54xx, [](auto& t) { t.run().cfz_set_hw_breakpoint(0x100, 5); }, {}},
    };
    for (const Case& c : cases) {
        V234FakeRig r(Path::usb, V234Options::debugger());
        r.parts().run().set_core_type(c.core);
        c.run(r.parts());
        EXPECT_EQ(r.sent(), c.writes);
    }
}

TEST(V234Debugger, StepPreparationSavesCsrOnceAndTheBuildsEndAStepDifferently) {
    V234FakeRig d(Path::usb, V234Options::debugger());
    const Bytes csr{0x00, 0x10, 0x40, 0x15, 0, 0}; // CSR with bits 20, 14, 4, 2 and 0
    // Only one CSR reply is scripted, for the first of the two calls below. The second call must
    // work from the saved value.
    d.usb.replies = {csr};
    d.parts().run().cfz_before_step();
    d.parts().run().cfz_before_step();
    // Collects the values written to CSR, picked out by sub-code 22 and the low command byte 0x80.
    // A write of D0 (0x2080) would match as well, so the helper fits only tests that make no such
    // write.
    auto csr_writes = [](const V234FakeRig& r) {
        std::vector<std::uint32_t> out;
        for (const Bytes& b : r.sent())
            if (b[1] == 22 && b[3] == 0x80)
                out.push_back(std::uint32_t{b[4]} << 24 | std::uint32_t{b[5]} << 16 | std::uint32_t{b[6]} << 8 | b[7]);
        return out;
    };
    EXPECT_EQ(d.sent()[0], (Bytes{7, 19, 0x2D, 0x80})) << "CSR read once";
    EXPECT_EQ(d.sent()[2][1], 22);
    d.parts().run().cfz_after_step();
    // Both preparations write the saved 0x00104015 with bit 5 added, which gives 0x00104035.
    // Ending the step keeps just bits 2 and 0 of the saved value, 0x00000005, so the step bits do
    // not stay on for the next run.
    EXPECT_EQ(csr_writes(d), (std::vector<std::uint32_t>{0x00104035, 0x00104035, 0x00000005}));
    EXPECT_FALSE(d.parts().run().step_prepared());
    // Without this setting bit 5 is not added, and the value written is the one that was read,
    // 0x00104015. The earlier after-step call dropped the saved CSR, so a new reply has to be
    // scripted.
    d.parts().run().set_no_ints_during_step(false);
    d.usb.sent.clear();
    d.usb.replies = {csr};
    d.parts().run().cfz_before_step();
    EXPECT_EQ(d.sent()[0][1], 19) << "a new step reads CSR again";
    EXPECT_EQ(csr_writes(d).back(), 0x00104015u);
    // The programmer ends a run with CSR = 0.
    V234FakeRig p(Path::usb);
    p.parts().run().cfz_after_step();
    EXPECT_EQ(csr_writes(p), (std::vector<std::uint32_t>{0}));
}

// ---- interfaces ----------------------------------------------------------------------------

TEST(V234Interfaces, IdentificationOfTheUsbCableAndItsFirmwareImage) {
    struct Case {
        const char* what;
        V234Options options;
        Bytes version;
        bool windriver;
        const char* description;
        const char* line;
        const char* pattern;
    };
    const auto P = V234Options::programmer();
    const auto D = V234Options::debugger();
    // The firmware pattern depends on the USB back end first. A board name with Ref in it selects
    // the REF image only on the bulk pipe: the first case has REF in its name and still gets the
    // plain pattern. For major version 9 the two builds show different names for the same reply.
    const Case cases[] = {
        {"first back end", P, {'5', '.', '1', '0'}, false, "VNK USB-OV-CF REF", "USB-OV-CF detected - Flash Version 5.10",
         "USBOVCF_ENS.??? 5.10"},
        {"bulk pipe, REF", P, {'5', '.', '2', '5'}, true, "USB-OV-CF : Ref board", "USB-OV-CF detected - Flash Version 5.25",
         "USBOVCF20_REF_ENS.??? 5.25"},
        {"bulk pipe", D, {'5', '.', '2', '5'}, true, "USB-OV-CF : CF SIM", "USB-OV-CF detected - Flash Version 5.25",
         "USBOVCF20_ENS.??? 5.25"},
        {"programmer's major 9", P, {'9', '.', '0', '1'}, false, "VNK", "VNK Interface detected - Flash Version 9.01",
         "USBOVCF_ENS.??? 9.01"},
        {"debugger's major 9", D, {'9', '.', '0', '1'}, false, "VNK", "VORTRA MAX detected - Flash Version 9.01",
         "USBOVCF_ENS.??? 9.01"},
    };
    for (const Case& c : cases) {
        V234FakeRig r(Path::usb, c.options);
        r.usb.windriver_backend = c.windriver;
        r.usb.name = c.description;
        // Version, its marker word, the checksum word at 0x7FFE, the checksum, the word at 0x4000.
        r.usb.replies = {c.version, {0x88, 0x12}, {0x88, 0x12}, {0x00, 0x12}, {0x00, 0x88}};
        std::vector<std::string> checks;
        r.cable.set_firmware_check(
            [&](const FirmwareCheckRequest& q) { checks.push_back(q.pattern + " " + q.version_text); });
        r.parts().extension().cfz_detect_interface();
        EXPECT_TRUE(r.host.has_line(c.line)) << c.what << ": " << (r.host.lines.empty() ? "" : r.host.lines.back());
        EXPECT_EQ(checks, std::vector<std::string>{c.pattern}) << c.what;
        // No mode escape in these builds: identification ends by sending the cable its speed.
        EXPECT_EQ(r.sent().back(), (Bytes{7, 10, 1})) << c.what;
    }
    // A first identification that fails leaves the firmware check for the next one.
    V234FakeRig f(Path::usb);
    int checks = 0;
    f.cable.set_firmware_check([&](const FirmwareCheckRequest&) { ++checks; });
    // The link check is still on here, and in the packet tests a lost reply then throws.
    // Identification has to end in a status line instead, because it is the call that finds out
    // whether anything is connected.
    f.usb.acknowledge = false;
    f.parts().extension().cfz_detect_interface();
    EXPECT_TRUE(f.host.has_line("Could not contact VNK Hardware Interface. Check Power and Connections."));
    EXPECT_EQ(checks, 0);
    f.usb.acknowledge = true;
    f.usb.replies = {{'5', '.', '1', '0'}, {0x88, 0x12}};
    f.parts().extension().cfz_detect_interface();
    f.parts().extension().cfz_detect_interface();
    // The second successful identification does not repeat the check, and the failed one before it
    // did not use it up.
    EXPECT_EQ(checks, 1);
}

TEST(V234Interfaces, TheProgrammerLinkStartsWithoutItsStartCommand) {
    struct Case {
        const char* text;
        const char* line;
    };
    // The text 105 has no dot, so it cannot be split into major and minor and is shown as 0.00.
    // Identification still goes on: the speed is sent and the firmware check runs as for the other
    // two.
    const Case cases[] = {{"6.25", "VORTRA PRO detected - Flash Version 6.25"},
                          {"7.10", "VORTRA MAX detected - Flash Version 7.10"},
                          {"105", "VNK Interface detected - Flash Version 0.00"}};
    for (const Case& c : cases) {
        V234FakeRig r(Path::programmer);
        r.programmer.version = c.text;
        std::vector<std::string> patterns;
        r.cable.set_firmware_check([&](const FirmwareCheckRequest& q) { patterns.push_back(q.pattern); });
        r.parts().extension().cfz_detect_interface();
        EXPECT_TRUE(r.host.has_line(c.line)) << c.text;
        // The only command: the programmer's stored speed (31), as escape 7, 10 in command 8.
        ASSERT_EQ(r.programmer.sent.size(), 1u) << c.text;
        EXPECT_EQ(r.programmer.sent[0].first, 0x08);
        EXPECT_EQ(r.programmer.sent[0].second, (Bytes{110, 31}));
        EXPECT_EQ(patterns, std::vector<std::string>{"VORTRAMAXENS.???"});
    }
    // A programmer that cannot tell its version is not there.
    V234FakeRig r(Path::programmer);
    // A version request that returns an error code must bring the link down as well as print the
    // line, so that later accesses do not go to a programmer that is not there.
    r.programmer.version_result = 10;
    r.parts().extension().cfz_detect_interface();
    EXPECT_TRUE(r.host.has_line("Could not contact VNK Hardware Interface. Check Power and Connections."));
    EXPECT_FALSE(r.cable.link_good());
}

TEST(V234Interfaces, SpeedsAreKeptPerKindAndSentOnlyToTheOpenInterface) {
    for (const auto& options : {V234Options::programmer(), V234Options::debugger()}) {
        V234FakeRig r(Path::programmer, options);
        EXPECT_EQ(r.parts().packets().get_interface_speed(InterfaceKind::programmer), 31);
        EXPECT_EQ(r.parts().packets().get_interface_speed(InterfaceKind::usb_cable), 1);
        EXPECT_EQ(r.parts().packets().get_interface_speed(InterfaceKind::parallel), 10);
        EXPECT_EQ(r.parts().packets().io_delay_count(), options.initial_io_delay);
        r.parts().packets().set_interface_speed(InterfaceKind::usb_cable, 3);
        EXPECT_TRUE(r.programmer.sent.empty()) << "the USB cable is not open";
        EXPECT_EQ(r.parts().packets().get_interface_speed(InterfaceKind::usb_cable), 3);
        r.parts().packets().set_interface_speed(InterfaceKind::programmer, 3);
        ASSERT_EQ(r.programmer.sent.size(), 1u);
        EXPECT_EQ(r.programmer.sent[0].second, (Bytes{110, 3}));
        // A reset into background sets all three: raw in the debugger, with floors in the
        // programmer; the open programmer hears its value.
        r.parts().packets().set_speed_setting(4);
        // Setting 4 gives different results per kind where the build has floors: the parallel
        // cable stays at 10 and the programmer at 15, while the USB cable takes 4 as it is.
        // Without floors all three become 4. Only the programmer link is open, so one new command
        // is sent, right after the one for speed 3.
        r.parts().run().cfz_wait_4_freeze(false);
        const bool floors = options.speed_floors;
        EXPECT_EQ(r.parts().packets().get_interface_speed(InterfaceKind::parallel), floors ? 10 : 4);
        EXPECT_EQ(r.parts().packets().get_interface_speed(InterfaceKind::programmer), floors ? 15 : 4);
        EXPECT_EQ(r.parts().packets().get_interface_speed(InterfaceKind::usb_cable), 4);
        EXPECT_EQ(r.programmer.sent[1].second, (Bytes{110, static_cast<std::uint8_t>(floors ? 15 : 4)}));
    }
    EXPECT_EQ(V234Options::programmer().initial_io_delay, 0);
    EXPECT_EQ(V234Options::debugger().initial_io_delay, 1);
}

} // namespace
} // namespace varnok::coldfire
