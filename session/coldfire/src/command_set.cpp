// The ColdFire V1 target session: construction, the groups it is built from and what it gives
// them (registers, run control over the debug module, HALT words, memory blocks), and the
// ColdFire's own register, control-register, debug-module and cable commands.
#include "session/coldfire/command_set.h"

#include <algorithm>

#include "base/kstring.h"

namespace varnok::coldfire {

namespace {

// Thin alias, so that the state line below shows all its 32-bit values through the same
// long_to_hex formatting.
std::string hex8(std::uint32_t v) { return long_to_hex(v); }

}  // namespace

// Builds a single line from PC, SR (in hex and decoded) and A7. The bracketed instruction is added
// only when cf_instruction_text gets something out of the listing, so an empty result leaves no
// empty brackets behind.
std::string cfv1_cpu_state_text(const CfAllRegisters& regs, const std::string& disassembly) {
    std::string text = "PC:" + hex8(regs.pc) + " SR:" + word_to_hex(regs.sr) + " " + cf_sr_text(regs.sr) +
                       " A7:" + hex8(regs.a[7]);
    const std::string instruction(cf_instruction_text(disassembly));
    if (!instruction.empty()) text += " [" + instruction + "]";
    return text;
}

std::vector<std::string> cf_trace_dump_lines(const cpu::TraceRing& trace, CfDisassembler& disassembler) {
    // Each PC as its listing line, the ages in one column.
    constexpr std::size_t kListingWidth = 48;
    return trace.dump_lines([&disassembler](std::uint32_t pc) {
        std::uint32_t a = pc;
        std::string listing = trim_trailing(disassembler.cf_disassemble_text(a));
        // Only short listings are padded. One longer than 48 characters is kept whole and pushes
        // its age out of the column rather than losing text.
        if (listing.size() < kListingWidth) listing.resize(kListingWidth, ' ');
        return listing;
    });
}

// ---- the terminal window's serial line and the UDP test form (both ColdFire builds) ----

std::optional<SerialSettings> cf_serial_settings(CommandContext& context) {
    constexpr std::uint32_t bauds[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 14400, 28800, 57600, 115200};
    auto valid_baud = [&](std::uint32_t b) { return std::find(std::begin(bauds), std::end(bauds), b) != std::end(bauds); };
    // An empty result means that the parameter could not be evaluated, which the callers must keep
    // apart from a value of 0.
    auto parameter = [&](int n) -> std::optional<std::uint32_t> {
        context.parameters.eval_command_parameter(context.command, n);
        if (context.parameters.result.not_evaluated) return std::nullopt;
        return static_cast<std::uint32_t>(context.parameters.result.value);
    };
    SerialSettings s;
    // Token 1 is the keyword, so six tokens are the keyword and the five values. Each later check
    // runs only while ok holds, and the first failure drops through to the usage lines.
    bool ok = context.command.token_count >= 6;
    if (ok) {
        const auto port = parameter(2);
        ok = port && (*port == 1 || *port == 2);
        if (ok) s.port = static_cast<int>(*port);
    }
    if (ok) {
        const auto given = parameter(3);
        std::uint32_t baud = given.value_or(0);
        // With hexadecimal as the default radix, 9600 reads as 0x9600 = 38400, which is not in the
        // list, so the token is evaluated again as "9600T" and gives 9600. No listed rate, read as
        // hexadecimal, gives another listed rate, so the first reading cannot pass by mistake.
        if (!valid_baud(baud)) {
            // A decimal rate read in another radix: once more as decimal.
            const auto again = context.parameters.evaluate_word(std::string(context.command.token(3)) + "T", 10);
            baud = again ? static_cast<std::uint32_t>(*again) : 0;
        }
        ok = valid_baud(baud);
        s.baud = baud;
    }
    if (ok) {
        const std::string parity = upper_case(trim_blanks(context.command.token(4)));
        ok = parity == "E" || parity == "N" || parity == "O";
        if (ok) s.parity = parity[0];
    }
    if (ok) {
        // Compared as text, not evaluated, so the radix plays no part and a form such as "08" is
        // refused.
        const std::string data = trim_blanks(context.command.token(5));
        const std::string stop = trim_blanks(context.command.token(6));
        ok = (data == "7" || data == "8") && (stop == "1" || stop == "2");
        if (ok) {
            // The checks above leave a single digit, so subtracting '0' gives its value: '8'
            // becomes 8.
            s.data_bits = data[0] - '0';
            s.stop_bits = stop[0] - '0';
        }
    }
    if (ok) return s;
    StatusOutput& status = context.loop.status();
    status.write_status_line("Proper use : SERIAL (1 or 2) (baud) (parity) (data bits) (stop bits) ");
    status.write_status_line("example : SERIAL 1 9600 n 8 1");
    status.write_status_line("SERIAL mode disabled.");
    return std::nullopt;
}

// An open port is reported before missing settings are. True is returned only when this call
// opened the port.
bool cf_serial_on(Cfv1SessionUi& ui, const std::optional<SerialSettings>& settings, StatusOutput& status) {
    if (ui.terminal_serial_open()) {
        status.write_status_line("COM port is already open.");
        return false;
    }
    if (!settings) {
        status.write_status_line("You must use the SERIAL command to set up parameters.");
        return false;
    }
    if (const auto error = ui.open_terminal_serial(*settings)) {
        status.write_status_line("Failure (" + *error + ").");
        // The port is closed even though opening it failed. An error from this close is dropped,
        // as the reason for the failure has already been shown.
        ui.close_terminal_serial();
        return false;
    }
    return true;
}

void cf_serial_off(Cfv1SessionUi& ui, StatusOutput& status) {
    if (const auto error = ui.close_terminal_serial()) status.write_status_line("COM Error (" + *error + ").");
}

// Does nothing at all, not even evaluate its parameters, unless the UDP test form exists. The port
// is evaluated with radix 10.
void cf_synch(Cfv1SessionUi& ui, CommandContext& context) {
    if (!ui.udp_test_form_exists()) return;
    context.parameters.eval_command_parameter(context.command, 2, 10);
    const auto& r = context.parameters.result;
    // Anything outside 1 to 65535, or not evaluated, falls back to 30000, so the cast to 16 bits
    // cannot cut a value short: 70000 gives 30000, not 4464.
    const std::uint16_t port =
        r.not_evaluated || r.value <= 0 || r.value > 0xFFFF ? 30000 : static_cast<std::uint16_t>(r.value);
    ui.open_udp_test_port(port, upper_case(trim_blanks(context.command.token(3))) == "SHOW");
}

// The shared command set is handed cache_.cache() while it is being constructed, so
// Cfv1CacheHolder must be an earlier base. That order comes from the class declaration, not from
// this list.
Cfv1CommandSet::Cfv1CommandSet(CommandLoop& loop, Cfv1Probe& layer, PortOpener& opener, Cfv1SessionUi* ui,
                               TargetDebugInfo* info, WindowHub* windows, Cfv1SessionOptions options)
    : Cfv1CacheHolder(layer.target()),
      ColdFireCommandSet(cfv1_command_table(), loop, layer.cable(), opener, ui, info, windows, cache_.cache(),
                         operations_),
      layer_(layer),
      target_(layer.extension()),
      options_(options) {
    operations_.set_no_ints_during_step(options_.no_ints_during_step);
}

Cfv1CommandSet::~Cfv1CommandSet() = default;

// ---- what the shared groups ask of the target ----

void Cfv1CommandSet::ensure_link() {
    // While recovering_ is set the link is left alone, so a lost link does not start another check
    // from inside the recovery.
    CableLayer& cable = layer_.cable();
    if (!cable.link_good() && !recovering_) cable.cable_check_link();
}

bool Cfv1CommandSet::cable_usable() const {
    return layer_.cable().attached();
}

// False has two causes: the opener refused the port, and the cable layer was not touched, or the
// new link was attached but the cable does not count as attached.
bool Cfv1CommandSet::open_port(int port) {
    CableLink link;
    if (!opener_.open_port_number(port, link)) return false;
    layer_.cable().attach(link);
    // A ColdFire V1 part is reached through a USB cable or a programmer only.
    return cable_usable();
}

void Cfv1CommandSet::select_clock(bool bus_clock) {
    target_.set_clock_source_select(bus_clock);
    delay_milliseconds(state(), 10);
    // A failure to reach background mode is only reported. The speed is synchronized afterwards
    // either way, because the clock selection has just changed.
    if (!force_background()) message(DebuggerMessage::no_background);
    target_.cfv1_sync_and_set_speed(10);
}

// Reads eight 16-bit words from the cable, not from target memory, and shows them on one line
// after the start address.
void Cfv1CommandSet::cmd_cable_flash(CommandContext& context) {
    const auto address = parameter(context, 2);
    if (!address) {
        status().report_error(ErrorMessage::improper_parameter);
        return;
    }
    CableLayer& cable = layer_.cable();
    const std::uint32_t timeout =
        context.command.command_code == cmd::k12R ? CableLayer::kLongTimeoutMs : CableLayer::kShortTimeoutMs;
    // Cable addresses are 16 bits wide: higher bits of the parameter are dropped, and the step of
    // 2 in the loop wraps from FFFE to 0000.
    auto a = static_cast<std::uint16_t>(*address);
    text(word_to_hex(a) + " ");
    for (int i = 0; i < 8; ++i, a = static_cast<std::uint16_t>(a + 2)) {
        cable.cable_put_byte(4);
        cable.cable_put_byte(static_cast<std::uint8_t>(a >> 8));
        cable.cable_put_byte(static_cast<std::uint8_t>(a));
        // The request is four bytes: 4, address high, address low, 2. The last one goes out
        // through cable_put_last_byte with the timeout, and the answer must be fetched before the
        // next request starts.
        cable.cable_put_last_byte(2, timeout);
        const std::uint16_t w = cable.cable_receive_word();
        // High byte first: a word of 0x1234 is shown as "12 34 ".
        text(byte_to_hex(static_cast<std::uint8_t>(w >> 8)) + " " + byte_to_hex(static_cast<std::uint8_t>(w)) + " ");
    }
    end_line();
}

}  // namespace varnok::coldfire
