#pragma once
// What a debugger's memory windows read: the family's memory access under its address range,
// and the session's running and quiet flags. The windows themselves are the shared memory
// window model.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/session_state.h"
#include "session/target_commands/target_session.h"
#include "windows/color_roles.h"
#include "shell/memory_window_model.h"

namespace varnok::ui {

// The family's memory access, the session (running and quiet flags), the address range, and
// the whole-block switch under which register areas are served from the cache's block reads
// while a window lists.
struct MemoryWindowTarget {
    TargetMemoryAccess* memory = nullptr;
    SessionState* state = nullptr;
    std::uint32_t memory_start = 0;
    std::uint32_t memory_end = 0xFFFF;  // the address mask
    std::function<void(bool)> whole_block;
};

// The shared memory window's reads and writes over a target.
class TargetWindowMemory final : public WindowMemory {
public:
    explicit TargetWindowMemory(MemoryWindowTarget target) : target_(std::move(target)) {}
    const MemoryWindowTarget& target() const { return target_; }

    std::uint16_t read_byte(std::uint32_t address) override { return target_.memory->read_memory_byte(address); }
    void write_byte(std::uint32_t address, std::uint8_t value) override {
        target_.memory->write_memory_byte(address, value);
    }
    void write_word(std::uint32_t address, std::uint16_t value) override {
        target_.memory->write_memory_word(address, value);
    }
    bool cache_enabled() const override { return target_.memory->cache_enabled(); }
    void set_cache_enabled(bool on) override { target_.memory->set_cache_enabled(on); }
    void invalidate() override { target_.memory->invalidate_cache(); }
    bool running() const override { return target_.state->target_running; }
    bool quiet() const override { return target_.state->quiet; }
    void listing(bool on) override {
        if (target_.whole_block) target_.whole_block(on);
    }

private:
    MemoryWindowTarget target_;
};

// A debugger's memory window `number` over the target's whole range, hidden until shown.
std::unique_ptr<MemoryWindowModel> make_memory_window(int number, TargetWindowMemory& memory, WindowActions& actions,
                                                      WindowMetrics metrics = {});

std::vector<ColorRole> memory_window_color_roles(int window);

}  // namespace varnok::ui
