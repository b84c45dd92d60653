// The one ColdFire V2/V3/V4 layer against the simulated V2 (5208-style) and V4 (5407-style)
// boards over the parallel-port cable, the USB cable and the stand-alone programmer: reset
// into background, core detection, registers, memory, a program run, breakpoints, stepping,
// and recovery from not ready, bus errors, illegal commands, a slipped bit and a lost cable.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "probe/coldfire/v234_read_cache.h"
#include "v234_sim_rig.h"

namespace varnok::coldfire {
namespace {

using namespace std::chrono_literals;
using testing::kParallelPort;
using testing::kProgrammerPort;
using testing::kUsbPort;
using testing::V234SimRig;
using testing::V234SimSetup;
namespace simcf = sim::coldfire;

// The slip test and the lost-cable test do not use this list: a slip needs the parallel cable
// object, and a dead cable is set through the firmware object of the other two ports.
constexpr int kPorts[] = {kParallelPort, kUsbPort, kProgrammerPort};

// Target memory is big-endian, so the bytes are joined by shifts and the host's byte order plays
// no part: 12 34 56 78 gives 0x12345678. The bytes are widened to 32 bits unsigned first, since a
// promoted int would shift a set top bit into its sign. Needs four readable bytes at p.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Download the reference workload, start it at its entry and compare its results with the
// host's.
void download(V234SimRig& r, const simcf::testing::ReferenceProgram& program) {
    // Writes the image and reads it back, nothing more: the caller must set PC and A7 and start
    // the core. A failed ASSERT in here marks the test as failed but returns from this helper
    // only, so the caller carries on.
    auto& t = r.parts();
    t.access().cfz_put_data_byte_block(program.at("load"), program.image);
    ASSERT_FALSE(t.packets().last_access_failed());
    std::vector<std::uint8_t> back(program.image.size());
    // The block read writes through a bare pointer, so the buffer has its full size beforehand.
    // The image goes out through the byte-block write and comes back by longs, so two different
    // transfer routines have to agree.
    ASSERT_TRUE(t.access().cfz_get_data_block(program.at("load"), static_cast<std::uint32_t>(back.size()), 4, back.data()));
    ASSERT_EQ(back, program.image) << "download verify";
}

// The board's reset vectors point at the program's entry and stack; connected (reset into
// background) and the program downloaded. The program, or nothing when that failed.
std::optional<simcf::testing::ReferenceProgram> connect_with_program(V234SimRig& r) {
    auto program = simcf::testing::load_reference(r.workload_name());
    // The vectors must be in memory before the connection, because the reset during connecting
    // loads A7 from address 0 and PC from address 4. They are loaded into the board directly,
    // which works before the link has been used.
    r.load_vectors(program.at("stack"), program.at("entry"));
    if (!r.parts().connection().cfz_connect_port())
        return std::nullopt;
    download(r, program);
    return program;
}

void expect_results(V234SimRig& r, const simcf::testing::ReferenceProgram& program) {
    // The expected values are computed on the host. The target holds them as consecutive longs
    // from `results`, so N values take 4 * N bytes and value i starts at byte 4 * i.
    const auto expected = simcf::testing::host_workload_results();
    std::vector<std::uint8_t> bytes(4 * expected.size());
    ASSERT_TRUE(r.parts().access().cfz_get_data_block(program.at("results"), static_cast<std::uint32_t>(bytes.size()), 4,
                                             bytes.data()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(be32(&bytes[4 * i]), expected[i]) << "result " << i;
}

void run_to_halt(V234SimRig& r) {
    // A key after many polls bounds the wait should the program never halt.
    r.host.key_at_poll = r.host.polls + 200000;
    // Runs from whatever PC the target holds, so the caller sets it first. The key bound above is
    // counted from the current number of polls, so that polls used by an earlier run on the same
    // rig do not shorten this one.
    r.parts().run().cfz_resume();
    r.parts().run().cfz_wait_for_freeze_or_key();
    // The wait also returns on a key, so its return alone does not mean a halt; the freeze state
    // tells the two apart.
    ASSERT_TRUE(r.parts().run().cfz_freeze_asserted()) << "the program halted";
}

// Two boards times three ports make six rigs, each built afresh, so registers, memory and fault
// settings do not carry over from one combination to the next.
TEST(V234OnTheSimulator, ResetRegistersMemoryAndAProgramOnEachBoardAndPath) {
    for (const char* profile : {"cfv2", "cfv4"}) {
        for (int port : kPorts) {
            SCOPED_TRACE(std::string(profile) + " port " + std::to_string(port));
            V234SimRig r(V234SimSetup{.profile = profile, .port = port});
            ASSERT_TRUE(r.opened);
            auto& t = r.parts();
            const auto program = simcf::testing::load_reference(r.workload_name());
            r.load_vectors(program.at("stack"), program.at("entry"));
            // The count is taken before connecting and compared as a difference, so resets from
            // bringing the board up do not matter; connecting must add exactly one.
            const unsigned resets = r.board().reset_count();
            // Reset into background: the core halts and PC and A7 come from the vectors.
            ASSERT_TRUE(t.connection().cfz_connect_port());
            EXPECT_EQ(r.board().reset_count(), resets + 1);
            EXPECT_TRUE(r.board().halted());
            EXPECT_TRUE(r.has_line(std::string(profile) == "cfv4" ? "ColdFire Core type detected as 54xx."
                                                                  : "ColdFire Core type detected as 52xx."));
            EXPECT_EQ(t.model().cfz_get_pc(), program.at("entry"));
            EXPECT_EQ(t.access().cfz_get_add_reg(7), program.at("stack"));
            // The parallel cable is driven bit by bit and has no firmware to report a version.
            // Only the common part of the line is looked for here; the full texts with their
            // versions are checked in the speed and identification test.
            if (port != kParallelPort) {
                EXPECT_TRUE(r.has_line("detected - Flash Version "));
            }
            // Data and address registers, control registers.
            for (unsigned n = 0; n < 8; ++n) {
                // Register n gets a value that contains n, for example D5 = 0x55555555 and A3 =
                // 0x01000003, so a mixed-up register number shows. This also overwrites A7, which
                // is why the stack pointer is set again before the program runs.
                t.access().cfz_put_data_reg(n, 0x11111111u * n);
                t.access().cfz_put_add_reg(n, 0x01000000u + n);
            }
            // Read back in a second loop, after the last write, so that a write that landed in
            // another register is caught as well.
            for (unsigned n = 0; n < 8; ++n) {
                EXPECT_EQ(t.access().cfz_get_data_reg(n), 0x11111111u * n);
                EXPECT_EQ(t.access().cfz_get_add_reg(n), 0x01000000u + n);
            }
            // Takes two steps: the value is set in the model, then put to the target. SR and PC
            // below follow the same order, and a put without the set before it would not carry the
            // new value.
            t.model().set_vbr(0x40000000);
            t.model().cfz_put_vbr();
            EXPECT_EQ(t.model().cfz_get_vbr(), 0x40000000u);
            // Despite the name, the CCR calls carry the whole 16-bit status register: 0x2704 is
            // supervisor mode, interrupt mask 7 and the Z flag, and the upper byte has to come
            // back too.
            t.model().set_sr(0x2704);
            t.model().cfz_put_ccr();
            EXPECT_EQ(t.model().cfz_get_ccr(), 0x2704);
            // Compared with the board's own value rather than a constant, so the same check holds
            // for both profiles.
            const std::uint32_t rambar = t.access().cfz_get_control(v234::kRambar0);
            EXPECT_FALSE(t.packets().last_access_failed());
            EXPECT_EQ(rambar, r.board().rambar());
            // The returned value is ignored; only the failure flag matters. The V2 board has to
            // refuse this register, and the reads that follow must not suffer from that.
            t.access().cfz_get_control(v234::kMbar);
            EXPECT_EQ(t.packets().last_access_failed(), std::string(profile) == "cfv2") << "only the V4 board has MBAR";
            // The combined read must agree with what was written one register at a time above.
            const CfAllRegisters all = t.model().cfz_read_all_registers();
            EXPECT_EQ(all.d[5], 0x55555555u);
            EXPECT_EQ(all.a[3], 0x01000003u);
            EXPECT_EQ(all.sr, 0x2704);
            EXPECT_EQ(all.vbr, 0x40000000u);
            // Memory by long, word and byte; a bus error fails only its own access.
            const std::uint32_t a = r.ram();
            // After the three writes the bytes from a are CA FE F0 0D BE EF 5A. The word at a + 2
            // is therefore F00D, the low half of the long, which shows the byte order, and a + 7
            // was not written and still reads 0.
            t.access().cfz_write_data_long(a, 0xCAFEF00D);
            t.access().cfz_write_data_word(a + 4, 0xBEEF);
            t.access().cfz_write_data_byte(a + 6, 0x5A);
            EXPECT_EQ(t.access().cfz_read_data_long(a), 0xCAFEF00Du);
            EXPECT_EQ(t.access().cfz_read_data_word(a + 2), 0xF00D);
            EXPECT_EQ(t.access().cfz_read_data_byte(a + 6), 0x5A);
            EXPECT_EQ(t.access().cfz_read_next_byte(a + 7), 0x00);
            EXPECT_FALSE(t.packets().last_access_failed());
            // A failed read returns 0, which is also a valid memory value, so callers must look at
            // the failure flag. The good read after it has to clear that flag again.
            EXPECT_EQ(t.access().cfz_read_data_long(0x50000000), 0u);
            EXPECT_TRUE(t.packets().last_access_failed());
            EXPECT_EQ(t.access().cfz_read_data_long(a), 0xCAFEF00Du);
            EXPECT_FALSE(t.packets().last_access_failed());
            // A fill of an odd range, read back by bytes, words and longs.
            std::vector<std::uint8_t> pattern(1001);
            // Since 7 is odd, 256 consecutive entries are all different (3, 10, 17 and so on,
            // wrapping modulo 256), so data shifted by a few bytes cannot pass for a match.
            for (std::size_t i = 0; i < pattern.size(); ++i)
                pattern[i] = static_cast<std::uint8_t>(i * 7 + 3);
            // 1001 bytes from a + 0x101 run through a + 0x4E9: the range starts on an odd address
            // and ends two bytes into a long, so word and long transfers have unaligned edges to
            // deal with.
            t.access().cfz_put_data_byte_block(a + 0x101, pattern);
            EXPECT_FALSE(t.packets().last_access_failed());
            for (unsigned size : {1u, 2u, 4u}) {
                // The error bytes start as 9, not 0, so the check below also proves that the read
                // writes a record for each byte instead of leaving the array alone.
                std::vector<std::uint8_t> back(pattern.size()), errors(pattern.size(), 9);
                ASSERT_TRUE(t.access().cfz_get_data_block(a + 0x101, 1001, size, back.data(), errors.data()));
                EXPECT_EQ(back, pattern) << "size " << size;
                EXPECT_EQ(errors, std::vector<std::uint8_t>(pattern.size(), 0)) << "size " << size;
            }
            // The program: downloaded, run to its HALT, its results read back.
            download(r, program);
            t.model().set_pc(program.at("entry"));
            t.model().cfz_put_pc();
            // The register test left 0x01000007 in A7, so the program's stack must be put back
            // before it runs.
            t.access().cfz_put_add_reg(7, program.at("stack"));
            run_to_halt(r);
            // The cause separates the program's own HALT from a stop by a breakpoint or a debug
            // request, which would also count as frozen.
            EXPECT_EQ(r.board().halt_cause(), simcf::HaltCause::halt_instruction);
            expect_results(r, program);
            // firmware() falls back to the USB cable for the parallel port, so there it would ask
            // a cable that is not in use. The front() in the message is evaluated only when the
            // check fails, when the list is not empty.
            if (port != kParallelPort) {
                EXPECT_TRUE(r.firmware().complaints().empty()) << r.firmware().complaints().front();
            }
            EXPECT_TRUE(r.board().violations().empty()) << r.board().violations().front();
        }
    }
}

TEST(V234OnTheSimulator, HardwareBreakpointsOnTheV4AndHaltWordsOnTheV2) {
    for (int port : kPorts) {
        SCOPED_TRACE("port " + std::to_string(port));
        // V4: four PC breakpoint slots; a step moves past the one that stopped the core.
        V234SimRig v4(V234SimSetup{.profile = "cfv4", .options = V234Options::debugger(), .port = port});
        auto& t = v4.parts();
        const auto loaded = connect_with_program(v4);
        ASSERT_TRUE(loaded);
        const auto& program = *loaded;
        EXPECT_EQ(t.run().hardware_breakpoint_slots(), 4);
        const std::uint32_t entry = program.at("entry");
        // The slots are filled out of address order on purpose: slot 3 holds the nearer address.
        // The core must stop at entry + 4 first, so what counts is where the program gets to, not
        // the slot number.
        t.run().cfz_set_hw_breakpoint(entry + 16, 1);
        t.run().cfz_set_hw_breakpoint(entry + 4, 3);
        t.model().set_pc(entry);
        t.model().cfz_put_pc();
        t.run().cfz_resume();
        ASSERT_TRUE(t.run().cfz_wait_for_freeze());
        EXPECT_EQ(v4.board().halt_cause(), simcf::HaltCause::breakpoint);
        EXPECT_EQ(t.model().cfz_get_pc(), entry + 4);
        // PC sits on an address whose breakpoint is still set in slot 3. The step is wrapped in
        // the before and after calls, in this order, so the core can execute that instruction
        // instead of stopping on it again.
        t.run().cfz_before_step();
        t.run().cfz_single_step();
        t.run().cfz_after_step();
        ASSERT_TRUE(t.run().cfz_wait_for_freeze());
        EXPECT_EQ(t.model().cfz_get_pc(), entry + 10) << "one instruction (lea, 6 bytes)";
        // Going on from entry + 10, the next stop is slot 1 at entry + 16, which also shows that
        // the breakpoints are still in force after the step.
        t.run().cfz_resume();
        ASSERT_TRUE(t.run().cfz_wait_for_freeze());
        EXPECT_EQ(t.model().cfz_get_pc(), entry + 16);
        // Both slots are released before the last run; slot 1 holds the very address PC is at now.
        t.run().cfz_clear_hw_breakpoint(3);
        t.run().cfz_clear_hw_breakpoint(1);
        run_to_halt(v4);
        expect_results(v4, program);

        // V2: one slot (its debug module revision leaves the count as it was); a HALT word.
        V234SimRig v2(V234SimSetup{.profile = "cfv2", .options = V234Options::debugger(), .port = port});
        auto& u = v2.parts();
        const auto loaded2 = connect_with_program(v2);
        ASSERT_TRUE(loaded2);
        const auto& p2 = *loaded2;
        EXPECT_EQ(u.run().hardware_breakpoint_slots(), 1);
        const std::uint32_t at = p2.at("entry") + 16;
        // HALT is a single word, so saving and restoring one word is enough even where the
        // replaced instruction is longer.
        const std::uint16_t saved = u.access().cfz_read_prog_word(at);
        u.access().cfz_write_prog_word(at, v234::kHaltInstruction);
        EXPECT_EQ(u.access().cfz_read_prog_word(at), v234::kHaltInstruction);
        u.model().set_pc(p2.at("entry"));
        u.model().cfz_put_pc();
        run_to_halt(v2);
        // A hardware breakpoint stops before its instruction and leaves PC at its address. The
        // HALT word is itself executed, so PC ends 2 further on, at entry + 18.
        EXPECT_EQ(u.model().cfz_get_pc(), at + 2) << "the core stops past the HALT";
        u.access().cfz_write_prog_word(at, saved);
        // The original word is back, so PC has to be moved back by 2 as well; resuming from at + 2
        // would skip the start of the replaced instruction.
        u.model().set_pc(at);
        u.model().cfz_put_pc();
        // This run must end at the program's own HALT. The freeze check cannot tell which HALT was
        // hit, but the results can.
        run_to_halt(v2);
        expect_results(v2, p2);
    }
}

TEST(V234OnTheSimulator, AHaltWithoutResetAndATimedRun) {
    for (int port : kPorts) {
        SCOPED_TRACE("port " + std::to_string(port));
        V234SimRig r(V234SimSetup{.profile = "cfv2", .options = V234Options::debugger(), .port = port});
        auto& t = r.parts();
        ASSERT_TRUE(t.connection().cfz_connect_port());
        // A loop that never ends: bra.s to itself.
        const std::uint32_t loop = r.ram();
        // The displacement byte FE is -2 and counts from the address after the opcode: loop + 2 -
        // 2 = loop. PC therefore stays at one known address, which the check after the halt relies
        // on.
        t.access().cfz_write_data_word(loop, 0x60FE);
        t.model().set_pc(loop);
        t.model().cfz_put_pc();
        const unsigned resets = r.board().reset_count();
        t.run().cfz_resume();
        // The time passes on the rig's virtual clock, so the test does not really wait. The core
        // must still be running afterwards, seen both through the probe and on the board itself.
        r.timer.delay_milliseconds(50);
        EXPECT_FALSE(t.run().cfz_freeze_asserted());
        EXPECT_FALSE(r.board().halted());
        // This stops the core where it is, while cfz_force_background_mode goes through a reset.
        // The unchanged reset count and PC still at the loop prove the difference.
        ASSERT_TRUE(t.run().cfz_go_to_background());
        EXPECT_EQ(r.board().reset_count(), resets) << "no reset";
        EXPECT_EQ(r.board().halt_cause(), simcf::HaltCause::debug_request);
        EXPECT_EQ(t.model().cfz_get_pc(), loop);
        // A run whose target loses its power ends without a key.
        t.run().cfz_resume();
        r.board().power_off();
        // Polls are counted from here. The wait has to notice the lost power itself within 1024
        // polls, and it returns with freeze not asserted, so the caller cannot take the return for
        // a halt.
        const auto polls = r.host.polls;
        t.run().cfz_wait_for_freeze_or_key();
        EXPECT_FALSE(t.run().cfz_freeze_asserted());
        EXPECT_LE(r.host.polls - polls, 1024);
        r.board().power_on();
        // The reset into background replaces PC, so the loop address has to be set again before
        // the next resume.
        ASSERT_TRUE(t.run().cfz_force_background_mode());
        t.model().set_pc(loop);
        t.model().cfz_put_pc();
        // A target that does not halt: false after 100 polls, BKPT left asserted; a reset into
        // background brings it back.
        r.board().faults().never_halts = true;
        t.run().cfz_resume();
        const auto before = r.clock.now();
        EXPECT_FALSE(t.run().cfz_go_to_background());
        // The 100 polls have to take at least 100 ms of virtual time, so on average 1 ms or more
        // each.
        EXPECT_GE(r.clock.now() - before, 100ms);
        EXPECT_TRUE(r.board().bkpt_asserted());
        r.board().faults().never_halts = false;
        // The fault is taken away first, because forcing background mode also needs a core that
        // can halt.
        ASSERT_TRUE(t.run().cfz_force_background_mode());
        // A timed run of the workload.
        const auto program = simcf::testing::load_reference("cfv2_workload");
        download(r, program);
        // This test loads no reset vectors, so both PC and A7 have to be set by hand for the
        // workload.
        t.model().set_pc(program.at("entry"));
        t.model().cfz_put_pc();
        t.access().cfz_put_add_reg(7, program.at("stack"));
        t.run().cfz_resume_and_time();
        // The timed resume waits for the halt itself, so the core is already frozen when it
        // returns and both time stamps belong to this run.
        EXPECT_TRUE(t.run().cfz_freeze_asserted());
        EXPECT_GT(t.run().run_stop_us() - t.run().run_start_us(), 0u);
        expect_results(r, program);
    }
}

TEST(V234OnTheSimulator, NotReadyBusErrorAndIllegalCommandsFailOnlyTheirAccess) {
    for (const auto& options : {V234Options::programmer(), V234Options::debugger()}) {
        for (int port : kPorts) {
            SCOPED_TRACE(std::string(options.build) + " port " + std::to_string(port));
            // No profile is given, so this runs on the default cfv2 board.
            V234SimRig r(V234SimSetup{.options = options, .port = port});
            auto& t = r.parts();
            ASSERT_TRUE(t.connection().cfz_connect_port());
            const std::uint32_t a = r.ram();
            t.access().cfz_write_data_long(a, 0x12345678);
            // A reference to the board's live fault settings: a change takes effect on the next
            // access without another call.
            auto& faults = r.board().faults();
            // A slow cycle: not ready twice, then the value.
            faults.not_ready = 2;
            // The two not-ready answers are repeated inside the access, so the caller sees just
            // the value and no failure.
            EXPECT_EQ(t.access().cfz_read_data_long(a), 0x12345678u);
            EXPECT_FALSE(t.packets().last_access_failed());
            // A cycle that never ends: the DSACK ends it as a bus error.
            faults.hung_bus = true;
            t.access().cfz_read_data_long(a);
            EXPECT_TRUE(t.packets().last_access_failed());
            // This fault is a switch and stays on until cleared, unlike the not_ready and illegal
            // counts, which are used up by the accesses they hit.
            faults.hung_bus = false;
            EXPECT_EQ(t.access().cfz_read_data_long(a), 0x12345678u);
            EXPECT_FALSE(t.packets().last_access_failed());
            // A bus error where nothing answers.
            faults.bus_errors = {{a + 0x100, a + 0x103}};
            // The range includes both of its ends. The write covers all four bytes of it and the
            // word read at a + 0x102 its last two, so a failure is checked in both directions.
            t.access().cfz_write_data_long(a + 0x100, 1);
            EXPECT_TRUE(t.packets().last_access_failed());
            t.access().cfz_read_data_word(a + 0x102);
            EXPECT_TRUE(t.packets().last_access_failed());
            faults.bus_errors.clear();
            EXPECT_EQ(t.access().cfz_read_data_long(a), 0x12345678u);
            EXPECT_FALSE(t.packets().last_access_failed());
            // An illegal-command answer: the access fails, the next one works.
            faults.illegal = 1;
            t.access().cfz_read_data_long(a);
            EXPECT_TRUE(t.packets().last_access_failed());
            EXPECT_EQ(t.access().cfz_read_data_long(a), 0x12345678u);
            EXPECT_FALSE(t.packets().last_access_failed());
            // A block whose middle long fails: each byte has its own record.
            faults.bus_errors = {{a + 4, a + 7}};
            std::uint8_t data[12] = {}, errors[12] = {};
            // By longs, the 12 bytes are three accesses, at a, a + 4 and a + 8. Only the second
            // hits the fault, so bytes 4 to 7 are marked and the block goes on to the third.
            t.access().cfz_get_data_block(a, 12, 4, data, errors);
            // Turned into bools, so the check does not depend on which nonzero code marks a failed
            // byte.
            EXPECT_EQ(std::vector<bool>(errors, errors + 12),
                      (std::vector<bool>{false, false, false, false, true, true, true, true, false, false, false,
                                         false}));
            EXPECT_EQ(be32(data), 0x12345678u);
            faults.bus_errors.clear();
            if (port != kParallelPort) {
                EXPECT_TRUE(r.firmware().complaints().empty()) << r.firmware().complaints().front();
            }
            EXPECT_TRUE(r.board().violations().empty()) << r.board().violations().front();
        }
    }
}

// A packet is 17 bits long, so slips of 1 to 16 bits are the ones that leave the framing wrong; a
// slip of 17 would be in step again.
TEST(V234OnTheSimulator, ABitSlipOnTheParallelCableIsClockedBackIntoStep) {
    for (unsigned k = 1; k < 17; ++k) {
        SCOPED_TRACE("slip " + std::to_string(k));
        V234SimRig r(V234SimSetup{.options = V234Options::debugger()});
        auto& t = r.parts();
        ASSERT_TRUE(t.connection().cfz_connect_port());
        const std::uint32_t a = r.ram();
        t.access().cfz_write_data_long(a, 0x0BADF00D);
        // Taken after connecting and writing, so that extra clocks used before the slip are not
        // counted.
        const auto clocks = t.packets().stats().extra_clocks;
        r.parallel()->slip(k);
        t.access().cfz_read_data_long(a);
        EXPECT_TRUE(t.packets().last_access_failed()) << "the access that hit the slip fails";
        // The clocks complete the packet that was cut: a slip of 1 takes 16 more, a slip of 16
        // just one.
        EXPECT_EQ(t.packets().stats().extra_clocks - clocks, 17 - k) << "single clocks until the framing is back";
        EXPECT_EQ(r.host.errors, std::vector<int>{v234::message::illegal});
        EXPECT_EQ(t.access().cfz_read_data_long(a), 0x0BADF00Du);
        EXPECT_FALSE(t.packets().last_access_failed());
        EXPECT_EQ(t.access().cfz_get_add_reg(7), t.access().cfz_get_add_reg(7));
    }
}

TEST(V234OnTheSimulator, ALostCableBringsTheDialogAndTheTargetBack) {
    for (int port : {kUsbPort, kProgrammerPort}) {
        SCOPED_TRACE("port " + std::to_string(port));
        V234SimRig r(V234SimSetup{.options = V234Options::debugger(), .port = port});
        auto& t = r.parts();
        ASSERT_TRUE(t.connection().cfz_connect_port());
        const std::uint32_t a = r.ram();
        t.access().cfz_write_data_long(a, 0x600DF00D);
        // The cable stops answering: the access fails, the dialog reopens the port, the
        // target is back in background mode and the next access works.
        r.firmware().faults().dead = true;
        // The link failure goes to the reconnect policy, which shows the dialog and opens the
        // chosen port; opening clears the fault. The access that found the dead link still counts
        // as failed, so the caller has to repeat it.
        t.access().cfz_read_data_long(a);
        EXPECT_TRUE(t.packets().last_access_failed());
        EXPECT_EQ(r.dialog.shown, 1);
        EXPECT_EQ(r.opener.opens, 1);
        EXPECT_TRUE(r.cable->link_good());
        EXPECT_TRUE(r.board().halted());
        // The value written before the loss is still there: the recovery brings back the
        // connection and leaves RAM alone.
        EXPECT_EQ(t.access().cfz_read_data_long(a), 0x600DF00Du);
        EXPECT_FALSE(t.packets().last_access_failed());
        // Abort in the dialog ends the session.
        r.firmware().faults().dead = true;
        // Opening the port cleared the fault, so it is set again above. The script is empty, so
        // `otherwise` decides, and abort makes the context's end_session throw.
        r.dialog.otherwise = ModalResult::abort;
        EXPECT_THROW(t.access().cfz_read_data_long(a), CommandException);
    }
}

TEST(V234OnTheSimulator, ConnectionLoopUntilAPortAnswers) {
    // The port that was opened has no powered target: the register test fails, the dialog
    // comes; a port that does not open says so; the USB cable with power comes through.
    V234SimRig r(V234SimSetup{.port = kParallelPort, .powered = false});
    // The first answer picks port 9, which does not open and yields the status line checked below;
    // the second picks the USB cable. The dialog is thus shown exactly twice.
    r.dialog.results = {{ModalResult::connect, 9}, {ModalResult::connect, kUsbPort}};
    // Called on each open attempt, before the port is opened. The board thus already has power
    // after the failed try at port 9, and the USB connection finds a live target.
    r.on_replug = [&] { r.board().power_on(); };
    r.parts().connection().cfz_connect(r.context, r.dialog, r.opener);
    EXPECT_EQ(r.dialog.shown, 2);
    EXPECT_EQ(r.context_lines, std::vector<std::string>{"Unable to open specified port."});
    EXPECT_EQ(r.parts().packets().interface_kind(), InterfaceKind::usb_cable);
    EXPECT_TRUE(r.parts().connection().cfz_check_registers_access());
    EXPECT_FALSE(r.parts().connection().connect_loop_running());
    // Abort ends the session.
    V234SimRig a(V234SimSetup{.port = kParallelPort, .powered = false});
    a.dialog.otherwise = ModalResult::abort;
    EXPECT_THROW(a.parts().connection().cfz_connect(a.context, a.dialog, a.opener), CommandException);
    // Without the register test (NOSYNC) the connection does not touch A0.
    V234SimRig n;
    n.parts().connection().set_register_test_enabled(false);
    EXPECT_TRUE(n.parts().connection().cfz_connect_port());
    // The marker goes straight into the core after connecting. With the test disabled the check
    // must still report success, and the marker must survive it.
    n.board().core().set_a(0, 0x1111);
    EXPECT_TRUE(n.parts().connection().cfz_check_registers_access());
    EXPECT_EQ(n.board().core().a(0), 0x1111u);
}

TEST(V234OnTheSimulator, CoreDetectionByRevisionBaseRegisterAndIdentificationWords) {
    // One row per board variant: the first members describe the board, `type` and `slots` what
    // detection must conclude from it.
    struct Case {
        const char* what;
        std::uint8_t hrl;
        bool mbar;
        std::uint32_t id_4011;                 // word at 0x4011000A (SDRAM), 0: left 0
        std::optional<std::uint16_t> id_fc0a;  // word at 0xFC0A000A (peripherals)
        v234::CfCoreType type;
        std::int32_t slots;                    // hardware_breakpoint_slots after (3 before)
    };
    using T = v234::CfCoreType;
    // Revisions 1, 2 and 3 settle the type by themselves, while 0 and 9 lead on to the
    // identification words. The rows for revision 5 and for MBAR carry words that would name a
    // part elsewhere, for example 0x3C << 6 = 0x0F00, and still expect cf52xx, so the words must
    // not be used there.
    const Case cases[] = {
        {"HRL 1", 1, false, 0, std::nullopt, T::cf53xx, 1},
        {"HRL 2", 2, false, 0, std::nullopt, T::cf54xx, 4},
        {"HRL 3", 3, false, 0, std::nullopt, T::cf54xx, 4},
        {"HRL 5: no probes", 5, false, 0x3C << 6, std::nullopt, T::cf52xx, 3},
        {"HRL 0, 5211", 0, false, 0x3C << 6, std::nullopt, T::cf5211, 1},
        {"HRL 0, 5232", 0, false, 0x31 << 6, std::nullopt, T::cf5232, 1},
        {"HRL 0, 5208", 0, false, 0, 0x44 << 6, T::cf5207, 1},
        {"HRL 9, 5208", 9, false, 0, 0x45 << 6, T::cf5207, 1},
        {"HRL 0, 5270", 0, false, 0x2E << 6, std::nullopt, T::cf5270, 1},
        {"HRL 0, 5280", 0, false, 0x2000, std::nullopt, T::cf5280, 1},
        {"HRL 0, nothing known", 0, false, 0x1234, std::nullopt, T::cf52xx, 1},
        {"HRL 0 with MBAR: no identification", 0, true, 0x3C << 6, 0x44 << 6, T::cf52xx, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualClock clock;
        HiresTimer timer(clock);
        // This is a copy of the built-in profile, so the changes made for one row do not reach the
        // next. The rig picks its board by profile name, so the board and probe are put together
        // by hand here.
        auto profile = *simcf::builtin_part("cfv2");
        profile.hrl = c.hrl;
        profile.id_words.clear();
        if (c.id_fc0a)
            profile.id_words = {{0xFC0A000A, *c.id_fc0a}};
        // Bit 0 of the reset value marks MBAR as valid, and the rest is the base 0x10000000. The
        // region must start at that same base, or accesses through MBAR would find nothing.
        if (c.mbar) {
            profile.has_mbar = true;
            profile.mbar_reset = 0x10000001;
            profile.regions.push_back({"MBAR peripherals", 0x10000000, 0x1000, simcf::RegionKind::peripherals});
        }
        simcf::Cfv234Target board(profile, clock);
        board.power_on();
        // The word is stored high byte first, so 0x0F00 becomes 0F 00. Bits above the low 16 are
        // dropped.
        const std::uint8_t id[2] = {static_cast<std::uint8_t>(c.id_4011 >> 8), static_cast<std::uint8_t>(c.id_4011)};
        board.load(0x4011000A, id);
        // A nonzero start value shows that the byte is modified rather than replaced: 0x30 with
        // 0x0F set in it gives 0x3F, where a plain write would leave 0x0F.
        const std::uint8_t byte = 0x30;
        board.load(0x40100051, std::span(&byte, 1));
        simcf::BdmParallelCable cable_port(board, 0x378);
        cable_port.claim();
        testing::V234Host host;
        FailExportOnLinkDown policy;
        const auto options = V234Options::debugger();
        CableLayer cable(timer, policy, host, options.cable);
        Cfv234Probe probe(cable, options, host);
        auto& t = probe.parts();
        CableLink link;
        link.port = &cable_port;
        t.packets().set_link(link);
        t.packets().set_data_register(0xF8);
        // 3 differs from the values detection sets (1 and 4), so the revision 5 row can show that
        // the count was left alone.
        t.run().set_hardware_breakpoint_slots(3);
        // The core type is worked out as part of this wait, so the link, the data register and the
        // slot count must be in place before it.
        ASSERT_TRUE(t.run().cfz_wait_4_freeze(true));
        EXPECT_EQ(t.run().core_type(), c.type);
        EXPECT_EQ(t.run().hardware_breakpoint_slots(), c.slots);
        EXPECT_TRUE(host.has_line(v234::core_type_message(c.type)));
        // The 5211 family gets 0x0F into the byte at 0x40100051; a part with MBAR gets bit 5
        // of the long at MBAR + 0xC8 (seen at 0x200000C8 while MBAR is moved there).
        EXPECT_EQ(*board.peek(0x40100051), c.type == T::cf5211 ? 0x3F : 0x30);
        if (c.mbar) {
            EXPECT_EQ(board.mbar(), 0x10000001u) << "MBAR is put back";
            // Read at the original base after MBAR was put back: 0x10000000 + 0xC8, with bit 5
            // being 0x20. The bit must have stayed set in the peripheral itself.
            EXPECT_EQ(t.access().cfz_read_data_long(0x100000C8) & 0x20, 0x20u);
        }
        EXPECT_TRUE(board.violations().empty()) << board.violations().front();
    }
}

TEST(V234OnTheSimulator, SpeedsIdentificationAndTheFirmwareCheck) {
    // The programmer clocks its interfaces no faster than its floors; the debugger as set.
    for (const auto& options : {V234Options::programmer(), V234Options::debugger()}) {
        V234SimRig r(V234SimSetup{.options = options, .port = kUsbPort});
        auto& t = r.parts();
        std::vector<std::string> checks;
        // The callback is installed before connecting, because the firmware is identified during
        // the connection. It records what it is asked for; the reset further down must not add a
        // second entry.
        r.cable->set_firmware_check([&](const FirmwareCheckRequest& q) { checks.push_back(q.pattern + " " + q.version_text); });
        // 4 lies below both floors, so with floors the parallel port is raised to 10 and the
        // programmer to 15. The USB cable has no floor and keeps 4 in both builds.
        t.packets().set_speed_setting(4);
        ASSERT_TRUE(t.connection().cfz_connect_port());
        const bool floors = options.speed_floors;
        EXPECT_EQ(t.packets().get_interface_speed(InterfaceKind::parallel), floors ? 10 : 4);
        EXPECT_EQ(t.packets().get_interface_speed(InterfaceKind::programmer), floors ? 15 : 4);
        EXPECT_EQ(t.packets().get_interface_speed(InterfaceKind::usb_cable), 4);
        EXPECT_EQ(r.firmware().speed(), 4) << "the open cable hears its speed";
        EXPECT_TRUE(r.has_line("USB-OV-CF detected - Flash Version 5.10"));
        t.run().cfz_force_background_mode();
        EXPECT_EQ(checks, std::vector<std::string>{"USBOVCF_ENS.??? 5.10"}) << "once per run";
    }
    V234SimRig p(V234SimSetup{.port = kProgrammerPort});
    ASSERT_TRUE(p.parts().connection().cfz_connect_port());
    EXPECT_TRUE(p.has_line("VORTRA PRO detected - Flash Version 6.25"));
    // The test sets no speed for this rig; the default options have the floors, and the
    // programmer's is 15.
    EXPECT_EQ(p.firmware().speed(), 15);
    // Model texts by firmware major: the debugger knows 8 and 9, the programmer does not.
    for (std::uint8_t major = 0; major < 12; ++major) {
        // Majors 0, 1, 10 and 11 are in neither table and get the generic text. Each text ends in
        // a space, as the detection message is joined on directly after it.
        const std::string_view d = CableLayer::model_text(ModelTable::v234_debugger, major);
        const std::string_view q = CableLayer::model_text(ModelTable::v234_programmer, major);
        const char* want_d = major == 2 ? "KORDEL12 " : major == 3 || major == 4 ? "BDM ORVANE "
                             : major == 5                                      ? "USB-OV-CF "
                             : major == 6 || major == 8                        ? "VORTRA PRO "
                             : major == 7 || major == 9                        ? "VORTRA MAX "
                                                                               : "VNK Interface ";
        EXPECT_EQ(d, want_d) << int(major);
        EXPECT_EQ(q, major == 8 || major == 9 ? "VNK Interface " : want_d) << int(major);
    }
}

TEST(V234OnTheSimulator, TheReadCacheFillsSixtyFourBytesPerBlockRead) {
    for (int port : kPorts) {
        SCOPED_TRACE("port " + std::to_string(port));
        V234SimRig r(V234SimSetup{.options = V234Options::debugger(), .port = port});
        auto& t = r.parts();
        ASSERT_TRUE(t.connection().cfz_connect_port());
        const std::uint32_t a = r.ram();
        std::vector<std::uint8_t> pattern(128);
        // The values wrap from 0xFF to 0 at i = 96, but the 128 bytes are still all different, so
        // a byte from the wrong address shows.
        for (std::size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<std::uint8_t>(0xA0 + i);
        t.access().cfz_put_data_byte_block(a, pattern);
        // Set after the pattern is written, or that write would fail too. The byte lies in the
        // second 64-byte line (0x40 to 0x7F), so the first line can be filled in one block read.
        r.board().faults().bus_errors = {{a + 0x42, a + 0x42}};
        Cfv234ReadCache cache(t.core());
        cache.set_enabled(true);
        cache.set_access_space(AccessMode::data);
        // Both counters are noted after the setup, so the differences below cover the cached reads
        // alone.
        const auto escapes = t.packets().stats().escapes;
        const auto packets = t.packets().stats().packets;
        for (std::uint32_t i = 0; i < 64; ++i)
            EXPECT_EQ(cache.cfz_cached_read_byte(a + i), pattern[i]) << i;
        if (port == kParallelPort) {
            // The line is 16 longs: one READ of 5 packets and 15 DUMPs of 3 make 50 packets for 64
            // byte reads. More would mean that some of those reads missed the cache.
            EXPECT_EQ(t.packets().stats().packets - packets, 5u + 15u * 3u) << "one READ of five packets, then DUMPs of three";
        } else {
            EXPECT_EQ(t.packets().stats().escapes - escapes, 1u) << "one block escape";
        }
        // The line with the failing byte: its long fails, its word fails, its byte is 256 and
        // its neighbours read as bytes.
        EXPECT_EQ(cache.cfz_cached_read_byte(a + 0x42), CfReadCache::kUnreadable);
        EXPECT_TRUE(cache.access_failed());
        // One bad byte must not spoil its line: 0x43 shares its word and still reads 0xE3, and the
        // word at 0x40 shares its long and still reads 0xE0E1.
        EXPECT_EQ(cache.cfz_cached_read_byte(a + 0x43), pattern[0x43]);
        EXPECT_EQ(cache.cfz_cached_read_word(a + 0x40), (pattern[0x40] << 8) | pattern[0x41]);
        // A word read has no value outside its range to mark a failure, unlike the 256 of the byte
        // read. It returns 0, and access_failed() is what tells this from a real 0.
        EXPECT_EQ(cache.cfz_cached_read_word(a + 0x42), 0) << "a word with an unreadable byte";
        EXPECT_TRUE(cache.access_failed());
        // A write goes to the target and the next read fetches the line again.
        cache.cfz_write_byte(a + 1, 0x11);
        EXPECT_EQ(cache.cfz_cached_read_byte(a + 1), 0x11);
        r.board().faults().bus_errors.clear();
    }
}

} // namespace
} // namespace varnok::coldfire
