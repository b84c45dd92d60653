#pragma once
// A ColdFire target as the flash programmer drives it, one interface over the V1 layer and
// the V2/V3/V4 layer: memory by bytes, words, longs and blocks, registers, starting a routine
// and waiting for its end (halt on V1, FREEZE on V2/V3/V4), the connection and the register
// test, and what only one family has (security and the SYNC clock on V1, the core type and
// RAMBAR on V2/V3/V4). The .CFP reader and the programmer engine work through it, so the
// same code serves both families: the flash-routine runner of the ColdFire layers.
#include <cstdint>
#include <span>

#include "base/timer.h"
#include "probe/coldfire/cf_target_operations.h"
#include "probe/coldfire/v234_commands.h"

namespace varnok::coldfire {

enum class CfFamily : std::uint8_t { v1, v234 };

class CfProgrammerTarget {
public:
    virtual ~CfProgrammerTarget() = default;
    virtual CfFamily family() const = 0;
    virtual HiresTimer& timer() = 0;

    // ---- memory ----
    virtual std::uint8_t read_byte(std::uint32_t address) = 0;
    virtual std::uint16_t read_word(std::uint32_t address) = 0;
    virtual std::uint32_t read_long(std::uint32_t address) = 0;
    virtual void write_byte(std::uint32_t address, std::uint8_t value) = 0;
    // `next` marks a write that continues the previous one.
    virtual void write_word(std::uint32_t address, std::uint16_t value, bool next = false) = 0;
    virtual void write_long(std::uint32_t address, std::uint32_t value, bool next = false) = 0;
    virtual void write_block(std::uint32_t address, std::span<const std::uint8_t> bytes) = 0;
    // count bytes read by elements of `size` (1, 2 or 4); `errors` (count entries) non-zero
    // for each byte that could not be read.
    virtual void read_block(std::uint32_t address, std::uint32_t count, unsigned size, std::uint8_t* data,
                            std::uint8_t* errors) = 0;
    // The last access failed (a bus error or no answer).
    virtual bool access_failed() const = 0;

    // ---- registers and routines ----
    virtual std::uint32_t get_data_reg(unsigned n) = 0;
    virtual std::uint32_t get_add_reg(unsigned n) = 0;
    virtual void put_data_reg(unsigned n, std::uint32_t value) = 0;
    virtual void put_add_reg(unsigned n, std::uint32_t value) = 0;
    virtual std::uint32_t get_control(std::uint32_t number) = 0;
    virtual void put_control(std::uint32_t number, std::uint32_t value) = 0;
    virtual void put_pc(std::uint32_t pc) = 0;
    // Starts the core at the program counter written last.
    virtual void resume() = 0;
    // A7 (when not 0), D3, A3 and A0 for an algorithm routine, and the start at `pc`.
    virtual void start_routine(std::uint32_t pc, std::uint32_t a7, std::uint32_t d3, std::uint32_t a3,
                               std::uint32_t a0) = 0;
    virtual bool halted() = 0;
    // A short poll for the end of a routine (V1: 200 status reads, V2/V3/V4: 100 FREEZE tests).
    virtual bool wait_for_halt() = 0;
    // Until the routine ends, a key waits or the link is gone; true when it ended.
    virtual bool wait_halt_or_key() = 0;
    // The same; after a key at most ms / 2 more polls 1 ms apart.
    virtual bool wait_halt_or_key_delay(std::int32_t ms) = 0;
    // A routine that did not end is stopped (the core brought back into background mode).
    virtual bool stop() = 0;
    // All registers read back into the layer's CPU model.
    virtual void read_cpu_state() = 0;

    // ---- connection ----
    // Brings the target under debug control (the reader's first step).
    virtual bool connect() = 0;
    // A test value written to A0 and read back (passes at once with the register check off).
    virtual bool register_test() = 0;
    // The connection's register check is on (NOSYNC turns it off).
    virtual bool register_check_enabled() const = 0;
    virtual bool link_good() = 0;
    // The link went down: the build's failure policy runs (it reconnects, or throws).
    virtual void check_link() = 0;
    // Exchanges that lost their answer so far (an access that sees the count change did not
    // get through, whatever it read).
    virtual std::uint32_t link_failures() = 0;

    // ---- ColdFire V1 ----
    virtual bool secured() { return false; }
    // A flash command ran: the security state is to be read again.
    virtual void security_stale() {}
    // The bus clock measured by SYNC (Hz; 0 when it failed).
    virtual std::int32_t sync_clock() { return 0; }

    // ---- ColdFire V2/V3/V4 ----
    virtual v234::CfCoreType core_type() const { return v234::CfCoreType::cf52xx; }
    // Before the algorithm's routines go to the target (the V2/V3/V4 layer sends the
    // interface speeds of the connection settings again).
    virtual void before_download() {}
};

// The registers, the PC and the start of the core, alike on both families, through the
// target operation table.
class CfTableProgrammerTarget : public CfProgrammerTarget {
public:
    std::uint32_t get_data_reg(unsigned n) override { return register_value(cf_register::kD0 + (n & 7)); }
    std::uint32_t get_add_reg(unsigned n) override { return register_value(cf_register::kA0 + (n & 7)); }
    void put_data_reg(unsigned n, std::uint32_t v) override { core().write_register(cf_register::kD0 + (n & 7), v); }
    void put_add_reg(unsigned n, std::uint32_t v) override { core().write_register(cf_register::kA0 + (n & 7), v); }
    void put_pc(std::uint32_t pc) override { core().write_register(cf_register::kPc, pc); }
    void resume() override { core().resume(); }

protected:
    virtual TargetOperations& core() = 0;

private:
    std::uint32_t register_value(unsigned number) { return core().read_register(number).value_or(0); }
};

} // namespace varnok::coldfire
