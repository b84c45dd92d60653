#pragma once
// The HCS08 on-chip debug module (DBG, 0x1810-0x1818) and the background-debug controller's
// breakpoint: up to three hardware breakpoints, and the bus-state analyzer set up by the
// "Debug Module Setup" dialog with its capture FIFO.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/hcs08/registers.h"
#include "cpu/hcs08/target_memory.h"

namespace varnok::hcs08 {

// Raw background-debug access, bypassing the session's read cache (which answers 0 for the
// FIFO word and must not be used here). The packet layer implements it.
class BackgroundDebugPort {
public:
    virtual ~BackgroundDebugPort() = default;
    virtual std::uint8_t read_bdc_status() = 0;             // READ_STATUS
    virtual void write_bdc_control(std::uint8_t value) = 0;  // WRITE_CONTROL
    virtual void write_bdc_breakpoint(std::uint16_t address) = 0;  // WRITE_BKPT
    virtual std::uint8_t read_byte_raw(std::uint16_t address) = 0;
    virtual void write_byte_raw(std::uint16_t address, std::uint8_t value) = 0;
    virtual std::uint16_t read_word_raw(std::uint16_t address) = 0;  // big-endian
    virtual void write_word_raw(std::uint16_t address, std::uint16_t value) = 0;
};

namespace dbg {
inline constexpr std::uint16_t kComparatorA = 0x1810;
inline constexpr std::uint16_t kComparatorB = 0x1812;
inline constexpr std::uint16_t kFifo = 0x1814;
inline constexpr std::uint16_t kControl = 0x1816;
inline constexpr std::uint16_t kTrigger = 0x1817;
inline constexpr std::uint16_t kStatus = 0x1818;
// Control register bits.
inline constexpr std::uint8_t kDbgEn = 0x80;
inline constexpr std::uint8_t kArm = 0x40;
inline constexpr std::uint8_t kTag = 0x20;
inline constexpr std::uint8_t kBrkEn = 0x10;
inline constexpr std::uint8_t kRwA = 0x08;
inline constexpr std::uint8_t kRwAEn = 0x04;
inline constexpr std::uint8_t kRwB = 0x02;
inline constexpr std::uint8_t kRwBEn = 0x01;
// Trigger register bits.
inline constexpr std::uint8_t kTrgSel = 0x80;
inline constexpr std::uint8_t kBegin = 0x40;
// Status register.
inline constexpr std::uint8_t kArmF = 0x20;
inline constexpr std::uint8_t kCountMask = 0x0F;
// Background-debug status/control bits.
inline constexpr std::uint8_t kBkptEn = 0x20;
inline constexpr std::uint8_t kFts = 0x10;
} // namespace dbg

enum class AnalyzerMode {
    kBreakpoints = 1,  // two extra hardware breakpoints
    kBreak = 2,
    kEndTrace = 3,
    kBeginTrace = 4,
    kEventsOnly = 5,
    kProfiling = 6,
};

struct AnalyzerSetup {
    AnalyzerMode mode = AnalyzerMode::kBreakpoints;
    int trigger = 2;                  // 1..9, captions in trigger_caption()
    std::uint16_t address_a = 0;
    std::uint16_t address_b = 0;
    std::uint8_t data = 0;
    int read_write_a = 0;             // 0 don't care, 1 write cycle only, 2 read cycle only
    int read_write_b = 0;
    int tag_or_force = 0;             // 0 tag, 1 force
    bool stop_execution = false;
};

// The dialog's trigger caption (1..9; empty otherwise).
std::string_view trigger_caption(int trigger);
// The trigger-mode field (DBGT bits 3-0) for dialog trigger 1..9, as the module defines it:
// 0 A only, 1 A OR B, 2 A then B, 3 event-only B, 4 A then event-only B, 5 A AND B data,
// 6 A AND NOT B data, 7 inside range, 8 outside range.
std::uint8_t trigger_mode_code(int trigger);

// Which dialog controls are enabled for a mode and the selected trigger.
struct SetupDialogRules {
    std::array<bool, 10> trigger_enabled{};  // index 1..9
    int selected_trigger = 0;                 // the trigger the dialog selects
    bool address_a = false, address_b = false, data = false;
    bool read_write_a = false, read_write_b = false;
    bool tag_or_force = false;
    bool stop_execution = false;
};
SetupDialogRules setup_dialog_rules(AnalyzerMode mode, int selected_trigger);

struct DbgStatus {
    bool armed = false;
    int count = 0;
};

class DebugModule {
public:
    explicit DebugModule(BackgroundDebugPort& port) : port_(port) {}

    const AnalyzerSetup& setup() const { return setup_; }
    // "&Execute" of the dialog: store the setup; the capture mode follows the mode.
    void store_setup(const AnalyzerSetup& setup);
    // The /NCL08 and /NCL08SYNC start-up switches: the module is not used.
    void set_module_unused(bool unused) { module_unused_ = unused; }
    int bsa_capture_mode() const { return module_unused_ ? 1 : capture_mode_; }
    bool armed() const { return armed_; }

    // Places up to three breakpoint addresses: the first in the background-debug register,
    // the others in comparators A and B (mode 1 only). The next PC (from `regs` and
    // `memory`) is always kept in the background-debug register.
    void dbg_arm_trigger(std::span<const std::uint16_t> addresses, const TMCURegisters& regs,
                         TargetMemory& memory);
    void dbg_arm_from_setup();
    // After a stop: disarms and returns the status lines listing the captured addresses.
    std::vector<std::string> dbg_read_capture();
    void dbg_disarm();
    DbgStatus show_dbg_status();

private:
    void set_control_bits(std::uint8_t set, std::uint8_t clear);
    void bdc_breakpoint(std::uint16_t address);
    void bdc_breakpoint_off();

    BackgroundDebugPort& port_;
    AnalyzerSetup setup_;
    int capture_mode_ = 3;
    bool armed_ = false;
    bool module_unused_ = false;
};

} // namespace varnok::hcs08
