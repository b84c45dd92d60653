#pragma once
// The grapher's window over its stack, on one end of a pseudo-terminal pair or on the simulated
// DEMO board, for the window's tests.
#include <QApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "grapher/grapher_stack.h"
#include "grapher/ui/grapher_window.h"
#include "sim/demoboard/demo_board.h"
#include "test_support.h"
#include "testing/ui/test_application.h"

namespace varnok::grapher::test {

using namespace std::chrono_literals;
namespace demo = sim::demoboard;

inline QApplication& app() { return varnok::test::test_application("grapher_window_test"); }

// Let the window run (its 1 ms receive tick and its frame timer) until `done`; the bound is
// only reached by a hang.
inline bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60000ms) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Rig {
    explicit Rig(std::optional<demo::DemoBoardConfig> board_config = std::nullopt,
                 GrapherVariant variant = GrapherVariant::zindel)
        : registry(dir / "registry.ini") {
        app();
        if (board_config) board = std::make_unique<demo::DemoBoard>(*board_config);
        bus = std::make_unique<demo::SimDemoUsbProvider>(board.get());
        GrapherOptions o;
        o.variant = variant;
        o.prompts = &prompts;
        o.firmware_library = (dir / "libPravoline.so").string();
        o.registry = &registry;
        o.usb_locator = [this](std::string&) -> UsbBulkProvider* { return bus.get(); };
        stack = std::make_unique<GrapherStack>(o);
        stack->usb().set_attempt_pause(5ms);
        window = std::make_unique<ui::GrapherWindow>(stack->session());
        window->show();
    }
    ~Rig() {
        window->close();
        window.reset();
    }
    GrapherSession& session() { return stack->session(); }
    const DataLineModel& lines() { return stack->session().lines(); }
    void choose(int port_index, int baud_index = kDefaultBaudIndex) {
        window->port_box().setCurrentIndex(port_index);
        window->baud_box().setCurrentIndex(baud_index);
    }
    // COM3 stands for `device`; choose it and press Open.
    void open_com3(const std::string& device) {
        ASSERT_TRUE(registry.write_string("Serial Ports", "COM3", device));
        choose(2);
        window->start_button().click();
    }
    std::string terminal_text() {
        std::string all;
        for (int r = 0; r < session().terminal().rows(); ++r) all += session().terminal().row_text(r) + "\n";
        return all;
    }

    varnok::test::TempDir dir;
    SharedSettings registry;
    grapher::test::RecordingPrompts prompts;
    std::unique_ptr<demo::DemoBoard> board;
    std::unique_ptr<demo::SimDemoUsbProvider> bus;
    std::unique_ptr<GrapherStack> stack;
    std::unique_ptr<ui::GrapherWindow> window;
};

}  // namespace varnok::grapher::test
