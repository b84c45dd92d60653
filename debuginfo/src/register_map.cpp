/*
 * Translates register numbers found in debug data into register names and live values for two
 * processor families. Two numberings exist: the IEEE one goes through a 256-entry table filled
 * from an INI section, and the DWARF one is fixed in each concrete map. The load file type picks
 * between them in register_name_text and read_debug_register. The shared methods work on slot
 * numbers, and a concrete map supplies the slot table, the INI section and the way to read a slot
 * from the target. Both constructors fill the table with the unknown slot, so lookups work before
 * an INI file is read.
 */
#include "debuginfo/register_map.h"

#include "debuginfo/target_access.h"
#include "base/kstring.h"
#include "platform/ini_file.h"

namespace varnok::debuginfo {

RegisterMap::RegisterMap() = default;

void RegisterMap::reset_enumeration() { enumeration_.fill(unknown_slot()); }

// Starts from an emptied table, so nothing of an earlier INI file survives in the enumeration. A
// missing file is read as an empty one and still runs through the loop and the size keys; the
// result tells the caller whether the file was there.
bool RegisterMap::read_register_enumeration(const std::filesystem::path& ini_path) {
    reset_enumeration();
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(ini_path, ec);
    IniFile ini = exists ? IniFile::load(ini_path) : IniFile();
    const auto section = ini_section();
    const auto table = slots();
    for (std::size_t slot = 0; slot < table.size(); ++slot) {
        // Missing keys all land on 255; a later key wins over an earlier one.
        std::int32_t n = ini.read_int(section, table[slot].key, 255);
        // The INI value is the index and the slot is the content: if the SP key (slot 2 of the
        // 68HC08 table) reads 15, entry 15 becomes 2. Values such as -1 or 256 are dropped, which
        // keeps the index inside the table.
        if (n >= 0 && n <= 255) enumeration_[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(slot);
    }
    auto size_key = [&](std::string_view key, int& target) {
        std::int32_t v = ini.read_int(section, key, 0);
        // A missing key reads as 0 and so leaves the size as it was. Unlike the enumeration, the
        // sizes are not reset first, so they carry over from an earlier read.
        if (v == 1 || v == 2 || v == 4) target = v;
    };
    size_key("small_pointer_byte_size", small_pointer_size_);
    size_key("large_pointer_byte_size", large_pointer_size_);
    return exists;
}

std::string RegisterMap::ieee_register_name(std::uint32_t number) const {
    auto slot = ieee_slot(number);
    auto table = slots();
    // The unknown slot lies outside the table, and this bound turns it into a text here and into 0
    // in ieee_register_value.
    return slot < table.size() ? std::string(table[slot].name) : "Unknown";
}

std::uint32_t RegisterMap::ieee_register_value(std::uint32_t number, DebugTarget& target) const {
    auto slot = ieee_slot(number);
    return slot < slots().size() ? slot_value(slot, target) : 0;
}

std::string RegisterMap::register_name_text(std::uint32_t number, LoadFileType type) const {
    return uses_dwarf_numbering(type) ? dwarf_register_name(number) : ieee_register_name(number);
}

std::uint32_t RegisterMap::read_debug_register(std::uint32_t number, LoadFileType type,
                                               DebugTarget& target) const {
    return uses_dwarf_numbering(type) ? dwarf_register_value(number, target)
                                      : ieee_register_value(number, target);
}

namespace {

class Hcs08RegisterMap final : public RegisterMap {
public:
    explicit Hcs08RegisterMap(bool sdcc) : sdcc_(sdcc) { reset_enumeration(); }

    void select_producer(std::string_view producer) override {
        // Compares the first four characters in any case, so "sdcc" and "SDCC" followed by more
        // text both match. A shorter or empty producer selects the other numbering.
        sdcc_ = upper_case(producer.substr(0, 4)) == "SDCC";
    }

    std::string dwarf_register_name(std::uint32_t n) const override {
        switch (dwarf_slot(n)) {
            case 0: return "A";
            case 1: return "H";
            case 2: return "X";
            case 3: return "Pair X:A";
            case 4: return "SP";
            case 5: return "PC";
            case 6: return "CCR";
            default: return "";
        }
    }
    std::uint32_t dwarf_register_value(std::uint32_t n, DebugTarget& t) const override {
        switch (dwarf_slot(n)) {
            case 0: return t.register_value("A") & 0xFF;
            case 1: return t.register_value("H") & 0xFF;
            case 2: return t.register_value("X") & 0xFF;
            // X is the high byte: X = $12 and A = $34 give $1234. The masks keep stray upper bits
            // of one register out of the other.
            case 3: return (t.register_value("X") & 0xFF) * 256 + (t.register_value("A") & 0xFF);
            case 4: return t.register_value("SP");
            case 5: return t.register_value("PC");
            case 6: return t.register_value("CCR") & 0xFF;
            default: return 0;
        }
    }
    std::uint32_t current_stack_pointer(DebugTarget& t) const override { return t.register_value("SP"); }

protected:
    std::string_view ini_section() const override { return "68HC08"; }
    std::span<const Slot> slots() const override { return kSlots; }
    std::uint32_t slot_value(std::uint8_t slot, DebugTarget& t) const override {
        // These cases are positions in kSlots, not the results of dwarf_slot: 1 is X here but H
        // there. Reordering kSlots means reordering these cases.
        switch (slot) {
            case 0: return t.register_value("A") & 0xFF;
            case 1: return t.register_value("X") & 0xFF;
            case 2: return t.register_value("SP");
            case 3: return t.register_value("PC");
            case 4: return t.register_value("CCR") & 0xFF;
            case 5: return (t.register_value("X") & 0xFF) * 256 + (t.register_value("A") & 0xFF);
            default: return 0;
        }
    }

private:
    // 0 A, 1 H, 2 X, 3 X:A, 4 SP, 5 PC, 6 CCR; -1 unknown.
    int dwarf_slot(std::uint32_t n) const {
        // The two numberings differ for H and X, which are 1 and 2 here but 6 and 7 below, and
        // this one has no number for the X:A pair.
        if (sdcc_) {
            switch (n) {
                case 0: return 0;
                case 1: return 1;
                case 2: return 2;
                case 15: return 4;
                case 16: return 5;
                case 17: return 6;
                default: return -1;
            }
        }
        switch (n) {
            case 0: return 0;
            case 6: return 1;
            case 7: return 2;
            case 10: return 3;
            case 15: return 4;
            case 16: return 5;
            case 17: return 6;
            default: return -1;
        }
    }
    static constexpr Slot kSlots[] = {{"A", "A"},   {"X", "X"},     {"SP", "SP"},
                                      {"PC", "PC"}, {"CCR", "CCR"}, {"PairXA", "Pair X:A"}};
    bool sdcc_;
};

class ColdFireRegisterMap final : public RegisterMap {
public:
    ColdFireRegisterMap() { reset_enumeration(); }
    std::string dwarf_register_name(std::uint32_t n) const override {
        return n < 16 ? std::string(kSlots[n].name) : "";
    }
    std::uint32_t dwarf_register_value(std::uint32_t n, DebugTarget& t) const override {
        return n < 16 ? t.register_value(kSlots[n].name) : 0;
    }
    std::uint32_t current_stack_pointer(DebugTarget& t) const override { return t.register_value("A7"); }

protected:
    std::string_view ini_section() const override { return "ColdFire"; }
    std::span<const Slot> slots() const override { return kSlots; }
    std::uint32_t slot_value(std::uint8_t slot, DebugTarget& t) const override {
        return slot < 16 ? t.register_value(kSlots[slot].name) : 0;
    }

private:
    // The order is the DWARF numbering itself: 0 to 7 are D0 to D7 and 8 to 15 are A0 to A7, so
    // number 15 names the stack pointer. The bound of 16 in the methods above must match the entry
    // count.
    static constexpr Slot kSlots[] = {{"D0", "D0"}, {"D1", "D1"}, {"D2", "D2"}, {"D3", "D3"},
                                      {"D4", "D4"}, {"D5", "D5"}, {"D6", "D6"}, {"D7", "D7"},
                                      {"A0", "A0"}, {"A1", "A1"}, {"A2", "A2"}, {"A3", "A3"},
                                      {"A4", "A4"}, {"A5", "A5"}, {"A6", "A6"}, {"A7", "A7"}};
};

}  // namespace

std::unique_ptr<RegisterMap> make_hcs08_register_map(bool sdcc_numbering) {
    return std::make_unique<Hcs08RegisterMap>(sdcc_numbering);
}
std::unique_ptr<RegisterMap> make_coldfire_register_map() { return std::make_unique<ColdFireRegisterMap>(); }

}  // namespace varnok::debuginfo
