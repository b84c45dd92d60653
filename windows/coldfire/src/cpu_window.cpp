/*
 * Keeps the register display as ready-made strings, one for each data and address register and one
 * each for SR, PC and VB. Refreshes and setters turn numbers into text, and lookups go from a tag
 * through field() to the stored string. While the target runs, dashes replace the values and the
 * reader is not called. An edit writes no new value itself: begin_register_edit() hands out a
 * CfRegisterEdit, whose command() turns the user's answer into a command line.
 */
#include "windows/coldfire/cpu_window.h"
#include "platform/text.h"

namespace varnok::coldfire {

namespace {

constexpr std::string_view kRunning8 = "--------";
constexpr std::string_view kRunningSr = "----------------";

std::string hex8(std::uint32_t v) { return text::hex(v, 8); }

std::string trim(std::string_view s) { return std::string(text::trim(s)); }

} // namespace

// Joins the name, one space and the trimmed answer, so name "A7" with answer " 1000 " gives "A7
// 1000". The answer is not checked here.
std::string CfRegisterEdit::command(std::string_view answer) const { return name + " " + trim(answer); }

// Both lambdas hold a reference to the caller's flag, so the flag must outlive the model.
CfCpuWindowModel::CfCpuWindowModel(bool& step_option)
    : CfCpuWindowModel([&step_option] { return step_option; }, [&step_option](bool on) { step_option = on; }) {}

CfCpuWindowModel::CfCpuWindowModel(std::function<bool()> step_option, std::function<void(bool)> set_step_option)
    : step_option_(std::move(step_option)), set_step_option_(std::move(set_step_option)) {
    // The form's design-time texts until the first refresh.
    for (auto& f : d_) f = "FFFFFFFF";
    for (auto& f : a_) f = "FFFFFFFF";
    pc_ = vb_ = "FFFFFFFF";
    sr_ = "TTS--III---XNZVC";
}

void CfCpuWindowModel::cf_cpu_window_set_d(int n, std::uint32_t value) {
    // The range test comes before the cast, because a negative n would become a huge index.
    // Numbers outside 0 to 7 are dropped without a report.
    if (n >= 0 && n < 8) d_[static_cast<std::size_t>(n)] = hex8(value);
}
void CfCpuWindowModel::cf_cpu_window_set_a(int n, std::uint32_t value) {
    if (n >= 0 && n < 8) a_[static_cast<std::size_t>(n)] = hex8(value);
}
void CfCpuWindowModel::set_sr(std::uint16_t sr) { sr_ = cf_sr_text(sr); }
void CfCpuWindowModel::set_pc(std::uint32_t pc) { pc_ = hex8(pc); }
void CfCpuWindowModel::set_vbr(std::uint32_t vbr) { vb_ = hex8(vbr); }

void CfCpuWindowModel::show_registers(const CfCpuRegisters& regs) {
    CfRegisterTexts t = cf_register_texts(regs);
    d_ = std::move(t.d);
    a_ = std::move(t.a);
    sr_ = std::move(t.sr);
    pc_ = std::move(t.pc);
    vb_ = std::move(t.vb);
}

void CfCpuWindowModel::cf_cpu_window_refresh(bool running, CfRegisterReader& reader) {
    if (running) {
        for (auto& f : d_) f = kRunning8;
        for (auto& f : a_) f = kRunning8;
        pc_ = vb_ = kRunning8;
        sr_ = kRunningSr;
        return;
    }
    // A target that did not answer leaves the fields as they were.
    if (const auto regs = reader.read_all_registers()) show_registers(*regs);
}

void CfCpuWindowModel::cf_cpu_window_show_pc(bool running, CfRegisterReader& reader) {
    if (running) {
        pc_ = kRunning8;
        return;
    }
    // When the read gives no value the old text stays, which may still be the dashes set while the
    // target ran.
    if (const auto pc = reader.read_register(cpu_tag::kPc)) set_pc(*pc);
}

std::string* CfCpuWindowModel::field(int tag) {
    // Each bank takes eight consecutive tags, so the distance from its first tag is the array
    // index: kA0 + 7 leads to a_[7].
    if (tag >= cpu_tag::kD0 && tag < cpu_tag::kD0 + 8) return &d_[static_cast<std::size_t>(tag - cpu_tag::kD0)];
    if (tag >= cpu_tag::kA0 && tag < cpu_tag::kA0 + 8) return &a_[static_cast<std::size_t>(tag - cpu_tag::kA0)];
    if (tag == cpu_tag::kSr) return &sr_;
    if (tag == cpu_tag::kPc) return &pc_;
    if (tag == cpu_tag::kVb) return &vb_;
    return nullptr;
}
// The cast is harmless because field() only picks an address and the result is const again.
const std::string* CfCpuWindowModel::field(int tag) const { return const_cast<CfCpuWindowModel*>(this)->field(tag); }

std::string_view CfCpuWindowModel::name_text(int tag) const {
    if (tag >= cpu_tag::kD0 && tag < cpu_tag::kD0 + 8) return kCfDataRegisterNames[static_cast<std::size_t>(tag - cpu_tag::kD0)];
    if (tag >= cpu_tag::kA0 && tag < cpu_tag::kA0 + 8) return kCfAddressRegisterNames[static_cast<std::size_t>(tag - cpu_tag::kA0)];
    if (tag == cpu_tag::kSr) return "SR = ";
    if (tag == cpu_tag::kPc) return "PC";
    if (tag == cpu_tag::kVb) return "VB";
    return {};
}

const std::string& CfCpuWindowModel::value_text(int tag) const {
    // Static, so the reference returned for an unknown tag stays valid after the call.
    static const std::string kNone;
    const std::string* f = field(tag);
    return f ? *f : kNone;
}

std::vector<std::string> CfCpuWindowModel::registers_text() const {
    return cf_register_lines(CfRegisterTexts{d_, a_, sr_, pc_, vb_});
}

std::vector<std::string> CfCpuWindowModel::snapshot_text() const {
    std::vector<std::string> lines{std::string(78, '*'), std::string(kCpuWindowCaption) + " - SNAPSHOT"};
    for (std::string& l : registers_text()) lines.push_back(std::move(l));
    return lines;
}

// An empty result has two meanings that only error_number separates: kRunningModeError while the
// target runs, 0 for a tag that cannot be edited.
std::optional<CfRegisterEdit> CfCpuWindowModel::begin_register_edit(int tag, bool running, CfRegisterReader& reader,
                                                                    int& error_number) {
    error_number = 0;
    if (running) {
        error_number = kRunningModeError;
        return std::nullopt;
    }
    const bool is_d = tag >= cpu_tag::kD0 && tag < cpu_tag::kD0 + 8;
    const bool is_a = tag >= cpu_tag::kA0 && tag < cpu_tag::kA0 + 8;
    // SR and unknown tags stop here, before the reader is asked.
    if (!is_d && !is_a && tag != cpu_tag::kPc && tag != cpu_tag::kVb) return std::nullopt;
    // The read refreshes the field; its value is not offered as the answer.
    if (const auto v = reader.read_register(tag)) {
        if (is_d) cf_cpu_window_set_d(tag - cpu_tag::kD0, *v);
        else if (is_a) cf_cpu_window_set_a(tag - cpu_tag::kA0, *v);
        else if (tag == cpu_tag::kPc) set_pc(*v);
        else set_vbr(*v);
    }
    // Also reached when the read gave nothing; the edit is still offered and the field keeps its
    // old text.
    CfRegisterEdit edit;
    edit.name = std::string(name_text(tag));
    edit.caption = "Change " + edit.name + " Value";
    edit.prompt = "New Value";
    return edit;
}

} // namespace varnok::coldfire
