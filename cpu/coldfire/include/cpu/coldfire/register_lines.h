#pragma once
// The ColdFire registers as the CPU window and the REG command list them: ten lines, the data
// and address registers side by side, then SR, then PC and VBR.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::coldfire {

inline constexpr std::array<std::string_view, 8> kCfDataRegisterNames = {"D0", "D1", "D2", "D3",
                                                                          "D4", "D5", "D6", "D7"};
inline constexpr std::array<std::string_view, 8> kCfAddressRegisterNames = {"A0", "A1", "A2", "A3",
                                                                             "A4", "A5", "A6", "A7"};

struct CfCpuRegisters {
    std::array<std::uint32_t, 8> d{};
    std::array<std::uint32_t, 8> a{};
    std::uint16_t sr = 0;
    std::uint32_t pc = 0;
    std::uint32_t vbr = 0;
};

// The register fields as shown: eight hex digits each, the SR as its letters.
struct CfRegisterTexts {
    std::array<std::string, 8> d;
    std::array<std::string, 8> a;
    std::string sr, pc, vb;
};

CfRegisterTexts cf_register_texts(const CfCpuRegisters& regs);
std::vector<std::string> cf_register_lines(const CfRegisterTexts& texts);

} // namespace varnok::coldfire
