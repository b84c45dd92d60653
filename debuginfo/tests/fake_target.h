/*
 * Tests fill the public members, and register_value and read_memory answer from them, giving 0 for
 * anything not set.
 */
#pragma once
// A target for lookups: named registers, sparse big-endian memory, a running flag and an
// address that fails to read.
#include <map>
#include <optional>
#include <string>

#include "debuginfo/target_access.h"
#include "base/session_state.h"

namespace varnok::debuginfo::testing {

class FakeTarget : public DebugTarget {
public:
    // std::less<> lets find take a string_view directly.
    std::map<std::string, std::uint32_t, std::less<>> regs;
    std::map<std::uint32_t, std::uint8_t> memory;
    bool is_running = false;
    std::optional<std::uint32_t> failing_address;

    std::uint32_t register_value(std::string_view name) override {
        auto it = regs.find(name);
        return it == regs.end() ? 0 : it->second;
    }
    std::uint32_t read_memory(std::uint32_t address, int bytes) override {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            // Tested for each byte, so a 4-byte read at 0x300 also throws when 0x302 is the
            // failing address.
            if (failing_address && *failing_address == address + static_cast<std::uint32_t>(i))
                throw CommandException("Target not responding");
            auto it = memory.find(address + static_cast<std::uint32_t>(i));
            // The lowest address ends up most significant: bytes 0x02, 0x00 give 0x0200.
            v = (v << 8) | (it == memory.end() ? 0 : it->second);
        }
        return v;
    }
    bool running() const override { return is_running; }
    // Stores the high byte first, so that read_memory(a, 2) returns v.
    void put16(std::uint32_t a, std::uint16_t v) {
        memory[a] = static_cast<std::uint8_t>(v >> 8);
        memory[a + 1] = static_cast<std::uint8_t>(v);
    }
};

}  // namespace varnok::debuginfo::testing
