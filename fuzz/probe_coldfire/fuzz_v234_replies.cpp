// The USB cable's replies to the ColdFire V2/V3/V4 packet layer reach the host damaged at the
// device: what the simulated cable's FTDI-style chip hands to the real USB back end passes
// through the damage first, so the cable's identification, the escape framing, the status
// of each 17-bit packet and the words it brings back are read from damaged bytes. The V2
// board takes inputs of even length, the V4 board odd ones. A session connects (reset into
// background, core detection, the register test), then does what the debugger and the
// programmer do first: registers, memory by every size and by blocks, a run and a stop.
// Whatever comes back, every command ends or reports the lost link; with no reply damaged,
// everything works and reads back what it wrote.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "cf_rig.h"
#include "fuzz_input.h"
#include "reply_damage.h"

namespace {

using namespace varnok;

// True when the session ran to its end and read back what it wrote.
bool drive_session(coldfire::Cfv234Parts& t, coldfire::CfProgrammerTarget& p, std::uint32_t ram) {
    if (!t.connection().cfz_connect_port()) return false;
    bool same = true;
    t.access().cfz_put_data_reg(3, 0x12345678);
    t.access().cfz_put_add_reg(2, ram);
    same = same && t.access().cfz_get_data_reg(3) == 0x12345678 && t.access().cfz_get_add_reg(2) == ram;
    (void)t.model().cfz_read_all_registers();
    (void)t.access().cfz_get_control(coldfire::v234::kRambar0);
    t.access().cfz_write_data_long(ram, 0xCAFEF00D);
    t.access().cfz_write_data_word(ram + 4, 0xBEEF);
    t.access().cfz_write_data_byte(ram + 6, 0x5A);
    same = same && t.access().cfz_read_data_long(ram) == 0xCAFEF00D && t.access().cfz_read_data_word(ram + 4) == 0xBEEF &&
           t.access().cfz_read_data_byte(ram + 6) == 0x5A;
    const std::vector<std::uint8_t> written(300, 0xA5);
    std::vector<std::uint8_t> block(written.size());
    t.access().cfz_put_data_byte_block(ram + 0x100, written);
    same = same && t.access().cfz_get_data_block(ram + 0x100, static_cast<std::uint32_t>(block.size()), 4, block.data()) &&
           block == written;
    // A loop on itself (BRA.S *), run and stopped again.
    p.write_word(ram + 0x400, 0x60FE, false);
    p.put_pc(ram + 0x400);
    p.resume();
    same = same && !p.halted();
    same = p.stop() && same;
    same = same && t.model().cfz_get_pc() == ram + 0x400;
    return same && !t.packets().last_access_failed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool v4 = size % 2 == 1;
    fuzz::ReplyDamage damage(fuzz::as_text(data, size));
    std::unique_ptr<fuzz::DamagedFtdiProvider> ftdi;
    fuzz::ColdFireBoard board(v4 ? "cfv4" : "cfv2", [&](FtdiProvider& real) -> FtdiProvider& {
        ftdi = std::make_unique<fuzz::DamagedFtdiProvider>(real, damage);
        return *ftdi;
    });
    if (!board.opened) {
        // Only a damaged identification may hide the simulated cable.
        if (!damage.damaged()) std::abort();
        return 0;
    }
    bool ok = false;
    try {
        ok = drive_session(board.v234_layer->parts(), *board.target, v4 ? 0x00100000u : 0x40100000u);
    } catch (const CommandException&) {
        // The layer gave up on the link.
    }
    if (!ok && !damage.damaged()) std::abort();
    return 0;
}
