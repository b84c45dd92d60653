#pragma once
// What the tests of the ColdFire windows share: the ColdFire V1 layer against the simulated
// part (its program is the ColdFire fixture program of the debug-information readers, built
// by gcc with DWARF, in flash from address 0), a debugger session over the layer and its read
// cache as the windows see it, the debug information of that program, and a command loop
// whose status lines are recorded.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "windows/coldfire/coldfire_window_set.h"
#include "windows/coldfire/table_register_reader.h"
#include "probe/coldfire/cf_target_operations.h"
#include "debuginfo/readers/debug_information.h"
#include "debuginfo/register_map.h"
#include "platform/clock.h"
#include "probe/coldfire/cfv1_read_cache.h"
#include "session/command/command_loop.h"
#include "session/target_commands/breakpoint_tables.h"
#include "session/target_commands/debug_info.h"
#include "session/target_commands/session_ui.h"
#include "sim_rig.h"
#include "test_table.h"
#include "testing/temp_dir.h"

namespace varnok::coldfire::testing {

// The gcc-built program with DWARF information (main at 0xB6, on_event at 0x9A, data from
// 0x20000000).
inline std::filesystem::path program_file(const char* extension) {
    return std::filesystem::path(std::getenv("VARNOK_SOURCE_DIR")) / "debuginfo/readers/tests/fixtures" /
           (std::string("cf_o0") + extension);
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}


// A debugger session over the V1 layer as the windows use one: memory through the read
// cache, the PC of the layer, the breakpoint tables, the refresh fan-out to `windows`.
class SimSession final : public TargetSession,
                         public RunFlags,
                         private TargetMemoryAccess,
                         private TargetBlocks,
                         private HardwareBreakpoints,
                         private BreakpointMemory {
public:
    SimSession(CommandLoop& loop, Cfv1Parts& target, TargetDebugInfo& info, WindowHub& windows)
        : loop_(loop),
          target_(target),
          cache_(target.core()),
          info_(info),
          windows_(windows),
          tables_(*this, loop.status(), loop.messages(), info, *this, 0xFFFFFFFF),
          fanout_(loop.state(), windows, *this) {}

    Cfv1ReadCache& read_cache() { return cache_; }

    // ---- TargetSession ----
    CommandLoop& loop() override { return loop_; }
    TargetSessionUi& ui() override { return ui_; }
    TargetDebugInfo& debug_info() override { return info_; }
    WindowHub& windows() override { return windows_; }
    RefreshFanout& fanout() override { return fanout_; }
    BreakpointTables& breakpoints() override { return tables_; }
    RunFlags& flags() override { return *this; }
    TargetMemoryAccess& memory() override { return *this; }
    TargetBlocks& blocks() override { return *this; }
    std::uint32_t address_mask() const override { return 0xFFFFFFFF; }
    bool read_registers() override {
        target_.run().cfv1_get_cpu_things();
        return true;
    }
    std::uint32_t pc() const override { return target_.run().cpu().pc; }
    void write_pc(std::uint32_t pc) override {
        target_.run().set_pc(pc);
        target_.run().cfv1_put_pc();
    }
    std::string cpu_state_text() override { return {}; }
    void resume() override { target_.run().cfv1_resume(); }
    void step_one() override { target_.run().cfv1_single_step(); }
    bool halted() override { return target_.run().cfv1_is_halted(); }
    bool force_background() override { return target_.connection().cfv1_force_background(); }
    void begin_timed_run() override { resume(); }
    std::uint32_t next_instruction(std::uint32_t address) override { return address + 2; }
    void arm_stop(std::uint32_t) override {}
    void disarm_stop() override {}
    void record_trace(std::uint32_t) override {}
    bool select_port(int) override { return false; }
    std::string software_name() const override { return "CFWINTEST Version 1.0"; }
    std::optional<varnok::CableVersion> cable_version() override { return varnok::CableVersion{}; }

    // ---- TargetMemoryAccess, through the read cache ----
    bool cache_enabled() const override { return cache_.enabled(); }
    void set_cache_enabled(bool on) override { cache_.set_enabled(on); }
    void invalidate_cache() override { cache_.invalidate(); }
    std::uint16_t read_memory_byte(std::uint32_t a) override { return cache_.cfv1_cached_read_byte(a); }
    std::uint16_t read_memory_word(std::uint32_t a) override { return cache_.cfv1_cached_read_word(a); }
    std::uint32_t read_memory_long(std::uint32_t a) override { return cache_.cfv1_cached_read_long(a); }
    void write_memory_byte(std::uint32_t a, std::uint8_t v) override { cache_.cfv1_write_byte(a, v); }
    void write_memory_word(std::uint32_t a, std::uint16_t v) override { cache_.cfv1_write_word(a, v); }
    void write_memory_long(std::uint32_t a, std::uint32_t v) override { cache_.cfv1_write_long(a, v); }

private:
    // ---- TargetBlocks ----
    bool write_block(std::uint32_t a, std::span<const std::uint8_t> data) override {
        target_.blocks().cfv1_put_data_byte_block(a, data);
        return !target_.codec().bus_error();
    }
    bool read_block(std::uint32_t, std::span<std::uint8_t>) override { return false; }
    std::uint16_t read_byte(std::uint32_t a) override { return read_memory_byte(a); }
    // ---- HardwareBreakpoints: none ----
    int hardware_count() const override { return 0; }
    void program(std::span<const std::uint32_t>) override {}
    void arm_from_setup() override {}
    void disarm() override {}
    // ---- BreakpointMemory: the HALT word ----
    std::uint32_t stop_opcode() const override { return 0x4AC8; }
    std::uint32_t stop_opcode_size() const override { return 2; }
    std::optional<std::uint32_t> read_patch(std::uint32_t a) override { return read_memory_word(a); }
    bool write_patch(std::uint32_t a, std::uint32_t v) override {
        write_memory_word(a, static_cast<std::uint16_t>(v));
        return true;
    }
    void force_patch(std::uint32_t a, std::uint32_t v) override { write_memory_word(a, static_cast<std::uint16_t>(v)); }
    bool is_ram(std::uint32_t a) override { return a >= 0x800000 && a < 0x804000; }

    CommandLoop& loop_;
    Cfv1Parts& target_;
    Cfv1ReadCache cache_;
    TargetDebugInfo& info_;
    WindowHub& windows_;
    TargetSessionUi ui_;
    BreakpointTables tables_;
    RefreshFanout fanout_;
};

inline debuginfo::DebugInformationSetup coldfire_debug_setup() {
    debuginfo::DebugInformationSetup s;
    s.registers = debuginfo::make_coldfire_register_map();
    s.elf = debuginfo::ElfReaderOptions::coldfire();
    return s;
}

// Everything below the windows, ready for a window set: the part halted with the program in
// flash, the PC at main, the session's status lines recorded.
struct SessionBench {
    SessionBench() {
        setenv("VARNOK_CONFIG_DIR", dir.path().c_str(), 1);
        state.set_program_directory(dir.path().string());
        state.set_parameter_mask(0xFFFFFFFF);
        loop.messages().output_enabled = true;
        loop.set_symbol_resolver(&resolver);
        rig.load_reference(file_bytes(program_file(".bin")));
        rig.parts().connection().cfv1_force_background();
        session.write_pc(0xB6);
        rig.parts().run().cfv1_get_cpu_things();
    }
    bool logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Loads the program's debug information; the loader's hook fills the symbol lists.
    void load_debug_info(ColdFireWindowSet& windows) {
        info.loader().set_hooks({.symbol_lists = [&windows](bool fill) { windows.symbol_lists_after_load(fill); }});
        ASSERT_TRUE(debug_info.load(program_file(".elf").string()));
    }
    ColdFireWindowParts parts() {
        return {session, info.map(), info.loader(), session.read_cache().cache(), registers,
                rig.parts().core()};
    }

    test::TempDir dir;
    SimRig rig;
    VirtualClock& clock = rig.clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    std::vector<std::string> lines;
    CallbackStatusSink sink{[this](std::string_view line) { lines.emplace_back(line); }};
    StatusOutput status{state, &sink};
    CommandTables tables{varnok::testing::kTestTable};
    CommandLoop loop{state, status, tables};
    debuginfo::SessionDebugContext context{state};
    debuginfo::DebugInformation info{context, coldfire_debug_setup()};
    MapFacadeDebugInfo debug_info{info.map(), info.loader(), info.store()};
    DebugInfoSymbolResolver resolver{debug_info};
    ForwardingWindowHub hub;
    SimSession session{loop, rig.parts(), debug_info, hub};
    TableRegisterReader registers{rig.parts().core()};
};

}  // namespace varnok::coldfire::testing
