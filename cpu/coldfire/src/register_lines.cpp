#include "cpu/coldfire/register_lines.h"

#include <string_view>

#include "cpu/coldfire/status_register.h"
#include "platform/text.h"

namespace varnok::coldfire {

CfRegisterTexts cf_register_texts(const CfCpuRegisters& regs) {
    CfRegisterTexts t;
    for (std::size_t i = 0; i < 8; ++i) {
        t.d[i] = text::hex(regs.d[i], 8);
        t.a[i] = text::hex(regs.a[i], 8);
    }
    t.sr = cf_sr_text(regs.sr);
    t.pc = text::hex(regs.pc, 8);
    t.vb = text::hex(regs.vbr, 8);
    return t;
}

std::vector<std::string> cf_register_lines(const CfRegisterTexts& t) {
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < 8; ++k)
        lines.push_back(std::string(kCfDataRegisterNames[k]) + " " + t.d[k] + "   " +
                        std::string(kCfAddressRegisterNames[k]) + " " + t.a[k]);
    lines.push_back("SR = " + std::string(" ") + t.sr);
    lines.push_back("PC " + t.pc + "   VB" + t.vb);
    return lines;
}

} // namespace varnok::coldfire
