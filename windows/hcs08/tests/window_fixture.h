#pragma once
// What the tests of the HCS08 windows share: a temporary folder, the debug information of
// an HCS08 debugger, and the target command set's window requests passed on to a window set
// as the program passes them.
#include <cstdlib>
#include <filesystem>

#include "windows/hcs08/hcs08_window_set.h"
#include "debuginfo/readers/debug_information.h"
#include "debuginfo/register_map.h"
#include "testing/temp_dir.h"

namespace varnok::hcs08::testing {


inline debuginfo::DebugInformationSetup hcs08_debug_setup() {
    debuginfo::DebugInformationSetup s;
    s.registers = debuginfo::make_hcs08_register_map();
    return s;
}

class WindowUi final : public Hcs08SessionUi {
public:
    Hcs08WindowSet* windows = nullptr;
    void show_cpu_pc(std::uint32_t) override { windows->show_cpu_pc(); }
    void trace_window_refresh() override { windows->trace_window_refresh(); }
    void show_bsa_setup() override { windows->show_bsa_setup(); }
    void show_stack_window_modal() override { windows->show_stack_window_modal(); }
    void memory_window_apply_format(int window) override { windows->memory_window_apply_format(window); }
    void register_block_command(const std::string& pattern) override { windows->register_block_command(pattern); }
};

}  // namespace varnok::hcs08::testing
