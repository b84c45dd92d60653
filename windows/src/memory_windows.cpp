/*
 * Ties two memory windows, the stack window and the modify dialog to one target. Commands reach
 * show(), which opens a window or moves it to an address, and double_click() and modify_at() run
 * the dialog model through show, callback, close and hide. Writes made by the dialog come back
 * through after_write, which rebuilds the visible windows holding the touched addresses. refresh()
 * updates the stack and both visible windows together.
 */
#include "windows/memory_windows.h"

#include "base/kstring.h"
#include "session/command/command_loop.h"
#include "session/command/command_numbers.h"

namespace varnok::ui {

// MD, SHOW (window 1), MD1, MDF3, SHOWF3 (window 1) and MD2, MDF6, SHOWF6 (window 2).
class MemoryWindows::Commands final : public ChainedGuiCommands<Commands> {
public:
    Commands(MemoryWindows& windows, GuiCommandSet* next) : ChainedGuiCommands(next), windows_(windows) {}
    static const std::span<const GuiRoutineRow<Commands>> routines;
    void cmd_show_memory(CommandContext& context) { show(context, 1); }
    void cmd_show_memory2(CommandContext& context) { show(context, 2); }

private:
    void show(CommandContext& context, int n);
    MemoryWindows& windows_;
};

namespace {
const GuiRoutineRow<MemoryWindows::Commands> memory_routines[] = {
    {gui_cmd::kShowMemory, &MemoryWindows::Commands::cmd_show_memory},
    {gui_cmd::kShowMemory1, &MemoryWindows::Commands::cmd_show_memory},
    {gui_cmd::kShowMemory2, &MemoryWindows::Commands::cmd_show_memory2},
};
}  // namespace

const std::span<const GuiRoutineRow<MemoryWindows::Commands>> MemoryWindows::Commands::routines{memory_routines};

void MemoryWindows::Commands::show(CommandContext& context, int n) {
    MemoryWindowModel& w = windows_.window(n);
    const ParameterResult& p = context.parameters.result;
    // Without an address the command just opens a hidden window, so on a visible one it is an
    // error.
    if (p.not_evaluated) {
        if (w.visible()) {
            context.loop.status().report_error(ErrorMessage::improper_parameter);
        } else {
            w.set_visible(true);
            if (windows_.show_window) windows_.show_window(n);
            w.build_rows();
        }
        return;
    }
    const auto address = static_cast<std::uint32_t>(p.value);
    w.goto_address(address);
    StatusOutput& status = context.loop.status();
    if (!status.logging()) return;
    const MemoryWindowTarget& t = windows_.target();
    std::string line = long_to_hex(address) + ": ";
    // The log line holds 16 bytes from the address. memory_end serves as a wrap mask: with 0xFFFF,
    // a line from 0xFFF8 continues at 0x0000 after eight bytes.
    for (std::uint32_t i = 0; i < 16; ++i)
        line += byte_hex_or_unknown(t.memory->read_memory_byte((address + i) & t.memory_end)) + " ";
    status.write_status_line(line);
}

MemoryWindows::MemoryWindows(MemoryWindowTarget memory, StackWindowTarget stack, WindowActions& actions,
                             CommandLoop& loop, ModifyMemoryOptions modify_options)
    : actions_(actions), loop_(loop), memory_(memory), modify_(memory, loop, modify_options), stack_(std::move(stack)) {
    // Window numbers start at 1, array slots at 0.
    for (int n = 1; n <= 2; ++n) windows_[static_cast<std::size_t>(n - 1)] = make_memory_window(n, memory_, actions_);
    // A write can cross from one row to another, so both ends of the reported range are refreshed.
    // The lambda captures this, so the object must not move while modify_ can call it.
    modify_.after_write = [this](std::uint32_t first, std::uint32_t last) {
        refresh_address(first);
        refresh_address(last);
        if (after_memory_write) after_memory_write();
    };
}

MemoryWindows::~MemoryWindows() = default;

void MemoryWindows::refresh_stack() {
    const std::vector<int> changed = stack_.refresh();
    if (!changed.empty() && stack_rows_changed) stack_rows_changed(changed);
}

void MemoryWindows::refresh() {
    if (loop_.state().terminating()) return;
    refresh_stack();
    for (auto& w : windows_)
        if (w->visible()) w->build_rows();
}

void MemoryWindows::refresh_address(std::uint32_t address) {
    // Rows are left as they are while the target runs.
    if (loop_.state().target_running) return;
    for (auto& w : windows_)
        if (w->visible() && w->row_of(address)) w->build_rows();
}

void MemoryWindows::snapshot(StatusOutput& status) const {
    for (const auto& w : windows_)
        w->snapshot(status, snapshot_rows ? snapshot_rows(w->number()) : w->visible_rows());
}

void MemoryWindows::apply_format(int n) {
    if (n < 1 || n > 2) return;
    window(n).apply_format();
}

void MemoryWindows::double_click(int n, int x, int y) {
    MemoryWindowModel& w = window(n);
    // The callback echoes the command to the status window and records it as a macro line. No
    // address returned means that nothing opens.
    const auto address = w.begin_modify(x, y, [this](const std::string& command) {
        loop_.status().write_status_line(std::string(1, '\x01') + command);
        loop_.record_macro_line(command);
    });
    if (!address) return;
    // The address must be set before show(), which aligns it and reads the value there.
    modify_.address = *address;
    modify_.show();
    if (run_modify_dialog) {
        run_modify_dialog(modify_);
        // close() comes before hide() because it reads memory for its echo, and hide() puts the
        // cache setting back. With no dialog callback there is no closing entry.
        modify_.close();
    }
    modify_.hide();
    // The dialog may have stepped on, so the address passed here is where it ended, not where it
    // began.
    w.end_modify(modify_.address);
    refresh();
}

void MemoryWindows::modify_at(std::uint32_t address, int size) {
    modify_.address = address;
    modify_.show();
    // show() has already noted the earlier size, so a different one here makes the next write echo
    // a new command with the right size.
    modify_.set_size(size);
    if (run_modify_dialog) {
        run_modify_dialog(modify_);
        modify_.close();
    }
    modify_.hide();
    refresh();
}

GuiCommandSet* MemoryWindows::gui_commands(GuiCommandSet* next) {
    // The set is owned here: the returned pointer lasts until the next call or until this object
    // is destroyed.
    commands_ = std::make_unique<Commands>(*this, next);
    return commands_.get();
}

}  // namespace varnok::ui
