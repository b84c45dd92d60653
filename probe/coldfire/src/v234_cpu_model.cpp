// The ColdFire V2/V3/V4 layer's CPU model: PC, SR and VBR, and all registers at once.
#include "probe/coldfire/v234_cpu_model.h"

namespace varnok::coldfire {

using namespace v234;

// Returns all 16 bits of SR, not just the condition codes; the upper half of the 32-bit model
// value is cut off.
std::uint16_t Cfv234CpuModel::cfz_get_ccr() { return static_cast<std::uint16_t>(model_get(CfModelRegister::sr)); }

// Takes no argument: the caller stores the new value in cpu_.sr first, as the VBR and PC writers
// expect in their own fields.
void Cfv234CpuModel::cfz_put_ccr() { model_put(CfModelRegister::sr, cpu_.sr); }

std::uint32_t Cfv234CpuModel::cfz_get_vbr() { return model_get(CfModelRegister::vbr); }

void Cfv234CpuModel::cfz_put_vbr() { model_put(CfModelRegister::vbr, cpu_.vbr); }

std::uint32_t Cfv234CpuModel::cfz_get_pc() { return model_get(CfModelRegister::pc); }

void Cfv234CpuModel::cfz_put_pc() { model_put(CfModelRegister::pc, cpu_.pc); }

// The register display takes the PC with the other registers (cfz_get_cpu_things).
CfModelView Cfv234CpuModel::model_view() { return {cpu_.pc, cpu_.sr, cpu_.vbr, access_.display(), {kPc, kSr, kVbr}, false}; }

// Over a cable with escapes, one command fetches everything in a single reply; otherwise each
// register is a separate access.
CfAllRegisters Cfv234CpuModel::cfz_read_all_registers() {
    CfAllRegisters r;
    if (p_.escape_path()) {
        p_.send_escape(EscapeCommand(escape::read_all).bytes(), true);
        // Each value is three words, a long and its status; the status must be consumed or every
        // later value would be misaligned.
        auto one = [&] {
            const std::uint32_t v = p_.receive_long();
            p_.cable().cable_receive_word(); // each value's status is dropped
            return v;
        };
        // The reply has a fixed order, A7 to A0, D7 to D0, PC, VBR, SR, so these reads cannot be
        // rearranged.
        for (int n = 7; n >= 0; --n)
            r.a[static_cast<std::size_t>(n)] = one();
        for (int n = 7; n >= 0; --n)
            r.d[static_cast<std::size_t>(n)] = one();
        r.pc = one();
        r.vbr = one();
        r.sr = static_cast<std::uint16_t>(one());
        // One check covers all 19 values, since escape_lost() compares against the failure count
        // taken when the command was sent.
        p_.set_last_access_failed(p_.escape_lost());
        return r;
    }
    r.sr = cfz_get_ccr();
    // Failures are accumulated after each read: if A3 fails and VBR succeeds, the whole set still
    // reports failure.
    bool failed = p_.last_access_failed();
    for (int n = 7; n >= 0; --n) {
        r.a[static_cast<std::size_t>(n)] = access_.cfz_get_add_reg(static_cast<unsigned>(n));
        failed = failed || p_.last_access_failed();
    }
    for (int n = 7; n >= 0; --n) {
        r.d[static_cast<std::size_t>(n)] = access_.cfz_get_data_reg(static_cast<unsigned>(n));
        failed = failed || p_.last_access_failed();
    }
    r.pc = cfz_get_pc();
    failed = failed || p_.last_access_failed();
    r.vbr = cfz_get_vbr();
    p_.set_last_access_failed(failed || p_.last_access_failed());
    return r;
}

void Cfv234CpuModel::cfz_get_cpu_things() { model_get_all(); }

} // namespace varnok::coldfire
