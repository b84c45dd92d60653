/*
 * Builds a numbered memory window over the target's address range, hidden until something shows
 * it, and describes the window's colours.
 */
#include "windows/memory_window_target.h"

namespace varnok::ui {

std::unique_ptr<MemoryWindowModel> make_memory_window(int number, TargetWindowMemory& memory, WindowActions& actions,
                                                      WindowMetrics metrics) {
    const MemoryWindowTarget& t = memory.target();
    auto window = std::make_unique<MemoryWindowModel>(memory, t.memory_end, number, &actions, metrics);
    window->set_visible(false);
    window->set_range(t.memory_start, t.memory_start, t.memory_end);
    return window;
}

std::vector<ColorRole> memory_window_color_roles(int window) {
    // The third-from-last number grows by ten per window: window 1 gets 10, window 2 gets 20.
    return {{"Memory Window " + std::to_string(window) + " - Text Color", kSystemWindowText, kSystemWindow,
             static_cast<std::uint16_t>(window * 10), ColorKind::both}};
}

}  // namespace varnok::ui
