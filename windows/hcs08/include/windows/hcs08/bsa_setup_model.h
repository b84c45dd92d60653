#pragma once
// The "Debug Module Setup" dialog: the analyzer mode, the trigger, the terms A and B, the
// data byte, the read/write qualifiers, tag or force and the stop switch, loaded from the
// debug module's setup when shown and stored back by "&Execute"; which controls a mode
// enables. The dialog only shows this.
#include <array>
#include <string>
#include <string_view>

#include "cpu/hcs08/debug_module.h"

namespace varnok::hcs08 {

inline constexpr std::string_view kBsaSetupCaption = "Debug Module Setup";

std::string_view analyzer_mode_caption(AnalyzerMode mode);
inline constexpr std::array<std::string_view, 3> kReadWriteCaptions = {"Don't Care", "Write Cycle Only",
                                                                       "Read Cycle Only"};
inline constexpr std::array<std::string_view, 2> kTagForceCaptions = {
    "TAG - Trigger on address of instruction which is executed",
    "FORCE - Trigger on any memory access including data, opcode, and pre-fetch"};
inline constexpr std::string_view kStopExecutionCaption = "Stop Execution when Trigger Occurs";
// Buttons without behaviour, shown disabled.
inline constexpr std::array<std::string_view, 4> kDisabledButtons = {"&Load Terms", "&Save Terms", "Execute and &Arm",
                                                                     "&Help"};

class BsaSetupModel {
public:
    // The controls as the setup has them.
    explicit BsaSetupModel(const AnalyzerSetup& setup);

    AnalyzerMode mode() const { return mode_; }
    int trigger() const { return trigger_; }
    const std::string& address_a() const { return address_a_; }
    const std::string& address_b() const { return address_b_; }
    const std::string& data() const { return data_; }
    int read_write_a() const { return read_write_a_; }
    int read_write_b() const { return read_write_b_; }
    int tag_or_force() const { return tag_or_force_; }
    bool stop_execution() const { return stop_; }

    // What the mode and trigger enable now.
    SetupDialogRules rules() const { return setup_dialog_rules(mode_, trigger_); }

    // A mode button: events-only mode moves the trigger to 8 when one of 1-5 was chosen.
    void set_mode(AnalyzerMode mode);
    // A trigger button; refused when the mode disables it.
    void set_trigger(int trigger);
    void set_address_a(std::string text) { address_a_ = std::move(text); }
    void set_address_b(std::string text) { address_b_ = std::move(text); }
    void set_data(std::string text) { data_ = std::move(text); }
    void set_read_write_a(int choice) { read_write_a_ = choice; }
    void set_read_write_b(int choice) { read_write_b_ = choice; }
    void set_tag_or_force(int choice) { tag_or_force_ = choice; }
    void set_stop_execution(bool on) { stop_ = on; }

    // "&Execute": the controls as a setup; a term or data text that is not hex keeps the
    // value `old` has.
    AnalyzerSetup execute(const AnalyzerSetup& old) const;

private:
    AnalyzerMode mode_;
    int trigger_;
    std::string address_a_, address_b_, data_;
    int read_write_a_, read_write_b_, tag_or_force_;
    bool stop_;
};

}  // namespace varnok::hcs08
