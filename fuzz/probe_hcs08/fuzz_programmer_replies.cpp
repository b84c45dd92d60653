// The stand-alone programmer's replies reach the packet layer damaged: each request goes to
// the simulated programmer, and its reply bytes pass through the damage. Whatever comes
// back, the layer ends each command or reports the failure.
#include <cstdint>

#include "reply_rig.h"
#include "sim/cable/simulator.h"
#include "fuzz_input.h"

namespace {

using namespace varnok;

class DamagedProgrammer final : public ProgrammerSession {
public:
    DamagedProgrammer(sim::cable::ProgrammerCore& core, fuzz::ReplyDamage& damage) : core_(core), damage_(damage) {}
    bool transact(std::uint8_t type, std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& reply) override {
        const auto answer = core_.request(type, stream);
        if (!answer) return false;
        reply = damage_.apply(*answer);
        return true;
    }
    void set_reply_timeouts(std::chrono::milliseconds) override {}
    bool is_serial() const override { return false; }
    int check_device_id() override { return 0; }
    void restart_device(std::chrono::milliseconds) override {}
    int firmware_version(std::string& text) override {
        text = core_.identity().firmware_version;
        return 0;
    }

private:
    sim::cable::ProgrammerCore& core_;
    fuzz::ReplyDamage& damage_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::cable::SimulatorConfig config;
    config.interfaces = {.usb = false, .usb_hs = false, .parallel = false,
                         .serial_programmer = false, .udp_programmer = false, .usb_programmer = false};
    fuzz::Board board(config);
    fuzz::ReplyDamage damage(fuzz::as_text(data, size));
    DamagedProgrammer programmer(board.sim.programmer(), damage);
    CableLink link;
    link.kind = InterfaceKind::programmer;
    link.programmer = &programmer;
    board.run(link, damage);
    return 0;
}
