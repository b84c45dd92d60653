#pragma once
// The ColdFire CPU window's model: the texts of the register fields (D0-D7, A0-A7, SR, PC,
// VBR), their running placeholders, the "No INTs during step" option, the text lines written
// to the status window and the log, and the register edit that becomes a command line. It
// keeps no register values of its own: the target layer's register reads write the fields.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/coldfire/register_lines.h"
#include "cpu/coldfire/status_register.h"

namespace varnok::coldfire {

// Control tags: name label and value field of one register share a tag.
namespace cpu_tag {
inline constexpr int kD0 = 1;   // D0-D7: 1-8
inline constexpr int kA0 = 11;  // A0-A7: 11-18
inline constexpr int kSr = 21;
inline constexpr int kPc = 22;
inline constexpr int kVb = 23;
} // namespace cpu_tag

inline constexpr std::string_view kCpuWindowCaption = "CPU";
inline constexpr std::string_view kNoIntsCaption = "No INTs during step";
inline constexpr int kRunningModeError = 35;  // report_error: "Command invalid while in "running" mode."

// The target layer's register reads, as the window uses them.
class CfRegisterReader {
public:
    virtual ~CfRegisterReader() = default;
    // cfv1_get_cpu_things: every register; empty when the target did not answer.
    virtual std::optional<CfCpuRegisters> read_all_registers() = 0;
    // One register by tag (D0-D7, A0-A7, PC, VB); empty when the target did not answer.
    virtual std::optional<std::uint32_t> read_register(int tag) = 0;
};

// A register edit: the input box and, once answered, the command line it runs.
struct CfRegisterEdit {
    std::string name;     // "D3", "A7", "PC", "VB"
    std::string caption;  // "Change " + name + " Value"
    std::string prompt;   // "New Value"
    // The command line for an answer: the name, one blank, the answer without surrounding
    // blanks.
    std::string command(std::string_view answer) const;
};

class CfCpuWindowModel {
public:
    // `step_option` is run control's "No INTs during step" flag; the check box mirrors it.
    explicit CfCpuWindowModel(bool& step_option);
    // The same flag kept elsewhere (the target layer's run control): read and set through these.
    CfCpuWindowModel(std::function<bool()> step_option, std::function<void(bool)> set_step_option);

    // Field writes of the target layer's register reads.
    void cf_cpu_window_set_d(int n, std::uint32_t value);
    void cf_cpu_window_set_a(int n, std::uint32_t value);
    void set_sr(std::uint16_t sr);
    // The SR field as the target layer's register display hands it over (its letters).
    void set_sr_text(std::string_view text) { sr_ = std::string(text); }
    void set_pc(std::uint32_t pc);
    void set_vbr(std::uint32_t vbr);
    void show_registers(const CfCpuRegisters& regs);

    // cf_cpu_window_refresh: halted, every register is read; running, placeholders.
    void cf_cpu_window_refresh(bool running, CfRegisterReader& reader);
    // cf_cpu_window_show_pc: the PC alone.
    void cf_cpu_window_show_pc(bool running, CfRegisterReader& reader);

    // Texts of a control by tag: its caption, and its value field ("" for other tags).
    std::string_view name_text(int tag) const;
    const std::string& value_text(int tag) const;

    // cf_cpu_window_registers_text: the ten lines written to the status window.
    std::vector<std::string> registers_text() const;
    // cf_cpu_window_snapshot: the texts written to the log, each through write_log_banner.
    std::vector<std::string> snapshot_text() const;

    // Label1DblClick: while running, error 35 (kRunningModeError) and no edit; otherwise
    // the register is read (its field refreshed) and the input box described. Tags without an
    // edit (SR, unknown) give neither.
    std::optional<CfRegisterEdit> begin_register_edit(int tag, bool running, CfRegisterReader& reader,
                                                      int& error_number);

    bool no_ints_during_step() const { return step_option_(); }
    void set_no_ints_during_step(bool on) { set_step_option_(on); }

private:
    std::string* field(int tag);
    const std::string* field(int tag) const;

    std::function<bool()> step_option_;
    std::function<void(bool)> set_step_option_;
    std::array<std::string, 8> d_;
    std::array<std::string, 8> a_;
    std::string sr_, pc_, vb_;
};

} // namespace varnok::coldfire
