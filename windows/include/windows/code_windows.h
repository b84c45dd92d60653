#pragma once
// The two code windows of a debugger: their models, the state they share, what the refresh
// fan-out and the maps ask of them, their snapshot, and the SHOWCODE and SHOWPC commands.
#include <array>
#include <functional>
#include <memory>

#include "base/status_output.h"
#include "debuginfo/map_host.h"
#include "session/command/command_sets.h"
#include "windows/code_window_model.h"

namespace varnok::ui {

class CodeWindows {
public:
    CodeWindows(CodeWindowHost& host, WindowActions& actions, WindowMetrics metrics = {});

    // Window 1 or 2.
    CodeWindowModel& window(int n) { return *windows_.at(static_cast<std::size_t>(n - 1)); }
    const CodeWindowModel& window(int n) const { return *windows_.at(static_cast<std::size_t>(n - 1)); }
    // Both windows' listings read through one filling of the target read cache (SHOWCODE
    // and SHOWPC list both windows at the same address).
    void begin_shared_reads() { host_.begin_listing_reads(0); }
    void end_shared_reads() { host_.end_listing_reads(0); }
    CodeWindowShared& shared() { return shared_; }

    // ---- the refresh fan-out ----
    void rebuild(int n) { window(n).RefreshView(); }
    bool locked(int n) const { return window(n).base_locked(); }
    void clear_selections();
    // Debug information cleared: every window showing source reloads it, the next refresh
    // follows the PC.
    void invalidate_code_windows();
    // SNAPSHOT: each window framed in the log (only while logging).
    void code_windows_snapshot(StatusOutput& status);
    // A click on a row of one window deselects the rows of the other.
    void row_clicked(int n, std::int64_t row);

    // The maps changed (their source files may be elsewhere now).
    std::function<void()> on_source_invalidated;
    // SHOWCODE alone shows the hidden windows; true when one was hidden.
    std::function<bool()> show_hidden_windows;

    // ---- what the maps ask of the code windows ----
    // The selected source row of a window showing source (-1 otherwise), its module, and
    // the module a pick chose.
    int selected_source_row(int n);
    int source_module(int n) { return window(n).loaded_module(); }
    void set_base_address(int n, std::uint32_t address) { window(n).ShowAddress(address); }
    void invalidate_source(int n);

private:
    CodeWindowHost& host_;
    CodeWindowShared shared_;
    std::array<std::unique_ptr<CodeWindowModel>, 2> windows_;
};

// What the maps ask of the code windows: the selected source row and module of a window, the
// module a pick chose, a new base, and that the source must be read again. The program's map
// host forwards these calls here.
class CodeWindowsMapHost final : public debuginfo::MapHost {
public:
    explicit CodeWindowsMapHost(CodeWindows& windows) : windows_(windows) {}
    int selected_row(int window) override { return windows_.selected_source_row(window); }
    int source_module(int window) override { return windows_.source_module(window); }
    void set_source_module(int window, int module) override;
    void set_base_address(int window, std::uint32_t address) override { windows_.set_base_address(window, address); }
    void invalidate_source(int window) override { windows_.invalidate_source(window); }
    std::optional<std::size_t> pick(std::string_view caption, const std::vector<std::string>& rows) override {
        return ask_pick ? ask_pick(caption, rows) : std::nullopt;
    }

    // The pick list of "Select Source Module".
    std::function<std::optional<std::size_t>(std::string_view, const std::vector<std::string>&)> ask_pick;
    // The module the last pick chose for a window (taken once).
    std::optional<int> take_chosen_module(int window);

private:
    CodeWindows& windows_;
    std::array<std::optional<int>, 2> chosen_{};
};

// SHOWCODE, CODE and their numbered forms; SHOWPC and its numbered forms.
class CodeWindowCommands final : public ChainedGuiCommands<CodeWindowCommands> {
public:
    CodeWindowCommands(CodeWindows& windows, GuiCommandSet* next = nullptr)
        : ChainedGuiCommands(next), windows_(windows) {}
    static const std::span<const GuiRoutineRow<CodeWindowCommands>> routines;

    void cmd_showcode(CommandContext& context);
    void cmd_showpc(CommandContext& context);

private:
    CodeWindows& windows_;
};

} // namespace varnok::ui
