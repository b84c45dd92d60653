#pragma once
// What the ColdFire harnesses share: a simulated V1 part or V2/V3/V4 board, started once per
// process, reached through the real cable stack (its USB cable, port 21), the cable layer and
// the family's target layer as the flash programmer builds them. The cable's device factory
// can be wrapped, so a harness can damage what the cable answers.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "base/status_output.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "probe/coldfire/cf_programmer_target.h"
#include "probe/coldfire/cfv1_probe.h"
#include "probe/coldfire/v234_parts.h"
#include "probe/coldfire/v234_probe.h"
#include "probe/interface/cable_stack.h"
#include "programmer/coldfire/engine.h"
#include "sim/coldfire/simulator.h"

namespace varnok::fuzz {

namespace cf = ::varnok::coldfire;

inline constexpr int kColdFireUsbPort = 21;

// The simulated part or board of one profile, started once per process (a simulator start
// costs far more than a run) and brought back to its starting state before each input:
// powered off and on, the V1 part's flash and RAM as they came, the V2/V3/V4 board's reset
// vectors and idle loop written again. The simulated clock runs on across inputs.
class ColdFireSimBoard {
public:
    // `profile`: cfv1, cfv2 or cfv4; one board per profile and process.
    static ColdFireSimBoard& get(const std::string& profile) {
        static std::map<std::string, std::unique_ptr<ColdFireSimBoard>> boards;
        auto& b = boards[profile];
        // The simulated core's translated code only grows while it runs: a board that served
        // a few hundred inputs is started anew, so a long run stays within its memory limit.
        if (b && ++b->inputs_ > kInputsPerStart) b.reset();
        if (!b) b.reset(new ColdFireSimBoard(profile));
        b->restart();
        return *b;
    }
    VirtualClock clock;
    std::unique_ptr<sim::coldfire::ColdFireSimulator> sim;

private:
    explicit ColdFireSimBoard(const std::string& profile) : sim(make_sim(profile, clock)) {
        if (auto* v1 = sim->v1()) {
            // The erased part would take exception after exception while the host waits in
            // simulated time: it halts at once instead, from reset vectors in its flash.
            static constexpr std::uint8_t kVectors[8] = {0x00, 0x80, 0x40, 0x00, 0x00, 0x00, 0x05, 0x00};
            static constexpr std::uint8_t kIdle[2] = {0x4A, 0xC8};  // HALT
            (void)v1->load(0, kVectors);
            (void)v1->load(0x500, kIdle);
            for (const auto& r : v1->profile().regions) {
                if (r.kind != sim::coldfire::RegionKind::flash && r.kind != sim::coldfire::RegionKind::ram) continue;
                Image image{r.base, {}, r.kind == sim::coldfire::RegionKind::flash};
                for (std::uint32_t a = r.base; a - r.base < r.size; ++a) image.bytes.push_back(v1->peek(a).value_or(0xFF));
                v1_images_.push_back(std::move(image));
            }
        } else {
            // A board with blank flash would run through exception after exception until the
            // cable stops it, and one running a loop costs a simulated instruction for every
            // few nanoseconds the layer waits: it halts at once instead, from its reset vectors.
            const std::uint32_t ram = profile == "cfv4" ? 0x00000000 : 0x40000000;
            const std::uint32_t stack = ram + 0x1000, entry = ram + 0x400;
            v234_vectors_ = {static_cast<std::uint8_t>(stack >> 24), static_cast<std::uint8_t>(stack >> 16),
                             static_cast<std::uint8_t>(stack >> 8),  static_cast<std::uint8_t>(stack),
                             static_cast<std::uint8_t>(entry >> 24), static_cast<std::uint8_t>(entry >> 16),
                             static_cast<std::uint8_t>(entry >> 8),  static_cast<std::uint8_t>(entry)};
            v234_entry_ = entry;
        }
    }
    void restart() {
        if (auto* v1 = sim->v1()) {
            v1->power_off();
            // The flash is written again only when an input changed it: most leave it alone,
            // and writing 128 KB byte by byte cost a tenth of every input.
            for (const auto& image : v1_images_)
                if (!image.flash || v1->flash().generation() != flash_generation_) (void)v1->load(image.base, image.bytes);
            flash_generation_ = v1->flash().generation();
            // Powered with the background pin held low, as a cable on the part holds it: the
            // part waits halted for the host. Running, its HALT would be an illegal
            // instruction until the host enables background mode, and the part would take
            // exception after exception for as long as the host's first sync lasts.
            v1->set_bkgd_low(true);
            v1->power_on();
            v1->set_bkgd_low(false);
        } else {
            auto* board = sim->v234();
            static constexpr std::uint8_t kIdle[2] = {0x4A, 0xC8};  // HALT
            board->power_off();
            (void)board->load(0, v234_vectors_);
            (void)board->load(v234_entry_, kIdle);
            board->power_on();
            // The board came up before its vectors were there: a reset starts it on them.
            board->set_reset(true);
            board->set_reset(false);
        }
    }
    static std::unique_ptr<sim::coldfire::ColdFireSimulator> make_sim(const std::string& profile, Clock& clock) {
        const bool v1 = profile == "cfv1";
        auto config = sim::coldfire::coldfire_defaults(v1 ? sim::cable::SimulatorFamily::cfv1
                                                           : sim::cable::SimulatorFamily::cfv234);
        config.profile = profile;
        config.interfaces = {.usb = true, .usb_hs = false, .parallel = false, .serial_programmer = false,
                             .udp_programmer = false, .usb_programmer = false};
        return std::make_unique<sim::coldfire::ColdFireSimulator>(config, clock);
    }
    struct Image {
        std::uint32_t base;
        std::vector<std::uint8_t> bytes;
        bool flash = false;
    };
    static constexpr int kInputsPerStart = 200;
    int inputs_ = 0;
    std::vector<Image> v1_images_;
    std::optional<std::uint32_t> flash_generation_;  // of the flash as last written here
    std::vector<std::uint8_t> v234_vectors_;
    std::uint32_t v234_entry_ = 0;
};

// One input's host side over the process's board of `profile`: the cable stack, the cable
// layer and the family's target layer as the flash programmer builds them, made anew for
// every input.
struct ColdFireBoard {
    // `wrap_ftdi` may put its own factory between the cable stack and the simulated cable's chip.
    explicit ColdFireBoard(const std::string& profile, const std::function<FtdiProvider&(FtdiProvider&)>& wrap_ftdi = {})
        : v1(profile == "cfv1"), board(ColdFireSimBoard::get(profile)), clock(board.clock), sim(board.sim),
          cables(stack_options(wrap_ftdi ? wrap_ftdi(sim->ftdi()) : sim->ftdi())) {
        opened = cables.open_port_number(kColdFireUsbPort, link);
        if (v1) {
            cable = std::make_unique<cf::CableLayer>(state.timer(), policy, host, cf::CableOptions::cfv1());
            cable->attach(link);
            v1_layer = std::make_unique<cf::Cfv1Probe>(*cable, cf::Cfv1Options::programmer(), host);
            target = &v1_layer->programmer_target();
        } else {
            const cf::V234Options options = cf::V234Options::programmer();
            cable = std::make_unique<cf::CableLayer>(state.timer(), policy, host, options.cable);
            v234_layer = std::make_unique<cf::Cfv234Probe>(*cable, options, host);
            v234_layer->extension().set_link(link);
            target = &v234_layer->programmer_target();
        }
    }

    const bool v1;
    ColdFireSimBoard& board;
    VirtualClock& clock;
    std::unique_ptr<sim::coldfire::ColdFireSimulator>& sim;
    NullEventPump pump;
    SessionState state{clock, pump};
    NullStatusSink sink;
    StatusOutput status{state, &sink};
    CableStack cables;
    CableLink link;
    bool opened = false;
    // A lost link ends the operation with CableLinkLost, as in the library.
    cf::FailExportOnLinkDown policy;
    programmer::coldfire::CfProgrammerHost host{state};
    std::unique_ptr<cf::CableLayer> cable;
    std::unique_ptr<cf::Cfv1Probe> v1_layer;
    std::unique_ptr<cf::Cfv234Probe> v234_layer;
    cf::CfProgrammerTarget* target = nullptr;

private:
    CableStackOptions stack_options(FtdiProvider& ftdi) {
        CableStackOptions o;
        o.clock = &clock;
        o.devices.port_io = &sim->ports();
        o.devices.ftdi = &ftdi;
        o.devices.usb_bulk = &sim->usb_bulk();
        o.devices.serial = &sim->serial();
        o.devices.udp = &sim->udp();
        o.status = [this](std::string_view l) { state.write_status_line(l); };
        return o;
    }
};

}  // namespace varnok::fuzz
