#pragma once
// The simulated board, when VARNOK_SIMULATOR names one: installed behind the platform's
// device factories before anything looks for a cable, so the program runs unchanged on it.
//
// Two further variables serve tests and demonstrations of the simulated board:
//   VARNOK_SIM_FAULT      "link_lost_while_running": once the target has run for a moment,
//                         the open USB cable stops answering until the port is opened again
//                         (the user plugging the cable back in through the connection dialog).
//   VARNOK_SIM_MEMORY     a file that receives the target's 64 KB memory image when the
//                         program ends, after the link was closed.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "sim/cable/simulator.h"

namespace varnok {
class SessionState;
}

namespace varnok::app {

enum class SimFault { none, link_lost_while_running };

// The fault a VARNOK_SIM_FAULT value names; nothing for an unknown name.
std::optional<SimFault> sim_fault_from_name(std::string_view name);

class SimulatorSupport {
public:
    // Nothing when VARNOK_SIMULATOR is unset; `error` set when its value is no preset and no
    // readable settings file, or VARNOK_SIM_FAULT names no fault.
    static std::unique_ptr<SimulatorSupport> from_environment(Clock& clock, std::string& error);

    SimulatorSupport(std::unique_ptr<sim::cable::Simulator> sim, SimFault fault, std::filesystem::path memory_file);
    ~SimulatorSupport();

    sim::cable::Simulator& simulator() { return *sim_; }
    bool fault_pending() const { return fault_ != SimFault::none && !struck_; }
    // Called often while the program runs (a timer): strikes the fault when its moment came.
    void check_fault(const SessionState& state, int open_port);
    // A port is about to be opened: a cable that was made to fail works again.
    void before_open(int port);
    // Writes the memory image (when asked for); false with `error` set when it failed.
    bool write_memory_image(std::string& error) const;

private:
    std::unique_ptr<sim::cable::Simulator> sim_;
    SimFault fault_;
    std::filesystem::path memory_file_;
    std::optional<std::chrono::steady_clock::time_point> running_since_;
    bool struck_ = false;
    bool link_killed_ = false;
};

}  // namespace varnok::app
