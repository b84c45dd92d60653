/*
 * Moves PC, SR and VBR between the core and the values a layer keeps and displays, tracing the
 * accesses on the way. Reads go from the control register to the kept value and then to the
 * display, if there is one; writes go to the core first and, except for PC, are followed by a
 * read.
 */
#include "probe/coldfire/cf_model_registers.h"

#include "platform/text.h"

namespace varnok::coldfire {

namespace {

struct Traced {
    const char* get;
    const char* put;
    const char* read;
    int digits;
};

// The trace's words for each register, as the layers have always written them.
const Traced& traced(CfModelRegister which) {
    // Indexed by the enumerator's value, so the order must stay PC, SR, VBR. The view's register
    // numbers are indexed the same way.
    static constexpr Traced kTexts[] = {
        {"get_pc", "put_pc", "Read PC = $", 8},
        {"get_ccr", "put_ccr", "Read CCR=$", 4},
        {"get_vbr", "PUT_VBR", "Read VBR = ", 8},
    };
    return kTexts[static_cast<unsigned>(which)];
}

}  // namespace

std::uint32_t CfModelRegisters::model_get(CfModelRegister which) {
    const Traced& t = traced(which);
    trace_enter(t.get);
    const CfModelView view = model_view();
    const std::uint32_t value = control_get(view.numbers[static_cast<unsigned>(which)]);
    switch (which) {
    case CfModelRegister::pc:
        view.pc = value;
        if (view.display && view.shows_pc) view.display->pc(value);
        break;
    case CfModelRegister::sr:
        view.sr = static_cast<std::uint16_t>(value);
        if (view.display) view.display->sr_text(cf_sr_text(view.sr));
        break;
    case CfModelRegister::vbr:
        view.vbr = value;
        if (view.display) view.display->vbr(value);
        break;
    }
    trace_line(t.read + text::hex(value, t.digits));
    trace_leave();
    return value;
}

void CfModelRegisters::model_put(CfModelRegister which, std::uint32_t value) {
    const Traced& t = traced(which);
    trace_enter(std::string(t.put) + "($" + text::hex(value, t.digits) + ")");
    control_put(model_view().numbers[static_cast<unsigned>(which)], value);
    trace_leave();
    // SR and VBR are read back so that the kept value and the display show what the core really
    // holds. PC is not refreshed here.
    if (which != CfModelRegister::pc) model_get(which);
}

void CfModelRegisters::model_get_all() {
    trace_enter("get_cpu_things");
    const CfAllRegisters r = control_get_all();
    const CfModelView view = model_view();
    view.pc = r.pc;
    view.vbr = r.vbr;
    view.sr = r.sr;
    if (view.display) {
        // Data and address registers go to the display only; the view keeps just PC, VBR and SR.
        for (unsigned n = 0; n < 8; ++n) {
            view.display->data_register(n, r.d[n]);
            view.display->address_register(n, r.a[n]);
        }
        view.display->pc(r.pc);
        view.display->vbr(r.vbr);
        view.display->sr_text(cf_sr_text(r.sr));
    }
    trace_leave();
    model_get(CfModelRegister::vbr);
}

}  // namespace varnok::coldfire
