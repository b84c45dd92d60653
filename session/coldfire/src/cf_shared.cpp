/*
 * Gives the ColdFire command sets memory reads through a cache, label lookup for the disassembler,
 * and the mapping of register names and flag commands onto the register model. Each memory read
 * first brings the cache's running state up to date. The name and flag lookups work on data passed
 * in and do not touch the target.
 */
#include "session/coldfire/cf_shared.h"

#include "base/kstring.h"
#include "session/coldfire/command_table.h"

namespace varnok::coldfire {

std::uint16_t CfCachedMemory::read_memory_byte(std::uint32_t address) {
    sync_running();
    return cache_.read_byte(address);
}

std::uint16_t CfCachedMemory::read_memory_word(std::uint32_t address) {
    sync_running();
    return cache_.read_word(address);
}

std::uint32_t CfCachedMemory::read_memory_long(std::uint32_t address) {
    sync_running();
    return cache_.read_long(address);
}

std::uint32_t CfCachedMemory::read(std::uint32_t address, int bytes) {
    // A byte is cut to its low 8 bits, so 0x1234 would give 0x34; sizes other than 1 and 2 read a
    // longword.
    if (bytes == 1) return read_memory_byte(address) & 0xFF;
    if (bytes == 2) return read_memory_word(address);
    return read_memory_long(address);
}

std::string_view CfLabelNamer::label_at(std::uint32_t address) const {
    // The map answers with the address in hex where no label stands: the disassembler prints
    // that itself.
    label_ = info_->address_label(address);
    if (label_ == long_to_hex(address)) return {};
    // The view points into label_, so it lasts only until the next call.
    return label_;
}

std::uint32_t cf_register_value(const CfAllRegisters& regs, std::string_view name) {
    const std::string n = upper_case(name);
    if (n.size() == 2 && (n[0] == 'D' || n[0] == 'A') && n[1] >= '0' && n[1] <= '7') {
        const auto i = static_cast<std::size_t>(n[1] - '0');
        return n[0] == 'D' ? regs.d[i] : regs.a[i];
    }
    if (n == "PC") return regs.pc;
    if (n == "SR") return regs.sr;
    if (n == "VBR") return regs.vbr;
    // An unknown name reads as 0, the same as a register holding zero.
    return 0;
}

const CfFlagRow* cf_flag_row(int command_number) {
    static constexpr CfFlagRow rows[] = {
        {target_cmd::kFlagC, 0, false}, {target_cmd::kFlagV, 1, false}, {target_cmd::kFlagZ, 2, false},
        {target_cmd::kFlagN, 3, false}, {cmd::kFlagX, 4, false},        {cmd::kFlagI0, 8, false},
        {cmd::kFlagI1, 9, false},       {cmd::kFlagI2, 10, false},      {cmd::kFlagS, 13, true},
        {cmd::kFlagT0, 14, false},      {cmd::kFlagT1, 15, false},      {cmd::kFlagM, 12, true},
    };
    for (const CfFlagRow& row : rows)
        if (row.number == command_number) return &row;
    return nullptr;
}

}  // namespace varnok::coldfire
