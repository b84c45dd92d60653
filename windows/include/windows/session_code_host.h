#pragma once
// A code window host over a family's target session and the debug-information maps: run
// state, PC, breakpoint and counter tables and read cache from the session, source lines and
// files from the maps. The family adds its disassembler and its register-area caching.
#include <functional>
#include <map>

#include "base/session_state.h"
#include "session/target_commands/target_session.h"
#include "windows/code_window_host.h"

namespace varnok::debuginfo {
class MapFacade;
class DebugInfoLoader;
}  // namespace varnok::debuginfo

namespace varnok::ui {

class CodeWindowsMapHost;

class SessionCodeWindowHost : public CodeWindowHost {
public:
    SessionCodeWindowHost(TargetSession& session, debuginfo::MapFacade& map, debuginfo::DebugInfoLoader& loader);

    // The maps' code-window host, which receives the module a pick chose.
    void set_map_host(CodeWindowsMapHost* host) { map_host_ = host; }
    // Module files were looked for once; the maps changed, so look again.
    void forget_module_files() { module_files_.clear(); }

    bool target_running() const override;
    bool quiet() const override;
    bool application_closing() const override;
    std::uint32_t pc() override { return session_.pc(); }
    void begin_listing_reads(int window) override;
    void end_listing_reads(int window) override;

    bool breakpoint_at(std::uint32_t address) override;
    bool breakpoint_at_line(const CodeLine& line) override;
    bool counter_at(std::uint32_t address) override;

    bool debug_info_loaded() override;
    std::optional<CodeLine> source_line(std::uint32_t address) override;
    std::optional<std::uint32_t> line_address(const CodeLine& line) override;
    std::string module_file_name(int module) override;
    std::optional<std::filesystem::path> find_module_file(int module) override;
    std::optional<int> choose_source_module(int window) override;

    // The hint of a word in a code window: the value of the variable or symbol it names.
    std::function<std::optional<std::string>(std::string_view)> hint;
    std::optional<std::string> word_hint(std::string_view word) override {
        return hint ? hint(word) : std::nullopt;
    }

protected:
    // The family's register areas are read through the cache while window `window` lists.
    virtual void set_register_caching(int /*window*/, bool /*on*/) {}
    TargetSession& session() { return session_; }

private:
    SessionState& state() const;

    TargetSession& session_;
    debuginfo::MapFacade& map_;
    debuginfo::DebugInfoLoader& loader_;
    CodeWindowsMapHost* map_host_ = nullptr;
    std::map<int, std::optional<std::filesystem::path>> module_files_;
    // The cache state around a listing (nested listings share the outer filling).
    int listing_depth_ = 0;
    bool cache_was_enabled_ = false;
};

} // namespace varnok::ui
