#pragma once
// Register numbers in debug information: the DWARF numbering (ELF, ImageCraft) is fixed
// per CPU family, the IEEE-695 numbering comes from IEEE695.INI. One map per family.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "debuginfo/names.h"

namespace varnok::debuginfo {

class DebugTarget;

class RegisterMap {
public:
    virtual ~RegisterMap() = default;

    // Reads the IEEE-695 numbering from `ini` (missing keys keep their defaults); false
    // when the file does not exist. Pointer sizes given there (1, 2 or 4) replace the
    // start-up sizes; absent ones leave them.
    bool read_register_enumeration(const std::filesystem::path& ini);

    std::string register_name_text(std::uint32_t number, LoadFileType type) const;
    std::uint32_t read_debug_register(std::uint32_t number, LoadFileType type, DebugTarget& target) const;

    // The compiler that wrote the DWARF information of the file being loaded (its producer
    // text, empty for a file without one): some number the registers their own way.
    virtual void select_producer(std::string_view /*producer*/) {}

    virtual std::string dwarf_register_name(std::uint32_t number) const = 0;
    virtual std::uint32_t dwarf_register_value(std::uint32_t number, DebugTarget& target) const = 0;
    std::string ieee_register_name(std::uint32_t number) const;
    std::uint32_t ieee_register_value(std::uint32_t number, DebugTarget& target) const;
    virtual std::uint32_t current_stack_pointer(DebugTarget& target) const = 0;

    int small_pointer_size() const { return small_pointer_size_; }
    int large_pointer_size() const { return large_pointer_size_; }
    void set_pointer_sizes(int small_size, int large_size) {
        small_pointer_size_ = small_size;
        large_pointer_size_ = large_size;
    }
    // The slot IEEE-695 register `number` maps to (the unknown slot when none).
    std::uint8_t ieee_slot(std::uint32_t number) const { return number < 256 ? enumeration_[number] : unknown_slot(); }

protected:
    struct Slot {
        std::string_view key;   // key in IEEE695.INI
        std::string_view name;  // name shown
    };
    RegisterMap();
    void reset_enumeration();
    virtual std::string_view ini_section() const = 0;
    virtual std::span<const Slot> slots() const = 0;
    virtual std::uint32_t slot_value(std::uint8_t slot, DebugTarget& target) const = 0;
    std::uint8_t unknown_slot() const { return static_cast<std::uint8_t>(slots().size()); }

private:
    std::array<std::uint8_t, 256> enumeration_{};
    int small_pointer_size_ = 2;
    int large_pointer_size_ = 4;
};

// HCS08: DWARF 0 A, 6 H, 7 X, 10 X:A, 15 SP, 16 PC, 17 CCR; INI section "68HC08".
// `sdcc_numbering` (or a file whose producer is SDCC) switches to the numbering sdcc
// writes (A 0, H 1, X 2).
std::unique_ptr<RegisterMap> make_hcs08_register_map(bool sdcc_numbering = false);
// ColdFire: DWARF 0-7 D0-D7, 8-15 A0-A7; INI section "ColdFire".
std::unique_ptr<RegisterMap> make_coldfire_register_map();

}  // namespace varnok::debuginfo
