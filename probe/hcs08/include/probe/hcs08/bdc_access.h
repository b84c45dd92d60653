#pragma once
// The HCS08 background debug controller's commands as the layer sends them: target memory by
// byte, word and long and by the cable's block escapes, the CPU registers and the host's copy
// of them, the controller's status and control register and its breakpoint register, the
// part's security, and the controller enabled on the clock the build asks for.
#include <cstdint>
#include <span>

#include "probe/hcs08/bdc_clock.h"
#include "probe/hcs08/cable_identity.h"
#include "probe/hcs08/packet_codec.h"

namespace varnok::hcs08::bdm {

// The host's copy of the CPU registers the layer reads and writes.
struct BdmRegisters {
    std::uint8_t a = 0;
    std::uint8_t h = 0;
    std::uint8_t x = 0;
    std::uint8_t ccr = 0x68;
    std::uint16_t pc = 0;
    std::uint16_t sp = 0;
    std::uint16_t hx() const { return static_cast<std::uint16_t>(h << 8 | x); }
    void set_hx(std::uint16_t value) {
        h = static_cast<std::uint8_t>(value >> 8);
        x = static_cast<std::uint8_t>(value);
    }
    bool operator==(const BdmRegisters&) const = default;
};

class Hcs08BdcAccess {
public:
    // All must outlive the part.
    Hcs08BdcAccess(Hcs08PacketCodec& codec, Hcs08Cable& cable, Hcs08BdcClock& clock, const Hcs08BuildHooks& hooks)
        : codec_(codec), cable_(cable), clock_(clock), hooks_(hooks) {}
    Hcs08BdcAccess(const Hcs08BdcAccess&) = delete;
    Hcs08BdcAccess& operator=(const Hcs08BdcAccess&) = delete;

    // ---- memory ----
    std::uint8_t bdm_read_byte(std::uint16_t address);
    std::uint16_t bdm_read_word(std::uint16_t address);
    std::uint32_t bdm_read_long(std::uint16_t address);
    // The debugger's build measures the clock again after a write to the clock registers.
    void bdm_write_byte(std::uint16_t address, std::uint8_t value);
    void bdm_write_word(std::uint16_t address, std::uint16_t value);
    void bdm_write_long(std::uint16_t address, std::uint32_t value);
    void bdm_read_block(std::uint16_t address, std::span<std::uint8_t> buffer);
    void bdm_write_block(std::uint16_t address, std::span<const std::uint8_t> data);
    // A byte write, and the clock measured again when it went to a clock register.
    void bdm_write_byte_resync(std::uint16_t address, std::uint8_t value);
    static bool clock_register_address(std::uint16_t address);

    // ---- registers (through the host copy) ----
    void bdm_read_registers();
    void bdm_read_pc_sp();
    // The whole host copy: PC, SP, CCR, A, then H:X.
    void bdm_write_registers();
    void bdm_write_pc_sp();
    // One register of the host copy, one command each.
    void bdm_write_pc();
    void bdm_write_sp();
    void bdm_write_ccr();
    void bdm_write_a();
    void bdm_write_hx();
    const BdmRegisters& registers() const { return regs_; }
    // The host copy the next writes send.
    void set_registers(const BdmRegisters& regs) { regs_ = regs; }

    // ---- the controller ----
    std::uint16_t bdm_read_status_word();
    std::uint8_t bdm_read_status();
    void bdm_write_control(std::uint8_t value);
    std::uint16_t bdm_read_bkpt();
    void bdm_write_bkpt(std::uint16_t value);
    // Active background mode (the reset check around it where it is on).
    bool bdm_status_active();
    // The controller enabled (ENBDM) and on the clock source the build asks for; false when
    // no clock could be measured.
    bool bdm_enable_bdc();

    // ---- security ----
    bool target_is_secured();
    void security_stale() { security_test_pending_ = true; }
    // The next security question reads the part again.
    bool security_test_pending() const { return security_test_pending_; }

private:
    bool debugger_build() const { return hooks_.debugger() != nullptr; }
    void block_write_chunk(std::uint16_t start, std::span<const std::uint8_t> chunk);
    void block_read_chunk(std::uint16_t start, std::span<std::uint8_t> out);
    // The parallel cable's block transfers use H:X on the target: kept before, put back after.
    std::uint16_t block_keep_hx();
    void block_restore_hx(std::uint16_t hx);
    void send_write_hx(std::uint16_t hx);  // one WRITE_HX command, not repeated on its own

    Hcs08PacketCodec& codec_;
    Hcs08Cable& cable_;
    Hcs08BdcClock& clock_;
    const Hcs08BuildHooks& hooks_;
    BdmRegisters regs_;
    bool target_secured_ = false;
    bool security_test_pending_ = true;
};

} // namespace varnok::hcs08::bdm
