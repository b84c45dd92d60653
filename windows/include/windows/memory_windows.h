#pragma once
// The two memory windows, the modify-memory dialog and the stack list window of a debugger,
// with what the refresh fan-out, SNAPSHOT, ASCIIF3/ASCIIF6 and the MD commands ask of them.
// The family passes its memory access, address range and stack pointer; the Qt windows hook
// in through the callbacks (without them, as in tests, nothing is shown).
#include <array>
#include <functional>
#include <memory>

#include "session/command/command_sets.h"
#include "windows/memory_window_target.h"
#include "windows/modify_memory_model.h"
#include "windows/stack_window_model.h"

namespace varnok::ui {

class MemoryWindows {
public:
    MemoryWindows(MemoryWindowTarget memory, StackWindowTarget stack, WindowActions& actions, CommandLoop& loop,
                  ModifyMemoryOptions modify_options = {});
    ~MemoryWindows();

    MemoryWindowModel& window(int n) { return *windows_.at(static_cast<std::size_t>(n - 1)); }
    const MemoryWindowTarget& target() const { return memory_.target(); }
    ModifyMemoryModel& modify() { return modify_; }
    StackListModel& stack() { return stack_; }

    // refresh_memory_windows: the stack window first, then every visible memory window.
    void refresh();
    void refresh_stack();
    // memory_windows_refresh_address: the windows showing `address` rebuild (not while running).
    void refresh_address(std::uint32_t address);
    // memory_windows_snapshot: both windows, shown or not.
    void snapshot(StatusOutput& status) const;
    void snapshot_stack(StatusOutput& status) const { stack_.snapshot(status); }
    // memory_window_apply_format (ASCIIF3 window 1, ASCIIF6 window 2).
    void apply_format(int n);

    // A double click in window n at list coordinates: the modify dialog at the cell.
    void double_click(int n, int x, int y);

    void focus_command_box(char key) { actions_.focus_command_box(key); }
    // The window's help topic; "Error opening Help File" when there is no help.
    void help(std::string_view topic) {
        if (!actions_.open_help(topic)) actions_.status_line("Error opening Help File");
    }

    // The MD commands in front of `next`.
    GuiCommandSet* gui_commands(GuiCommandSet* next);

    // MM with an address only: the modify dialog at `address`, elements of `size` bytes.
    void modify_at(std::uint32_t address, int size);
    // What the MM command calls to open that dialog; empty without a display (nobody could
    // answer the form), and MM then says the window is not available.
    std::function<void(int size, std::uint32_t address)> modify_form(bool headless) {
        if (headless) return {};
        return [this](int size, std::uint32_t address) { modify_at(address, size); };
    }

    // ---- the views ----
    // Shows window n (a hidden window made visible by MD without an address).
    std::function<void(int)> show_window;
    // Shows the modify dialog modally over the model (the model is shown already).
    std::function<void(ModifyMemoryModel&)> run_modify_dialog;
    // The stack rows that changed.
    std::function<void(const std::vector<int>&)> stack_rows_changed;
    // Rows that fit each window's client area (SNAPSHOT); default: its visible rows.
    std::function<int(int)> snapshot_rows;
    // The label of an address for the hover hint (the address in hex when none is known).
    std::function<std::string(std::uint32_t)> label_of;
    // After a write from the dialog: variables and code windows refresh.
    std::function<void()> after_memory_write;

    class Commands;

private:
    WindowActions& actions_;
    CommandLoop& loop_;
    TargetWindowMemory memory_;
    std::array<std::unique_ptr<MemoryWindowModel>, 2> windows_;
    ModifyMemoryModel modify_;
    StackListModel stack_;
    std::unique_ptr<Commands> commands_;
};

}  // namespace varnok::ui
