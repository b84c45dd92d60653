#pragma once
// The stack list window (Tstackbrevikwin) as a model: the words at the stack pointer and
// above, one per row, refreshed after every stop; only rows whose text changed are redrawn.
// The element size and where the stack pointer comes from are parameters: 16-bit words at
// SP on the HCS08, 32-bit longwords at A7 on the ColdFire.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "base/status_output.h"
#include "session/target_commands/target_session.h"
#include "windows/color_roles.h"
#include "shell/window_metrics.h"

namespace varnok::ui {

struct StackWindowTarget {
    TargetMemoryAccess* memory = nullptr;
    SessionState* state = nullptr;
    int element_bytes = 2;          // 2: words of 4 hex digits; 4: longwords of 8
    std::uint32_t address_mask = 0xFFFF;
    std::function<std::uint32_t()> stack_pointer;
    // A stack pointer whose elements show as unreadable (an odd ColdFire A7).
    std::function<bool(std::uint32_t)> unreadable_base;
};

std::vector<ColorRole> stack_window_color_roles();

class StackListModel {
public:
    StackListModel(StackWindowTarget target, WindowMetrics metrics = {});

    std::string caption() const { return "Stack"; }
    void set_metrics(const WindowMetrics& metrics) { metrics_ = metrics; }
    // The client size: rows and the width in characters; every row is redrawn after it.
    void set_client_size(int width, int height);
    int visible_rows() const { return rows_; }
    bool visible() const { return visible_; }
    void set_visible(bool on) { visible_ = on; }
    std::uint32_t stack_base() const { return base_; }

    // refresh_stack_window: builds the rows and returns the rows whose shown text changed.
    std::vector<int> refresh();
    const std::vector<std::string>& shown_rows() const { return shown_; }
    std::string row_text(int r) const;
    // SNAPSHOT: only while visible.
    std::vector<std::string> snapshot_lines() const;
    void snapshot(StatusOutput& status) const;

private:
    std::string element_text(std::uint32_t address);
    std::string make_row(int r);

    StackWindowTarget target_;
    WindowMetrics metrics_;
    int rows_ = 8;
    int width_chars_ = 20;
    bool visible_ = false;
    std::uint32_t base_ = 0;
    std::vector<std::string> shown_;
};

}  // namespace varnok::ui
