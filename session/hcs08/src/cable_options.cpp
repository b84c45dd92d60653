// The HCS08 service commands that talk to the cable and the debug module directly: raw
// command bytes (_SEND8), cable memory words (_12R), a resume that leaves background mode
// disabled (_GOBDCOFF) and the PC-sampling profiler (PROFILE).
#include <algorithm>

#include "base/kstring.h"
#include "session/command/command_numbers.h"
#include "session/hcs08/command_set.h"
#include "session/hcs08/load_dialog.h"

namespace varnok::hcs08 {

namespace {

constexpr std::uint32_t kSend8TimeoutMs = 3000;
constexpr std::uint32_t kReadWordsTimeoutMs = 1250;
constexpr std::uint8_t kCableReadBytes = 4;
constexpr int kProfileShowEvery = 125;

}  // namespace

void Hcs08CommandSet::cmd_send8(CommandContext& context) {
    // Every word must be a byte: a command sent half or with a wrapped value is worse than
    // none.
    std::vector<std::uint8_t> bytes;
    for (int n = 2; n <= context.command.token_count; ++n) {
        const auto b = parameter(context, n);
        if (!b || *b > 0xFF) {
            status().report_error(ErrorMessage::improper_parameter);
            return;
        }
        bytes.push_back(static_cast<std::uint8_t>(*b));
    }
    if (bytes.empty()) {
        status().report_error(ErrorMessage::improper_parameter);
        return;
    }
    text("SENDING ");
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        link_.send_cable_byte(bytes[i]);
        text("$" + byte_to_hex(bytes[i]) + " ");
    }
    link_.send_cable_last_byte(bytes.back(), kSend8TimeoutMs);
    text("$" + byte_to_hex(bytes.back()) + " ");
    line(link_.cable_transfer_ok() ? "Success." : "Failure.");
    delay_milliseconds(state(), 10);
    resync();
    memory_.invalidate_cache();
    follow_pc = true;
    refresh_all();
}

void Hcs08CommandSet::cmd_read_cable_words(CommandContext& context) {
    const auto given = parameter(context, 2);
    if (!given) {
        status().report_error(ErrorMessage::improper_parameter);
        return;
    }
    const auto address = static_cast<std::uint16_t>(*given);
    text(word_to_hex(address) + " ");
    for (int i = 0; i < 8; ++i) {
        const auto a = static_cast<std::uint16_t>(address + 2 * i);
        link_.send_cable_byte(kCableReadBytes);
        link_.send_cable_byte(static_cast<std::uint8_t>(a >> 8));
        link_.send_cable_byte(static_cast<std::uint8_t>(a));
        link_.send_cable_last_byte(2, kReadWordsTimeoutMs);
        const std::uint16_t w = link_.receive_cable_word();
        text(byte_to_hex(static_cast<std::uint8_t>(w >> 8)) + " " + byte_to_hex(static_cast<std::uint8_t>(w)) + " ");
    }
    end_line();
    // A word the cable did not send shows as whatever the link held: say so rather than
    // leave the reader trusting it.
    if (!link_.cable_transfer_ok()) line("Failure.");
}

void Hcs08CommandSet::cmd_go_bdc_off(CommandContext&) {
    text("Executing Resume ... ");
    core_.resume();
    delay_milliseconds(state(), 10);
    line("Done.");
    const auto cleared = static_cast<std::uint8_t>(read_bdcscr() & 0x7F);
    text("Setting BDCSCR = $" + byte_to_hex(cleared) + " (Clearing bit 7) ... ");
    write_bdcscr(cleared);
    delay_milliseconds(state(), 10);
    line("Done.");
    text("Waiting for keypress to reset part...");
    // Waits for the user only; the program's end also ends it (poll_keyboard), and without
    // a keyboard left (standard input at its end) the part is reset at once.
    while (!key_pressed_or_none_left()) loop_.idle_wait(10);
    read_key();
    end_line();
    target_stopped = false;
    if (!core_.connect()) message(DebuggerMessage::no_background);
    memory_.invalidate_cache();
    refresh_all();
}

void Hcs08CommandSet::cmd_profile(CommandContext&) {
    // Whatever way the sampling ends (a stop, a key, a lost link), the timer, the reset
    // check, the debug module and the running flag are put back.
    struct Restore {
        Hcs08CommandSet& self;
        bool timer_held = false;
        bool sampling = false;
        ~Restore() {
            if (timer_held) self.loop_.status_timer_release();
            if (sampling) {
                self.link_.set_reset_check_enabled(true);
                try {
                    self.core_.write_memory(dbg::kControl, AccessSize::byte, 0);
                } catch (...) {
                    // The link is gone; the next connect resets the target anyway.
                }
            }
            self.state().target_running = false;
        }
    } restore{*this};

    set_running(true, false);
    text("Clearing profile info ... ");
    std::fill(profile_counts_.begin(), profile_counts_.end(), 0u);
    refresh_all();
    line("Done.");
    loop_.status_timer_hold();
    restore.timer_held = true;
    target_stopped = false;
    core_.resume();
    core_.write_memory(dbg::kControl, AccessSize::byte, dbg::kDbgEn);
    restore.sampling = true;
    for (int i = 0; i < 8; ++i) (void)core_.read_memory(dbg::kFifo, AccessSize::word);
    text("Profiling... (data_points =       )");
    link_.set_reset_check_enabled(false);
    std::uint32_t samples = 0;
    bool key = false;
    for (;;) {
        const auto sample = static_cast<std::uint16_t>(core_.read_memory(dbg::kFifo, AccessSize::word).value_or(0));
        ++samples;
        if (samples % kProfileShowEvery == 0) {
            ui_->show_cpu_pc(sample);
            text(std::string(8, '\b') + pad_left(std::to_string(samples), 7) + ")");
        }
        ++profile_counts_[sample];
        if (core_halted()) break;
        if (key_pressed()) {
            key = true;
            break;
        }
    }
    link_.set_reset_check_enabled(true);
    restore.sampling = false;
    if (key) {
        read_key();
        if (!core_.halt()) {
            end_line();
            message(DebuggerMessage::no_background);
        }
    }
    loop_.status_timer_release();
    restore.timer_held = false;
    core_.write_memory(dbg::kControl, AccessSize::byte, 0);
    read_registers();
    memory_.invalidate_cache();
    follow_pc = true;
    state().target_running = false;
    target_stopped = true;
    refresh_all();
    line("Done.");
}

void Hcs08CommandSet::cmd_load_dialog(CommandContext& context) {
    Hcs08LoadDialog* dialog = ui_->load_dialog();
    if (!dialog) {
        groups_.options.cmd_not_available(context);
        return;
    }
    dialog->cmd_load_dialog();
}

void Hcs08CommandSet::reconnect() {
    target_stopped = false;
    memory_.invalidate_cache();
    if (!core_.connect()) message(DebuggerMessage::no_background);
    refresh_all();
}

// ---- DASM ----

void Hcs08CommandSet::disassemble_at(std::uint32_t& address, std::string& line) {
    disassembler_.disassemble_at(address, line);
}

}  // namespace varnok::hcs08
