/*
 * Drives the on-chip debug module and the single breakpoint of the background-debug controller
 * through raw register accesses on a port. A stored setup selects the path: in breakpoint mode
 * dbg_arm_trigger spreads up to three addresses over the controller breakpoint and the module's
 * two comparators, while dbg_arm_from_setup loads a trigger, its comparators and the control bits
 * from the setup. Both write the arm bit after the other registers. A capture can be read once per
 * dbg_arm_from_setup, because reading it clears the armed state the two share. The dialog rules
 * and the register codes come from one trigger table, so they stay in step.
 */
#include "cpu/hcs08/debug_module.h"

#include <cstdio>

#include "cpu/hcs08/predictor.h"

namespace varnok::hcs08 {

namespace {

// What one trigger needs: its register code and which setup fields apply. rw_b is separate from b
// because the range triggers 6 and 7 use address B but offer no read/write choice for it.
struct TriggerInfo {
    std::string_view caption;
    std::uint8_t code;
    bool a, b, data, rw_b;
};

// Trigger codes follow the module's register description; the data triggers (4, 5) compare
// comparator B's low byte with the data bus.
constexpr std::array<TriggerInfo, 10> kTriggers = {{
    {"", 0, false, false, false, false},
    {"Match Term A Address", 0x0, true, false, false, false},
    {"Match Term A Address -OR- Match Term B Address", 0x1, true, true, false, true},
    {"Match Term A Address -THEN--> Match Term B Address", 0x2, true, true, false, true},
    {"Match Term A Address AND Term B Data", 0x5, true, false, true, false},
    {"Match Term A Address AND NOT Term B Data", 0x6, true, false, true, false},
    {"Inside Range from Term A Address to Term B Address inclusive", 0x7, true, true, false, false},
    {"Outside Range from Term A Address to Term B Address exclusive", 0x8, true, true, false, false},
    {"Events Matching Term B Address", 0x3, false, true, false, true},
    {"Events Matching Term B Address After single Term A Address Match", 0x4, true, true, false, true},
}};

// Row 0 of the table is a blank placeholder, so a trigger number indexes its row directly; 0 means
// no trigger.
bool valid_trigger(int t) { return t >= 1 && t <= 9; }

std::uint8_t read_write_bits(int choice, std::uint8_t rw, std::uint8_t enable) {
    switch (choice) {
    case 1: return enable;       // write cycles only
    case 2: return rw | enable;  // read cycles only
    default: return 0;
    }
}

} // namespace

std::string_view trigger_caption(int trigger) {
    return valid_trigger(trigger) ? kTriggers[static_cast<std::size_t>(trigger)].caption : std::string_view();
}

// The menu number is not the register code: trigger 8 gives 3 and trigger 4 gives 5. An invalid
// number gives 0, which is also the code of trigger 1.
std::uint8_t trigger_mode_code(int trigger) {
    return valid_trigger(trigger) ? kTriggers[static_cast<std::size_t>(trigger)].code : 0;
}

// Moves a selection the mode does not offer to the first one it does, then derives the field flags
// from the final choice. Trigger 3 under kEventsOnly becomes 8, which enables address B and its
// read/write choice but not address A.
SetupDialogRules setup_dialog_rules(AnalyzerMode mode, int selected) {
    SetupDialogRules r;
    r.selected_trigger = selected;
    switch (mode) {
    case AnalyzerMode::kBreakpoints:
    case AnalyzerMode::kProfiling:
        return r;  // the breakpoints and the profiler own the module
    case AnalyzerMode::kBreak:
    case AnalyzerMode::kEndTrace:
    case AnalyzerMode::kBeginTrace:
        for (int t = 1; t <= 7; ++t) r.trigger_enabled[static_cast<std::size_t>(t)] = true;
        r.tag_or_force = true;
        if (selected > 7) r.selected_trigger = 1;
        break;
    case AnalyzerMode::kEventsOnly:
        r.trigger_enabled[8] = r.trigger_enabled[9] = true;
        if (selected < 8) r.selected_trigger = 8;
        break;
    }
    r.stop_execution = mode == AnalyzerMode::kEndTrace || mode == AnalyzerMode::kBeginTrace ||
                       mode == AnalyzerMode::kEventsOnly;
    if (valid_trigger(r.selected_trigger)) {
        const TriggerInfo& t = kTriggers[static_cast<std::size_t>(r.selected_trigger)];
        r.address_a = t.a;
        r.read_write_a = t.a;
        r.address_b = t.b;
        r.read_write_b = t.rw_b;
        r.data = t.data;
    }
    return r;
}

void DebugModule::store_setup(const AnalyzerSetup& setup) {
    setup_ = setup;
    capture_mode_ = setup_.mode == AnalyzerMode::kBreakpoints ? 3 : 1;
}

// Read-modify-write that leaves the other control bits alone. Clearing comes first, so a bit named
// in both masks ends up set: 0xF0 with set 0x01 and clear 0x30 gives 0xC1.
void DebugModule::set_control_bits(std::uint8_t set, std::uint8_t clear) {
    const std::uint8_t c = port_.read_byte_raw(dbg::kControl);
    port_.write_byte_raw(dbg::kControl, static_cast<std::uint8_t>((c & ~clear) | set));
}

void DebugModule::bdc_breakpoint(std::uint16_t address) {
    // The address goes in before the enable bit, so the breakpoint is not switched on with a stale
    // address.
    port_.write_bdc_breakpoint(address);
    const std::uint8_t s = port_.read_bdc_status();
    // Tag: the breakpoint stops before the instruction at the address runs.
    port_.write_bdc_control(static_cast<std::uint8_t>((s | dbg::kBkptEn) & ~dbg::kFts));
}

void DebugModule::bdc_breakpoint_off() {
    const std::uint8_t s = port_.read_bdc_status();
    port_.write_bdc_control(static_cast<std::uint8_t>(s & ~(dbg::kBkptEn | dbg::kFts)));
}

void DebugModule::dbg_arm_trigger(std::span<const std::uint16_t> addresses, const TMCURegisters& regs,
                                  TargetMemory& memory) {
    const std::size_t count = addresses.size() > 3 ? 3 : addresses.size();
    set_control_bits(dbg::kDbgEn, 0);
    if (setup_.mode != AnalyzerMode::kBreakpoints) {
        if (count != 0) bdc_breakpoint(addresses[0]);
        return;
    }
    capture_mode_ = 3;
    if (count == 0) {
        // With no address, both stop sources go off: the controller breakpoint and the module's
        // break enable.
        bdc_breakpoint_off();
        set_control_bits(0, dbg::kBrkEn);
        return;
    }
    if (count == 1) {
        bdc_breakpoint(addresses[0]);
        set_control_bits(0, dbg::kBrkEn);
        return;
    }
    // Slot 0 goes to the controller breakpoint, slots 1 and 2 to comparators A and B. With two
    // addresses B repeats A, so it adds no stop of its own.
    std::array<std::uint16_t, 3> a{addresses[0], addresses[1], count == 3 ? addresses[2] : addresses[1]};
    // The comparators break after the instruction has run; the instruction about to run
    // must sit in the tag breakpoint of the background-debug controller instead.
    const std::int32_t next = predict_next_pc(regs, memory);
    // An unknown prediction is -1, which equals no 16-bit address, so the order then stays as
    // given.
    if (next == a[1]) {
        std::swap(a[0], a[1]);
        // The copy in slot 2 must follow the swap. For 8000 and 8010 with 8010 next, the swap
        // gives 8010, 8000, 8010; this makes the last one 8000, keeping 8010 out of the
        // comparators.
        if (count == 2) a[2] = a[1];
    } else if (count == 3 && next == a[2]) {
        std::swap(a[0], a[2]);
    }
    bdc_breakpoint(a[0]);
    port_.write_word_raw(dbg::kComparatorA, a[1]);
    port_.write_word_raw(dbg::kComparatorB, a[2]);
    // 0x01 is the table's code for address A or address B.
    port_.write_byte_raw(dbg::kTrigger, static_cast<std::uint8_t>(dbg::kTrgSel | 0x01));
    set_control_bits(dbg::kDbgEn | dbg::kArm | dbg::kTag | dbg::kBrkEn, 0);
}

void DebugModule::dbg_arm_from_setup() {
    if (module_unused_) return;
    set_control_bits(dbg::kDbgEn, 0);
    const bool tag = setup_.tag_or_force == 0;
    std::uint8_t t = tag ? dbg::kTrgSel : 0;
    switch (setup_.mode) {
    case AnalyzerMode::kBreakpoints:
    case AnalyzerMode::kBreak:
    case AnalyzerMode::kEndTrace:
    case AnalyzerMode::kEventsOnly: t |= trigger_mode_code(setup_.trigger); break;
    case AnalyzerMode::kBeginTrace: t |= trigger_mode_code(setup_.trigger) | dbg::kBegin; break;
    // Leaves with the module enabled but not armed, and armed_ unchanged.
    case AnalyzerMode::kProfiling: return;  // the PROFILE command samples on its own
    }
    port_.write_byte_raw(dbg::kTrigger, t);
    const bool data_trigger = setup_.trigger == 4 || setup_.trigger == 5;
    if (setup_.mode != AnalyzerMode::kBreakpoints) {
        port_.write_word_raw(dbg::kComparatorA, setup_.address_a);
        // For the data triggers comparator B's low byte holds the data value.
        port_.write_word_raw(dbg::kComparatorB, data_trigger ? setup_.data : setup_.address_b);
    }
    // Read/write bits of an earlier setup are dropped here and rebuilt below from the current
    // choices.
    std::uint8_t c = static_cast<std::uint8_t>((port_.read_byte_raw(dbg::kControl) & (dbg::kTag | dbg::kBrkEn)) |
                                               dbg::kDbgEn | dbg::kArm);
    if (setup_.mode != AnalyzerMode::kBreakpoints) {
        if (setup_.mode == AnalyzerMode::kBreak || (setup_.mode == AnalyzerMode::kEndTrace && setup_.stop_execution)) {
            c |= dbg::kBrkEn;
            if (tag) c |= dbg::kTag;
        }
        c |= read_write_bits(setup_.read_write_a, dbg::kRwA, dbg::kRwAEn);
        c |= read_write_bits(setup_.read_write_b, dbg::kRwB, dbg::kRwBEn);
    }
    port_.write_byte_raw(dbg::kControl, c);
    armed_ = true;
}

std::vector<std::string> DebugModule::dbg_read_capture() {
    std::vector<std::string> lines;
    if (!armed_) return lines;
    armed_ = false;
    // Disarmed before the count is read, so the count and the FIFO words belong to a finished
    // capture.
    set_control_bits(0, dbg::kArm);
    int n = port_.read_byte_raw(dbg::kStatus) & dbg::kCountMask;
    if (n == 0) return lines;
    if (n > 8) n = 8;  // the FIFO holds eight words
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02X Addresses captured in trace", static_cast<unsigned>(n));
    lines.emplace_back(buf);
    // The FIFO is read from its oldest slot, so the unused slots are read off first.
    for (int i = n; i < 8; ++i) port_.read_word_raw(dbg::kFifo);
    // With n = 3 the loop above has discarded five words, and these three reads return the
    // captured addresses, oldest first.
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "       %04X", static_cast<unsigned>(port_.read_word_raw(dbg::kFifo)));
        lines.emplace_back(buf);
    }
    return lines;
}

// Outside breakpoint mode the module's arm bit stays as it is; dbg_read_capture clears it when it
// collects the trace.
void DebugModule::dbg_disarm() {
    bdc_breakpoint_off();
    if (setup_.mode == AnalyzerMode::kBreakpoints) set_control_bits(0, dbg::kArm | dbg::kBrkEn);
}

// Reports the hardware's own arm flag, not armed_, and changes neither, so a capture can still be
// read afterwards.
DbgStatus DebugModule::show_dbg_status() {
    const std::uint8_t s = port_.read_byte_raw(dbg::kStatus);
    return {(s & dbg::kArmF) != 0, s & dbg::kCountMask};
}

} // namespace varnok::hcs08
