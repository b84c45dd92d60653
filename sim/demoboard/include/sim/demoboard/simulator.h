#pragma once
// The simulated demonstration board installed behind the platform's USB factory.
//
// `VARNOK_SIMULATOR` selects it with a preset or a settings file:
//   demoboard         the board with current interface firmware (0xA3), printing four waves
//   demoboard-accel   the same board running the accelerometer demonstration
//   demoboard-old     a board whose interface firmware (0xA2) asks for an update
// or a file with a [demoboard] section:
//   firmware=0xA3  program=waves|accelerometer|bars|counter|silent  baud=115200
//   parity=N|E|O  data_bits=8|9  plugged=1
// While it is installed no real USB device is seen.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sim/demoboard/demo_board.h"

namespace varnok::sim::demoboard {

// What a VARNOK_SIMULATOR value says about the board. Nothing, with `error` empty, when the
// value is neither a board preset nor a settings file with a [demoboard] section; nothing
// with `error` set when it is one of them but cannot be used.
std::optional<DemoBoardConfig> demoboard_config(std::string_view value, std::string* error);

class DemoBoardSimulator {
public:
    // `board` null: an empty bus (the USB devices of the machine stay hidden all the same).
    explicit DemoBoardSimulator(std::optional<DemoBoardConfig> board);
    ~DemoBoardSimulator();
    DemoBoardSimulator(const DemoBoardSimulator&) = delete;
    DemoBoardSimulator& operator=(const DemoBoardSimulator&) = delete;

    void install();
    DemoBoard* board() { return board_.get(); }
    UsbBulkProvider& provider() { return provider_; }

private:
    std::unique_ptr<DemoBoard> board_;
    SimDemoUsbProvider provider_;
    bool installed_ = false;
};

}  // namespace varnok::sim::demoboard
