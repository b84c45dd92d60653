// The one ColdFire V1 layer against the simulated part over each link: connection, clock,
// reset, security, trim, power, boards, fault injection, the read cache, and what each
// build's options change.
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "probe/coldfire/cable_probe.h"
#include "probe/coldfire/cfv1_read_cache.h"
#include "reference_program.h"
#include "sim_rig.h"

namespace varnok::coldfire {
namespace {

using namespace std::chrono_literals;
using testing::Link;
using testing::SimRig;
using testing::SimSetup;
namespace simcf = sim::coldfire;

TEST(Cfv1OnTheSimulator, ConnectsRunsAndReadsTheReferenceProgramOnEachLink) {
    for (Link link : {Link::ftdi, Link::bulk, Link::programmer}) {
        SimRig r(SimSetup{.link = link});
        const auto program = simcf::testing::load_reference("cfv1_workload");
        r.load_reference(program.image);
        ASSERT_TRUE(r.parts().connection().cfv1_force_background()) << int(link);
        EXPECT_TRUE(r.part().halted());
        // The reset vectors: PC and A7.
        EXPECT_EQ(r.parts().run().cfv1_get_pc(), program.at("entry"));
        EXPECT_EQ(r.parts().codec().cfv1_get_add_reg(7), program.at("stack"));
        EXPECT_TRUE(r.host.has_line("detected - Flash Version ")) << int(link);
        r.parts().run().cfv1_resume();
        ASSERT_TRUE(r.parts().run().cfv1_wait_halt_or_key());
        const auto expected = simcf::testing::host_workload_results();
        std::vector<std::uint8_t> bytes(4 * expected.size());
        ASSERT_TRUE(r.parts().blocks().cfv1_get_data_block(program.at("results"), static_cast<std::uint32_t>(bytes.size()), 4,
                                                  bytes.data()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::uint32_t v = std::uint32_t{bytes[4 * i]} << 24 | std::uint32_t{bytes[4 * i + 1]} << 16 |
                                    std::uint32_t{bytes[4 * i + 2]} << 8 | bytes[4 * i + 3];
            EXPECT_EQ(v, expected[i]) << "result " << i << " link " << int(link);
        }
        EXPECT_TRUE(r.firmware().complaints().empty()) << r.firmware().complaints().front();
        EXPECT_TRUE(r.part().violations().empty()) << r.part().violations().front();
    }
}

TEST(Cfv1OnTheSimulator, SyncFindsTheDebugClockAndTheDividerMatchesIt) {
    for (Link link : {Link::ftdi, Link::bulk, Link::programmer}) {
        SimRig r(SimSetup{.link = link});
        r.cable.cable_detect_interface();
        ASSERT_TRUE(r.parts().connection().cfv1_enable_bdm());
        EXPECT_NEAR(r.parts().clock().frequency(), r.part().bdc_clock_hz(), r.part().bdc_clock_hz() * 0.001);
        EXPECT_NEAR(r.part().bdc_clock_hz(), r.part().bus_hz(), 1.0); // bus clock selected
        EXPECT_TRUE(r.firmware().shift_clock_matches()) << int(link);
        EXPECT_EQ(r.firmware().divider(), r.parts().clock().divider());
        // The bulk-pipe cable divides 120 MHz, the others 100 MHz.
        const double base = link == Link::bulk ? 120e6 : 100e6;
        EXPECT_NEAR(base / (r.parts().clock().divider() + 1), r.part().bdc_clock_hz(), r.part().bdc_clock_hz() * 0.05);
    }
    // Firmware before 3.00 has no divider command; the cable sets its own from the pulse.
    SimRig old(SimSetup{.major = 2, .minor = 50});
    old.cable.cable_detect_interface();
    EXPECT_FALSE(old.parts().clock().cfv1_apply_speed_divider());
    EXPECT_TRUE(old.parts().connection().cfv1_enable_bdm());
    EXPECT_TRUE(old.firmware().shift_clock_matches());
}

TEST(Cfv1OnTheSimulator, ResetIntoBackgroundAndTheRegisterTests) {
    SimRig r;
    r.cable.cable_detect_interface();
    const unsigned resets = r.part().reset_count();
    r.parts().connection().cfv1_reset_to_halt();
    EXPECT_EQ(r.part().reset_count(), resets + 1);
    EXPECT_TRUE(r.part().halted());
    EXPECT_TRUE(r.parts().connection().cfv1_test_target());
    EXPECT_EQ(r.parts().connection().cfv1_test_address_register(), 0x0101); // passed, link checking was on
    EXPECT_TRUE(r.cable.link_check_enabled());
    EXPECT_EQ(r.parts().cable_commands().cf_cable_check_reset(), 1); // the cable saw the reset ...
    EXPECT_EQ(r.parts().cable_commands().cf_cable_check_reset(), 2); // ... and the flag was cleared
    // No power: nothing answers, the tests fail without a dialog.
    r.part().power_off();
    EXPECT_FALSE(r.parts().connection().cfv1_test_target());
    EXPECT_EQ(r.parts().connection().cfv1_test_address_register() & 1, 0);
    EXPECT_EQ(r.parts().cable_commands().cf_cable_check_reset(), 0);
}

TEST(Cfv1OnTheSimulator, SecuredPartIsErasedOnlyAfterYes) {
    const auto program = simcf::testing::load_reference("cfv1_workload");
    {
        SimRig r(SimSetup{.secured = true});
        r.load_reference(program.image);
        const std::uint8_t secured = 0xFF; // the image carries an unsecured option byte
        r.part().load(r.part().profile().flash.nvopt, std::span(&secured, 1));
        r.part().pin_reset();
        r.host.answers = {false, false};
        EXPECT_FALSE(r.parts().connection().cfv1_force_background());
        ASSERT_FALSE(r.host.questions.empty());
        EXPECT_EQ(r.host.questions[0], "Device is secure. Erase?");
        EXPECT_TRUE(r.host.has_line("Device is Secure."));
        EXPECT_EQ(r.part().flash().counters().mass_erases, 0u);
        EXPECT_EQ(*r.part().peek(0x410), program.image[0x410]);
    }
    {
        SimRig r(SimSetup{.secured = true});
        r.load_reference(program.image);
        const std::uint8_t secured = 0xFF;
        r.part().load(r.part().profile().flash.nvopt, std::span(&secured, 1));
        r.part().pin_reset();
        r.host.answers = {true};
        EXPECT_TRUE(r.parts().connection().cfv1_force_background());
        EXPECT_EQ(r.part().flash().counters().mass_erases, 1u);
        EXPECT_EQ(*r.part().peek(0x410), 0xFF);
        EXPECT_EQ(r.host.text, "Device is secured. Erasing ...");
        EXPECT_EQ(r.host.questions.size(), 1u);
    }
    {
        // A blank secured part: the blank check unsecures it, nobody is asked.
        SimRig r(SimSetup{.secured = true});
        r.part().flash().erase_all_directly();
        r.part().pin_reset();
        EXPECT_TRUE(r.parts().connection().cfv1_force_background());
        EXPECT_TRUE(r.host.questions.empty());
        EXPECT_GE(r.part().flash().counters().blank_checks, 1u);
    }
    {
        // The erase never finishes: the wait ends after 5 s and the connection fails.
        SimRig r(SimSetup{.secured = true});
        r.load_reference(program.image);
        const std::uint8_t secured = 0xFF;
        r.part().load(r.part().profile().flash.nvopt, std::span(&secured, 1));
        r.part().pin_reset();
        r.part().faults().erase_never_finishes = true;
        r.host.answers = {true, true, true, true};
        const auto start = r.clock.now();
        EXPECT_FALSE(r.parts().connection().cfv1_force_background());
        EXPECT_GE(r.clock.now() - start, 5s);
        EXPECT_LT(r.clock.now() - start, 60s);
    }
}

TEST(Cfv1OnTheSimulator, TrimSearchFindsTheFactoryTrim) {
    SimRig r(SimSetup{.options = Cfv1Options::library()});
    ASSERT_TRUE(r.parts().connection().cfv1_force_background());
    const double target_hz = r.parts().trim().cfv1_trim_reference_frequency() * r.parts().trim().trim_multiplier();
    std::uint16_t result = 0;
    ASSERT_TRUE(r.parts().trim().cfv1_trim_internal_clock(0xFF803A, 0xFF803B, 0x01, result, target_hz));
    EXPECT_NEAR(r.part().bus_hz(), target_hz, target_hz * 0.02);
    const int factory = *r.part().profile().factory_trim;
    EXPECT_LE(std::abs(int(result) - factory), 2) << std::hex << result;
    EXPECT_EQ(r.part().clocks().trim9(), result);
    // Firmware before 4.08 cannot trim: nothing happens.
    SimRig old(SimSetup{.options = Cfv1Options::library(), .major = 4, .minor = 7});
    ASSERT_TRUE(old.parts().connection().cfv1_force_background());
    const unsigned frames = old.firmware().frames();
    std::uint16_t unused = 0;
    EXPECT_FALSE(old.parts().trim().cfv1_trim_internal_clock(0xFF803A, 0xFF803B, 0x01, unused, target_hz));
    EXPECT_EQ(old.firmware().frames(), frames);
}

TEST(Cfv1OnTheSimulator, StoredTrimIsAppliedAtConnectionByEachBuildsSequence) {
    struct Case {
        Cfv1Options options;
        bool bit5_written;
    };
    for (const auto& c : {Case{Cfv1Options::debugger(), true}, Case{Cfv1Options::library(), false}}) {
        SimRig r(SimSetup{.options = c.options});
        TraceFile trace;
        const auto path = std::filesystem::temp_directory_path() / ("cfv1_trim_trace_" + std::to_string(::getpid()) + ".txt");
        ASSERT_TRUE(trace.open(path));
        Cfv1Probe traced(r.cable, c.options, r.host, &trace);
        ASSERT_TRUE(traced.parts().connection().cfv1_force_background());
        EXPECT_EQ(r.part().clocks().trim9(), *r.part().profile().factory_trim) << c.options.build;
        bool bit5 = false;
        for (const auto& e : trace.entries()) {
            const auto at = e.find("write_data_byte(00FF803B) = ");
            if (at != std::string::npos)
                bit5 = bit5 || (std::stoul(e.substr(at + 28, 2), nullptr, 16) & 0x20);
        }
        EXPECT_EQ(bit5, c.bit5_written) << c.options.build;
        trace.close();
        std::filesystem::remove(path);
    }
}

TEST(Cfv1OnTheSimulator, VoltageAndPower) {
    SimRig r;
    r.cable.cable_detect_interface();
    EXPECT_EQ(r.parts().cable_commands().cf_cable_read_target_voltage(), 168); // 3.3 V of 5 V
    SimRig half(SimSetup{.major = 5, .minor = 10});
    half.cable.cable_detect_interface();
    EXPECT_EQ(half.parts().cable_commands().cf_cable_read_target_voltage(), 168); // half scale, doubled
    // The programmer switches the target's power; at exit when configured.
    SimRig p(SimSetup{.link = Link::programmer});
    p.cable.cable_detect_interface();
    p.cable.power().use_relays = true;
    p.cable.power().power_off_on_exit = true;
    p.parts().cable_commands().cfv1_power_off_on_exit();
    EXPECT_FALSE(p.part().powered());
    p.cable.cable_power_on(128);
    EXPECT_TRUE(p.part().powered());
    EXPECT_DOUBLE_EQ(p.part().supply_volts(), 3.0);
    // A full-speed cable is no "MINI" bulk cable: it leaves the power alone.
    r.cable.power().use_relays = true;
    r.cable.power().power_off_on_exit = true;
    r.parts().cable_commands().cfv1_power_off_on_exit();
    EXPECT_TRUE(r.part().powered());
}

TEST(Cfv1OnTheSimulator, DemonstrationBoards) {
    {
        SimRig r(SimSetup{.link = Link::bulk, .hs_description = "DEMO9S08QG8"});
        EXPECT_FALSE(r.parts().connection().cfv1_force_background());
        EXPECT_FALSE(r.parts().clock().sync_enabled());
        EXPECT_EQ(r.parts().clock().cfv1_sync_clock(12), 0);
        EXPECT_EQ(r.parts().clock().divider(), 0);
    }
    {
        SimRig r(SimSetup{.link = Link::bulk, .hs_description = "ZIRARE BOARD"});
        EXPECT_TRUE(r.parts().connection().cfv1_force_background());
        EXPECT_TRUE(r.parts().clock().sync_enabled());
    }
    {
        // A board the cable powers, found without power: the cable switches it on.
        SimRig r(SimSetup{.link = Link::bulk, .powered = false, .hs_description = "DEMOQE BOARD"});
        EXPECT_TRUE(r.parts().connection().cfv1_force_background());
        EXPECT_TRUE(r.part().powered());
        EXPECT_EQ(r.host.power_prompts, 0);
    }
    {
        // An unpowered target on an ordinary cable: below 1 V nobody is prompted; it fails.
        SimRig r(SimSetup{.powered = false});
        EXPECT_FALSE(r.parts().connection().cfv1_force_background());
        EXPECT_EQ(r.host.power_prompts, 0);
    }
}

TEST(Cfv1OnTheSimulator, FaultsReachTheCallerAndEveryWaitEnds) {
    {
        // Dropped and corrupted acknowledgements: the link is down and the library's
        // policy fails the command.
        SimRig r(SimSetup{.options = Cfv1Options::library()});
        ASSERT_TRUE(r.parts().connection().cfv1_force_background());
        r.packet_link().faults().drop_replies = 1;
        r.parts().codec().cfv1_read_data_long(0x800000);
        EXPECT_FALSE(r.cable.link_good());
        EXPECT_THROW(r.cable.cable_check_link(), CableLinkLost);
        r.cable.cable_detect_interface();
        EXPECT_TRUE(r.cable.link_good());
        r.packet_link().faults().corrupt_status = 1;
        r.parts().codec().cfv1_read_xcsr();
        EXPECT_FALSE(r.cable.link_good());
    }
    {
        // No acknowledge from the target and bus errors: the bus-error flag.
        SimRig r;
        ASSERT_TRUE(r.parts().connection().cfv1_force_background());
        r.part().faults().unacknowledged = 1;
        r.parts().codec().cfv1_read_data_word(0x800000);
        EXPECT_TRUE(r.parts().codec().bus_error());
        r.parts().codec().cfv1_read_data_word(0x800000);
        EXPECT_FALSE(r.parts().codec().bus_error());
        r.part().faults().bus_errors.push_back({0x800100, 0x8001FF});
        std::vector<std::uint8_t> data(16), status(16);
        r.parts().blocks().cfv1_get_data_block(0x8000F8, 16, 4, data.data(), status.data());
        EXPECT_EQ(status, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
    }
    {
        // A target that never halts: the halt waits end (200 polls; a key).
        SimRig r;
        r.load_reference({0x00, 0x80, 0x40, 0x00, 0x00, 0x00, 0x04, 0x10}); // vectors
        r.part().load(0x410, std::vector<std::uint8_t>{0x60, 0xFE});       // bra.s *
        ASSERT_TRUE(r.parts().connection().cfv1_force_background());
        r.part().faults().never_halts = true;
        r.parts().run().cfv1_resume();
        EXPECT_FALSE(r.parts().connection().cfv1_enter_background());
        r.host.key_after_polls = 3;
        EXPECT_FALSE(r.parts().run().cfv1_wait_halt_or_key_delay(20));
        EXPECT_EQ(r.host.text, " Canceling ... ");
    }
    {
        // The link lost in the middle of a block write: the first command landed, the link
        // is down, and with the reconnect policy the user brings it back.
        SimRig r;
        ASSERT_TRUE(r.parts().connection().cfv1_force_background());
        r.firmware().faults().lose_link_mid_frame = true;
        r.parts().codec().cfv1_write_data_long(0x800000, 0x11111111);
        EXPECT_FALSE(r.cable.link_good());
        struct Recovery final : ConnectionRecovery {
            SimRig& rig;
            int dialogs = 0;
            explicit Recovery(SimRig& s) : rig(s) {}
            Choice show_dialog() override {
                ++dialogs;
                rig.firmware().faults() = {}; // the cable plugged back in
                return Choice::connect;
            }
            bool open_chosen_port(CableLayer&) override { return rig.open(); }
            bool connect_target() override { return rig.parts().connection().cfv1_force_background(); }
            [[noreturn]] void abort_session() override { throw CommandException("aborted"); }
        } recovery(r);
        ReconnectOnLinkDown reconnect(recovery);
        r.cable.set_policy(reconnect);
        EXPECT_FALSE(r.cable.cable_check_link()); // rebuilt: the caller repeats
        EXPECT_EQ(recovery.dialogs, 1);
        EXPECT_TRUE(r.cable.link_good());
        r.parts().codec().cfv1_write_data_long(0x800000, 0x22222222);
        EXPECT_EQ(r.parts().codec().cfv1_read_data_long(0x800000), 0x22222222u);
    }
    {
        // A dead cable: detection says so, and a command repeated until answered ends.
        SimRig r;
        r.firmware().faults().dead = true;
        const auto start = r.clock.now();
        r.cable.cable_detect_interface();
        EXPECT_TRUE(r.host.has_line("Could not contact VNK Hardware Interface. Check Power and Connections."));
        EXPECT_THROW(r.parts().cable_commands().cf_cable_read_target_voltage(), CableLinkLost);
        EXPECT_LT(r.clock.now() - start, 30s);
    }
}

// The connection dialog's look at the cable: the firmware version of one that answers; for a
// silent one, the connection's own unanswered identification taken as the dialog's (the cable
// is not waited for again), a later look asking the cable itself, and never the failure policy
// (that would open the dialog that is asking). Whether the cable answered in this run decides
// whether a display-less dialog gives up at once.
TEST(Cfv1OnTheSimulator, TheDialogsCableProbeReportsTheCableAndTakesTheConnectionsSilence) {
    struct Counting final : LinkFailurePolicy {
        int calls = 0;
        void link_down(CableLayer&) override {
            ++calls;
            throw CableLinkLost("lost");
        }
    };
    auto silent_looks = [](const SimRig& r) {
        return std::count(r.host.lines.begin(), r.host.lines.end(),
                          "Could not contact VNK Hardware Interface. Check Power and Connections.");
    };
    for (const bool seen_first : {true, false}) {
        SCOPED_TRACE(seen_first ? "the cable answered before" : "the cable never answered");
        SimRig r(SimSetup{.major = 5, .minor = 10});
        Counting counting;
        r.cable.set_policy(counting);
        ColdFireCableProbe probe(r.cable);
        EXPECT_FALSE(probe.cable_seen());
        if (seen_first) {
            const auto report = probe.detect_interface();
            ASSERT_TRUE(report.has_value());
            EXPECT_EQ(report->major, 5);
            EXPECT_EQ(report->minor, 10);
            EXPECT_FALSE(report->windriver_usb);
        }
        EXPECT_EQ(probe.cable_seen(), seen_first);
        r.firmware().faults().dead = true;
        r.cable.cable_detect_interface();  // the connection's look
        ASSERT_EQ(silent_looks(r), 1);
        EXPECT_FALSE(probe.detect_interface().has_value());
        EXPECT_EQ(silent_looks(r), 1);
        EXPECT_FALSE(probe.detect_interface().has_value());
        EXPECT_EQ(silent_looks(r), 2);
        EXPECT_EQ(counting.calls, 0);
        EXPECT_EQ(probe.cable_seen(), seen_first);
        // The program's policy is back in place.
        EXPECT_THROW(r.cable.cable_check_link(), CableLinkLost);
        EXPECT_EQ(counting.calls, 1);
    }
}

TEST(Cfv1OnTheSimulator, ReadCacheFillsLinesAndFallsBackToNarrowerReads) {
    SimRig r;
    ASSERT_TRUE(r.parts().connection().cfv1_force_background());
    const std::vector<std::uint8_t> ram = {0x10, 0x11, 0x12, 0x13};
    r.part().load(0x803FFC, ram);
    Cfv1ReadCache cache(r.parts().core());
    cache.set_enabled(true);
    cache.invalidate();
    const unsigned frames = r.firmware().frames();
    EXPECT_EQ(cache.cfv1_cached_read_byte(0x803FFC), 0x10);
    EXPECT_EQ(cache.cfv1_cached_read_byte(0x803FFF), 0x13);
    // The line at 0x803FF0 runs past the end of RAM: longs, words and bytes were tried; the
    // bytes past the end read as 256.
    EXPECT_EQ(cache.cfv1_cached_read_byte(0x804000), 256);
    EXPECT_TRUE(cache.access_failed());
    EXPECT_EQ(cache.stats().fills, 1u);
    EXPECT_EQ(r.firmware().frames() - frames, 3u);
    EXPECT_EQ(cache.cfv1_cached_read_word(0x803FFD), 0x1112);
    EXPECT_EQ(cache.cfv1_cached_read_long(0x803FFC), 0x10111213u);
    // Sixteen more lines: the seventeenth distinct one replaces the first.
    for (std::uint32_t i = 0; i < 16; ++i)
        cache.cfv1_cached_read_byte(0x800000 + 0x40 * i);
    EXPECT_EQ(cache.stats().fills, 17u);
    cache.cfv1_cached_read_byte(0x803FFC);
    EXPECT_EQ(cache.stats().fills, 18u);
    // Peripheral space is read directly, never by lines.
    const unsigned before = r.firmware().frames();
    cache.cfv1_cached_read_byte(0xFF9825);
    cache.cfv1_cached_read_byte(0xFF9825);
    EXPECT_EQ(r.firmware().frames() - before, 2u);
    // A program-mode byte write changes only its byte of the word.
    r.part().load(0x800100, std::vector<std::uint8_t>{0xAB, 0xCD});
    cache.set_mode(AccessMode::program);
    cache.cfv1_write_byte(0x800101, 0x5A);
    EXPECT_EQ(*r.part().peek(0x800100), 0xAB);
    EXPECT_EQ(*r.part().peek(0x800101), 0x5A);
    // While the target runs, every read goes to it.
    cache.set_mode(AccessMode::data);
    cache.set_running(true);
    const unsigned direct = r.firmware().frames();
    cache.cfv1_cached_read_byte(0x800000);
    cache.cfv1_cached_read_byte(0x800000);
    EXPECT_EQ(r.firmware().frames() - direct, 2u);
}

TEST(Cfv1OnTheSimulator, ConnectionDialogLoopUntilAPortPassesTheRegisterTest) {
    SimRig r;
    r.part().power_off(); // nothing answers at first
    struct Dialog final : ConnectionRecovery {
        SimRig& rig;
        int shown = 0;
        bool fail_open = true;
        explicit Dialog(SimRig& s) : rig(s) {}
        Choice show_dialog() override {
            if (++shown == 3)
                rig.part().power_on(); // the user switched the board on
            return shown > 5 ? Choice::cancel : Choice::connect;
        }
        bool open_chosen_port(CableLayer&) override {
            if (fail_open) {
                fail_open = false;
                return false;
            }
            return rig.open();
        }
        bool connect_target() override { return rig.parts().connection().cfv1_force_background(); }
        [[noreturn]] void abort_session() override { throw CommandException("aborted"); }
    } dialog(r);
    r.parts().connection().cfv1_open_port_and_connect(dialog);
    EXPECT_EQ(dialog.shown, 3);
    EXPECT_TRUE(r.host.has_line("Unable to open specified port."));
    EXPECT_TRUE(r.parts().connection().cfv1_test_data_register());
    // Cancel ends the session.
    SimRig dead;
    dead.part().power_off();
    struct Cancel final : ConnectionRecovery {
        Choice show_dialog() override { return Choice::cancel; }
        bool open_chosen_port(CableLayer&) override { return false; }
        bool connect_target() override { return false; }
        [[noreturn]] void abort_session() override { throw CommandException("aborted"); }
    } cancel;
    EXPECT_THROW(dead.parts().connection().cfv1_open_port_and_connect(cancel), CommandException);
}

TEST(Cfv1OnTheSimulator, BlockReadsUseWholeFrames) {
    // 4 KB by longs: 160 bytes a frame on a USB cable, 156 on the programmer link.
    for (const auto& [link, frames] : {std::pair{Link::ftdi, 26u}, std::pair{Link::programmer, 27u}}) {
        SimRig r(SimSetup{.link = link});
        ASSERT_TRUE(r.parts().connection().cfv1_force_background());
        std::vector<std::uint8_t> image(4096);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(i * 13 + 5);
        r.part().load(0x800000, image);
        std::vector<std::uint8_t> data(4096);
        const unsigned before = r.firmware().frames();
        ASSERT_TRUE(r.parts().blocks().cfv1_get_data_block(0x800000, 4096, 4, data.data()));
        EXPECT_EQ(r.firmware().frames() - before, frames) << int(link);
        EXPECT_EQ(data, image);
    }
}

// What each option changes, seen on the wire of a recording cable.
TEST(Cfv1Options, EachOptionChangesWhatItNames) {
    using testing::FakeRig;
    using testing::Bytes;
    auto count = [](const FakeRig& r, std::uint8_t b0, std::uint8_t b1) {
        std::size_t n = 0;
        for (const auto& p : r.payloads())
            n += p.size() > 1 && p[0] == b0 && p[1] == b1;
        return n;
    };
    // Register writes read back in the debugger only.
    for (const auto& [options, frames] : {std::pair{Cfv1Options::debugger(), 2u}, std::pair{Cfv1Options::programmer(), 1u},
                                          std::pair{Cfv1Options::library(), 1u}}) {
        FakeRig r(options);
        r.parts().codec().cfv1_put_data_reg(2, 1);
        EXPECT_EQ(r.usb.sent.size(), frames) << options.build;
    }
    // GO is followed by a clock measurement in the library only.
    for (const auto& [options, syncs] : {std::pair{Cfv1Options::debugger(), 0u}, std::pair{Cfv1Options::library(), 1u}}) {
        FakeRig r(options);
        r.parts().run().cfv1_go_from_pc();
        EXPECT_EQ(count(r, 7, 1), syncs) << options.build;
    }
    // The library masks interrupts in every step; the others follow the no-INTs switch.
    for (const auto& [options, csr] :
         {std::pair{Cfv1Options::debugger(), 0x10u}, std::pair{Cfv1Options::library(), 0x30u}}) {
        FakeRig r(options);
        r.parts().run().set_no_ints_during_step(false);
        r.parts().run().cfv1_before_step();
        const Bytes w = r.payloads().back();
        EXPECT_EQ(w[3], 0x80); // WRITE_DREG CSR
        EXPECT_EQ(w[11], csr) << options.build;
    }
    // Divider before the first measurement.
    EXPECT_EQ(FakeRig(Cfv1Options::debugger()).parts().clock().divider(), 0);
    EXPECT_EQ(FakeRig(Cfv1Options::programmer()).parts().clock().divider(), 1);
    // The change message: debugger and library report, the programmer does not.
    for (const auto& [options, reports] : {std::pair{Cfv1Options::debugger(), true},
                                           std::pair{Cfv1Options::programmer(), false},
                                           std::pair{Cfv1Options::library(), true}}) {
        FakeRig r(options);
        r.cable.set_version({4, 8, "408"});
        r.usb.replies = {{0x03, 0x93, 0x87, 0x00, 0x00, 0x00, 0x3A, 0x98, 0x00, 0x00}};
        r.parts().clock().cfv1_sync_clock(12);
        EXPECT_EQ(r.host.has_line("Frequency change to ~510000hz."), reports) << options.build;
    }
}

TEST(Cfv1Options, ConnectionOptionsOnTheSimulator) {
    // Twice the reset-and-test chain, and the reset vectors loaded by the layer, per build.
    struct Case {
        Cfv1Options options;
        unsigned resets;
        bool vectors_loaded;
    };
    const auto program = simcf::testing::load_reference("cfv1_workload");
    for (const auto& c : {Case{Cfv1Options::debugger(), 2, true}, Case{Cfv1Options::library(), 1, false}}) {
        SimRig r(SimSetup{.options = c.options});
        r.load_reference(program.image);
        TraceFile trace;
        const auto path = std::filesystem::temp_directory_path() / ("cfv1_options_trace_" + std::to_string(::getpid()) + ".txt");
        ASSERT_TRUE(trace.open(path));
        Cfv1Probe traced(r.cable, c.options, r.host, &trace);
        const unsigned resets = r.part().reset_count();
        ASSERT_TRUE(traced.parts().connection().cfv1_force_background()) << c.options.build;
        // Each chain resets once through CSR2.
        EXPECT_EQ(r.part().reset_count() - resets, c.resets) << c.options.build;
        bool pc_put = false, a7_put = false;
        for (const auto& e : trace.entries()) {
            pc_put = pc_put || e.find("put_pc($" + std::string("00000410")) != std::string::npos;
            a7_put = a7_put || e.find("put_add_reg(A7,$00804000)") != std::string::npos;
        }
        EXPECT_EQ(pc_put && a7_put, c.vectors_loaded) << c.options.build;
        trace.close();
        std::filesystem::remove(path);
    }
    // The debugger and programmer may run on the alternate clock; the library always takes
    // the bus clock.
    for (const auto& [options, bus] :
         {std::pair{Cfv1Options::programmer(), false}, std::pair{Cfv1Options::library(), true}}) {
        SimRig r(SimSetup{.options = options});
        r.parts().clock().set_clock_source_select(false);
        ASSERT_TRUE(r.parts().connection().cfv1_force_background());
        EXPECT_EQ(r.part().xcsr() & 0x04, bus ? 0x04 : 0x00) << options.build;
    }
}

} // namespace
} // namespace varnok::coldfire
