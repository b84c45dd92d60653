// Register-block (.REG) files are hand-written text shipped with the programs or made by
// users: every register of any file must read, and every text the register window and the
// variables window show for it must keep its width.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cpu/common/register_block.h"

namespace {

class Target final : public varnok::cpu::RegisterAccess {
public:
    std::uint32_t value = 0;
    std::uint32_t read_register(std::uint32_t address, int bytes) override {
        if (bytes != 1 && bytes != 2 && bytes != 4) std::abort();
        return value ^ address;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnok::cpu;
    const RegisterBlockFile file =
        parse_register_block_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (file.title.size() > 120) std::abort();
    for (const auto& l : file.lines)
        if (l.size() > 255) std::abort();
    if (read_register_list(file, 4).size() != file.register_lines.size()) std::abort();
    (void)read_register_list(file, 8);

    Target target;
    // The first value byte varies the register values the texts are made for.
    target.value = size ? 0x01010101u * data[0] : 0;
    for (std::size_t n = 0; n < file.register_lines.size() && n < 64; ++n) {
        auto record = read_register_block(file, n, 0xFFFF, 0x1000);
        if (!record) std::abort();  // every register line is a register
        if (record->fields.empty() || record->fields.size() > kMaxRegisterFields) std::abort();
        read_register_value(*record, target);
        (void)register_value_text(*record);
        for (int f = 0; f < static_cast<int>(record->fields.size()); ++f) {
            const auto& field = record->fields[static_cast<std::size_t>(f)];
            if (field.low < 0 || field.high < field.low || field.high > 31) std::abort();
            const std::uint32_t v = register_field_value(*record, f);
            const std::uint32_t edited = with_field_value(*record, f, ~v);
            record->value = edited;
            if (register_field_text(*record, f).size() != 8) std::abort();
            if (register_field_description(*record, f).size() != 30) std::abort();
            (void)register_access_text(*record, f);
            for (std::size_t line = 0; line < field.values.size() && line < 64; ++line) {
                (void)register_value_line_text(*record, f, line);
                (void)value_line_selectable(*record, f, line);
            }
            (void)register_field_variable_text(*record, f + 1, target);
        }
    }
    return 0;
}
