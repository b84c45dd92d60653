/*
 * Wraps the simulated board: the factory reads the environment, the constructor installs the
 * board, and a single link fault can be injected during a run. Repeated checks time the run and
 * cut the open USB link once; opening a port afterwards restores it. The memory image is read from
 * the target on request.
 */
#include "sim_support.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include "base/session_state.h"

namespace varnok::app {

namespace {

// Long enough that the run is under way (breakpoints inserted, the target started).
constexpr auto kRunningBeforeFault = std::chrono::milliseconds(50);

// An unset variable and an empty one both come back as an empty string.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

std::optional<SimFault> sim_fault_from_name(std::string_view name) {
    if (name.empty() || name == "none") return SimFault::none;
    if (name == "link_lost_while_running") return SimFault::link_lost_while_running;
    return std::nullopt;
}

// A null result has two meanings: with an empty error no simulator was asked for, otherwise the
// start failed. The fault name is checked before the constructor runs, so a bad name installs
// nothing.
std::unique_ptr<SimulatorSupport> SimulatorSupport::from_environment(Clock& clock, std::string& error) {
    error.clear();
    if (env("VARNOK_SIMULATOR").empty()) return nullptr;
    auto sim = sim::cable::Simulator::from_environment(clock, &error);
    if (!sim) {
        if (error.empty()) error = "VARNOK_SIMULATOR names no simulator.";
        return nullptr;
    }
    const std::string fault_name = env("VARNOK_SIM_FAULT");
    const auto fault = sim_fault_from_name(fault_name);
    if (!fault) {
        error = "VARNOK_SIM_FAULT: unknown fault \"" + fault_name + "\".";
        return nullptr;
    }
    return std::make_unique<SimulatorSupport>(std::move(sim), *fault, env("VARNOK_SIM_MEMORY"));
}

SimulatorSupport::SimulatorSupport(std::unique_ptr<sim::cable::Simulator> sim, SimFault fault,
                                   std::filesystem::path memory_file)
    : sim_(std::move(sim)), fault_(fault), memory_file_(std::move(memory_file)) {
    sim_->install();
}

SimulatorSupport::~SimulatorSupport() = default;

// The time must be one unbroken run: checks at 0 and 30 ms do nothing, one at 60 ms strikes, but a
// stop seen at 40 ms starts the count again. The fault is used up when its moment comes, even if
// the open port has no link to cut.
void SimulatorSupport::check_fault(const SessionState& state, int open_port) {
    if (fault_ == SimFault::none || struck_) return;
    if (!state.target_running) {
        running_since_.reset();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!running_since_) running_since_ = now;
    if (now - *running_since_ < kRunningBeforeFault) return;
    struck_ = true;
    // Only the USB cables have a packet link to cut.
    if (open_port == 21) sim_->usb_link().faults().dead = true;
    else if (open_port == 22) sim_->hs_link().faults().dead = true;
    else return;
    link_killed_ = true;
}

void SimulatorSupport::before_open(int /*port*/) {
    if (!link_killed_) return;
    link_killed_ = false;
    // Both links are reset, whichever was cut; the fault stays spent and does not strike again.
    sim_->usb_link().faults() = {};
    sim_->hs_link().faults() = {};
}

bool SimulatorSupport::write_memory_image(std::string& error) const {
    if (memory_file_.empty()) return true;
    std::vector<char> image(0x10000);
    // The programmer's service threads share the board.
    const auto board = sim_->lock();
    // The counter is wider than 16 bits so that it can reach 0x10000 and end the loop.
    for (std::uint32_t a = 0; a < image.size(); ++a)
        image[a] = static_cast<char>(sim_->target().peek(static_cast<std::uint16_t>(a)));
    std::ofstream out(memory_file_, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    // Closing flushes the buffered bytes, so the test below also catches a late write error.
    out.close();
    if (!out) {
        error = "Cannot write the simulator memory image " + memory_file_.string();
        return false;
    }
    return true;
}

}  // namespace varnok::app
