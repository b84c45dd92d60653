#pragma once
// A debugger program's debug information: the shared debug information with the family's
// register map and ELF flavour (parameters), its status lines and source files in the session,
// its nested command lines through the command loop, the breakpoint window's rows and, with
// a display, the load-address question as a dialog.
#include <filesystem>
#include <memory>

#include "debuginfo/readers/debug_information.h"
#include "debuginfo/register_map.h"
#include "session/command/command_loop.h"
#include "windows/mcu_status_model.h"
#include "windows/ui/symbol_list_form.h"

namespace varnok::ui {

// What differs between the families' programs.
struct DebugInfoFamily {
    std::unique_ptr<debuginfo::RegisterMap> registers;
    debuginfo::ElfReaderOptions elf;
};

class ProgramDebugInfo : public debuginfo::MapHost {
public:
    ProgramDebugInfo(CommandLoop& loop, BreakpointListModel& breakpoints, bool headless,
                     const std::filesystem::path& config_dir, const std::filesystem::path& data_dir,
                     DebugInfoFamily family);
    ~ProgramDebugInfo() override;
    ProgramDebugInfo(const ProgramDebugInfo&) = delete;
    ProgramDebugInfo& operator=(const ProgramDebugInfo&) = delete;

    debuginfo::DebugStore& store() { return info_->store(); }
    debuginfo::DebugInfoLoader& loader() { return info_->loader(); }
    debuginfo::MapFacade& map() { return info_->map(); }
    debuginfo::MapFileMap& map_file() { return info_->map_file(); }
    debuginfo::RegisterMap& registers() { return info_->registers(); }
    debuginfo::DebugInformation& information() { return *info_; }

    // MapHost: the breakpoint table the window's rows are made from.
    std::vector<debuginfo::BreakpointInfo>* breakpoints() override { return &breakpoint_table_; }
    void set_breakpoint_rows(std::vector<std::string> rows) override;
    // MapHost: the "List Variables" form (without a display: the rows as status lines).
    void show_symbol_pick_list(std::vector<std::string> rows, std::vector<std::string> names) override;
    SymbolListForm* symbol_list_form() const { return symbol_form_.get(); }
    // MapHost: what the maps ask of the code windows goes to them (null: no code windows);
    // source files are looked for in the session's source folder as well.
    void set_code_windows(debuginfo::MapHost* code_windows) { code_windows_ = code_windows; }
    int selected_row(int window) override { return code_windows_ ? code_windows_->selected_row(window) : -1; }
    int source_module(int window) override { return code_windows_ ? code_windows_->source_module(window) : 0; }
    void set_source_module(int window, int module) override {
        if (code_windows_) code_windows_->set_source_module(window, module);
    }
    void set_base_address(int window, std::uint32_t address) override {
        if (code_windows_) code_windows_->set_base_address(window, address);
    }
    void invalidate_source(int window) override {
        if (code_windows_) code_windows_->invalidate_source(window);
    }
    std::optional<std::size_t> pick(std::string_view caption, const std::vector<std::string>& rows) override {
        return code_windows_ ? code_windows_->pick(caption, rows) : std::nullopt;
    }
    // MapHost: where the code windows look for source files (SOURCEPATH, else the session's
    // source folder).
    std::string source_path() override {
        return source_path_.empty() ? loop_.state().working_directory : source_path_;
    }
    void set_source_path(std::string path) { source_path_ = std::move(path); }

private:
    CommandLoop& loop_;
    debuginfo::MapHost* code_windows_ = nullptr;
    debuginfo::SessionDebugContext context_;
    BreakpointListModel& breakpoints_;
    std::unique_ptr<debuginfo::LoadAddressQuestion> question_;
    std::unique_ptr<debuginfo::DebugInformation> info_;
    std::string source_path_;
    std::vector<debuginfo::BreakpointInfo> breakpoint_table_;
    bool headless_;
    std::unique_ptr<SymbolListForm> symbol_form_;
};

} // namespace varnok::ui
