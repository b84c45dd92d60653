// The debugger's capture read against the simulated chip's debug module: what the trace
// window lists after a short capture is the captured addresses, not the FIFO's empty words.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cpu/hcs08/debug_module.h"
#include "platform/clock.h"
#include "sim/hcs08/target.h"

namespace varnok::hcs08 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Background-debug commands straight to the simulated chip.
class SimBdc final : public BackgroundDebugPort {
public:
    // The port keeps a reference, so the target has to outlive it; the test creates the target
    // first for that reason.
    explicit SimBdc(sim::hcs08::Hcs08Target& target) : t_(target) {}
    std::uint8_t read_bdc_status() override { return command({0xE4}).at(0); }
    void write_bdc_control(std::uint8_t value) override { command({0xC4, value}); }
    void write_bdc_breakpoint(std::uint16_t a) override { command({0xC2, hi(a), lo(a)}); }
    std::uint8_t read_byte_raw(std::uint16_t a) override { return command({0xE0, hi(a), lo(a)}).at(0); }
    void write_byte_raw(std::uint16_t a, std::uint8_t v) override { command({0xC0, hi(a), lo(a), v}); }
    std::uint16_t read_word_raw(std::uint16_t a) override {
        const std::uint8_t high = read_byte_raw(a);
        // The high byte at a is read first, then the low byte at a + 1. The cast wraps the second
        // address, so a word read at FFFF takes its low byte from 0000.
        return static_cast<std::uint16_t>(high << 8 | read_byte_raw(static_cast<std::uint16_t>(a + 1)));
    }
    void write_word_raw(std::uint16_t a, std::uint16_t v) override {
        write_byte_raw(a, hi(v));
        write_byte_raw(static_cast<std::uint16_t>(a + 1), lo(v));
    }
    Bytes command(Bytes bytes) {
        Bytes reply;
        // A command that does not finish is recorded as a failure and the reply is returned all
        // the same; if that reply is empty, at(0) in the byte readers throws rather than reading
        // past the end.
        EXPECT_EQ(t_.bdc_command(bytes, reply), sim::hcs08::BdcOutcome::Done) << std::hex << int(bytes[0]);
        return reply;
    }

private:
    static std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
    static std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v); }
    sim::hcs08::Hcs08Target& t_;
};

TEST(DebugModuleOnTheChip, AShortEndTraceListsItsAddresses) {
    VirtualClock clock;
    auto target = sim::hcs08::Hcs08Target::create("flat60k", clock);
    target->power_on(true);
    // 0100: BRA 0104; (0102: NOP NOP) 0104: JSR 0110; 0107: BRA 0107 ... 0110: RTS
    target->load(0x0100, Bytes{0x20, 0x02, 0x9D, 0x9D, 0xCD, 0x01, 0x10, 0x20, 0xFE});
    target->load(0x0110, Bytes{0x81});
    SimBdc bdc(*target);
    DebugModule dbg(bdc);
    AnalyzerSetup setup;
    setup.mode = AnalyzerMode::kEndTrace;
    setup.trigger = 1;  // Match Term A Address
    // The instruction at 0107 branches to itself (20 FE: next instruction 0109, minus 2), so the
    // program reaches the trigger address once the JSR and RTS are done.
    setup.address_a = 0x0107;
    setup.stop_execution = true;
    dbg.store_setup(setup);
    // Arming comes before GO because the module has to be watching when the first branch executes.
    dbg.dbg_arm_from_setup();
    bdc.command({0x4B, 0x01, 0x00});  // PC 0100
    // JSR pushes its return address and RTS pops it, so the stack pointer needs a value before the
    // run.
    bdc.command({0x4F, 0x02, 0x00});  // SP 0200
    bdc.command({0x08});              // GO
    target->run_cycles(200);
    ASSERT_TRUE(target->in_active_background()) << "the trigger stopped the run";
    // These are the addresses of the BRA, the JSR and the RTS, in the order they ran. The NOPs at
    // 0102 are jumped over and do not appear.
    EXPECT_EQ(dbg.dbg_read_capture(), (std::vector<std::string>{"03 Addresses captured in trace", "       0100",
                                                                "       0104", "       0110"}));
}

} // namespace
} // namespace varnok::hcs08
