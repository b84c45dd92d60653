/*
 * Prints a range of target memory as S-records and changes target memory one byte, word or long at
 * a time. UPLOAD_SREC reads byte by byte, collects up to 16 bytes and hands them to write_record.
 * The modify path takes its values from the command line, from a form, or from the lines of a
 * playing macro. The command line and the macro both go through write_tokens, which moves the
 * caller's address as it consumes tokens. The macro loop then corrects that address for the
 * terminators, so the two must agree on how far each token moves it.
 */
#include "session/target_commands/modify_commands.h"

#include "base/kstring.h"
#include "session/command/command_loop.h"
#include "session/command/command_numbers.h"
#include "session/target_commands/memory_commands.h"

namespace varnok {

namespace {

const GuiRoutineRow<ModifyGuiCommands> gui_routines[] = {
    {gui_cmd::kUploadSrec, &ModifyGuiCommands::cmd_upload_srec},
    {gui_cmd::kModifyBytes, &ModifyGuiCommands::cmd_modify_bytes},
    {gui_cmd::kModifyWords, &ModifyGuiCommands::cmd_modify_words},
    {gui_cmd::kModifyLongs, &ModifyGuiCommands::cmd_modify_longs},
};

std::string address_text(SessionState& state, std::uint32_t address) {
    // Keeps the last address_digits() characters: with six digits, 00012345 is shown as 012345.
    // The digit count must not exceed the length of the hex text, or the subtraction wraps and
    // substr throws.
    const std::string hex = long_to_hex(address);
    return hex.substr(hex.size() - static_cast<std::size_t>(state.address_digits()));
}

}  // namespace

// The span only refers to the table above and copies nothing; the table has static storage, so the
// view stays valid.
const std::span<const GuiRoutineRow<ModifyGuiCommands>> ModifyGuiCommands::routines{gui_routines};

// ---- UPLOAD_SREC ----

void ModifyGuiCommands::write_record(CommandContext& context, std::uint32_t address,
                                     const std::vector<std::uint8_t>& bytes) {
    StatusOutput& status = context.loop.status();
    // The buffer must hold at least one byte, since with n = 0 the last address would fall before
    // the record's start. The caller passes 1 to 16 bytes.
    const auto n = static_cast<std::uint32_t>(bytes.size());
    const std::uint32_t last = address + n - 1;
    // The type by the record's last address: S1, S2 or S3 with 2, 3 or 4 address bytes.
    const int address_bytes = last <= 0xFFFF ? 2 : last > 0xFFFFFF ? 4 : 3;
    const char type = address_bytes == 2 ? '1' : address_bytes == 3 ? '2' : '3';
    // The count covers the address bytes, the data and the checksum byte: 16 data bytes in an S1
    // record give 16 + 2 + 1 = 19, printed as 13.
    const auto count = static_cast<std::uint8_t>(n + static_cast<std::uint32_t>(address_bytes) + 1);
    std::uint8_t sum = count;
    status.write_status_text(std::string("S") + type + byte_to_hex(count));
    std::string a;
    // Address bytes go out most significant first: 0x1234 in an S1 record gives 12, then 34. Each
    // one is also added to the checksum.
    for (int i = address_bytes - 1; i >= 0; --i) {
        const auto b = static_cast<std::uint8_t>(address >> (8 * i));
        sum = static_cast<std::uint8_t>(sum + b);
        a += byte_to_hex(b);
    }
    status.write_status_text(a);
    for (std::uint8_t b : bytes) {
        sum = static_cast<std::uint8_t>(sum + b);
        status.write_status_text(byte_to_hex(b));
    }
    // The checksum is the complement of the low byte of count, address and data added together.
    // This is also the call that ends the output line; the pieces before it were appended to the
    // open one.
    status.write_status_line(byte_to_hex(static_cast<std::uint8_t>(~sum)));
}

void ModifyGuiCommands::cmd_upload_srec(CommandContext& context) {
    StatusOutput& status = context.loop.status();
    SessionState& state = context.loop.state();
    std::uint32_t start = 0, end = 0;
    if (!address_range(context, start, end)) return;
    status.write_status_line("Uploading S records, Press any key to abort.");
    TargetMemoryAccess& memory = session_.memory();
    std::vector<std::uint8_t> buffer;
    std::uint32_t record_start = start;
    // The counter is 64 bits wide so that a range ending at 0xFFFFFFFF finishes; a 32-bit counter
    // would wrap to 0 and stay within the range.
    for (std::uint64_t a = start; a <= end; ++a) {
        const std::uint16_t v = memory.read_memory_byte(static_cast<std::uint32_t>(a));
        // The read returns 16 bits so that a value above 0xFF can mark a byte that has no known
        // content. The upload ends there, without the partly filled record and without the closing
        // S9.
        if (v > 0xFF) {
            status.report_error(ErrorMessage::uninitialized_memory);
            return;
        }
        // Records are counted from the start address and not aligned to multiples of 16: a start
        // of 0x105 gives a first record for 0x105 to 0x114.
        if (buffer.empty()) record_start = static_cast<std::uint32_t>(a);
        buffer.push_back(static_cast<std::uint8_t>(v));
        if (buffer.size() == 16) {
            write_record(context, record_start, buffer);
            buffer.clear();
        }
        state.process_messages();
        if (state.key_waiting) {
            // The key is taken out so that it does not serve as later input. The bytes already
            // read are still printed, but no S9 record follows.
            read_key_char(state);
            if (!buffer.empty()) write_record(context, record_start, buffer);
            status.report_error(ErrorMessage::operator_interrupt);
            return;
        }
    }
    if (!buffer.empty()) write_record(context, record_start, buffer);
    status.write_status_line("S9030000FC");
    status.write_status_line("done.");
}

// ---- MM ----

std::string ModifyGuiCommands::contents(CommandContext& context, std::uint32_t address, int size) {
    // Each byte address is masked on its own, so an element at the top of the address space
    // continues at the bottom: with a mask of 0xFFFF, two bytes at 0xFFFF come from 0xFFFF and
    // 0x0000.
    const std::uint32_t mask = context.loop.state().parameter_mask();
    std::string text;
    for (int i = 0; i < size; ++i)
        text += byte_hex_or_unknown(session_.memory().read_memory_byte((address + static_cast<std::uint32_t>(i)) & mask));
    return text;
}

// Writes one element per token, starting at token number first. The address is a reference and has
// moved past every token consumed when this returns; the result tells whether a terminator stood
// as a token of its own.
ModifyGuiCommands::TokenRun ModifyGuiCommands::write_tokens(CommandContext& context, const ParsedCommand& command,
                                                            int first, std::uint32_t& address, int size) {
    StatusOutput& status = context.loop.status();
    const std::uint32_t mask = context.loop.state().parameter_mask();
    TokenRun run;
    // The tokens up to and including the first that holds a terminator.
    std::vector<std::string> tokens;
    int last = command.token_count;
    for (int n = first; n <= command.token_count; ++n) {
        std::string t(command.token(n));
        const std::size_t at = t.find_first_of(".^");
        if (at != std::string::npos) {
            // A terminator attached to a value is blanked out, so "12." is written as 12. A
            // terminator standing alone is kept as it is and recognized in the loop below.
            if (t.size() > 1) t[at] = ' ';
            last = n;
            tokens.push_back(trim_blanks(t).empty() ? std::string(1, command.token(n)[at]) : trim_blanks(t));
            break;
        }
        tokens.push_back(t);
    }
    if (last < command.token_count) {
        status.end_status_text();
        status.write_status_line("Parameters ignored after terminator");
    }
    const bool several = tokens.size() > 1;
    for (const std::string& t : tokens) {
        if (several && (t == "." || t == "^")) run.lone_terminator = true;
        const auto value = context.parameters.evaluate_word(t, context.parameters.default_radix);
        const std::uint32_t at = address & mask;
        // The address moves before the value is checked, so a refused token uses up its location
        // too. The address corrections in modify depend on this.
        address += static_cast<std::uint32_t>(size);
        if (!value) {
            if (t != ".") status.report_error(ErrorMessage::improper_parameter);
            break;
        }
        const auto v = static_cast<std::uint32_t>(*value);
        // A value too wide for the element is reported and skipped, and the next token goes to the
        // next location. A token that cannot be evaluated, by contrast, ends the whole run of
        // tokens.
        if ((size == 1 && v > 0xFF) || (size == 2 && v > 0xFFFF)) {
            status.report_error(ErrorMessage::improper_parameter);
            continue;
        }
        if (size == 1) session_.memory().write_memory_byte(at, static_cast<std::uint8_t>(v));
        else if (size == 2) session_.memory().write_memory_word(at, static_cast<std::uint16_t>(v));
        else session_.memory().write_memory_long(at, v);
    }
    return run;
}

void ModifyGuiCommands::modify(CommandContext& context, int size) {
    StatusOutput& status = context.loop.status();
    SessionState& state = context.loop.state();
    CommandLoop& loop = context.loop;
    if (state.target_running) {
        status.report_error(ErrorMessage::memory_while_running);
        return;
    }
    const ParameterResult& p = context.parameters.result;
    if (p.not_evaluated) {
        status.report_error(ErrorMessage::improper_parameter);
        return;
    }
    std::uint32_t address = mask_value(state, static_cast<std::uint32_t>(p.value));
    const bool macro = state.gui_status.macro_playing();
    // Token 1 is the command word and token 2 the address, so values given on the line start at
    // token 3.
    if (context.command.token_count > 2) {
        write_tokens(context, context.command, 3, address, size);
    } else if (!macro) {
        if (show_modify_form_) show_modify_form_(size, address);
        else status.write_status_line("Window not available in this version.");
        session_.fanout().refresh_all_windows();
        return;
    } else {
        // The lines after MM in the macro file are the responses, one per location.
        const auto element = static_cast<std::uint32_t>(size);
        while (state.gui_status.macro_playing() && loop.macro_level_count() > 0 && !state.terminating()) {
            const std::string response = loop.read_macro_line();
            ParsedCommand tokens;
            // Every word of the response is data: it is read as parameters of a dummy word.
            set_command_line(tokens, "MM " + response, loop.tables());
            status.write_status_text(">" + address_text(state, address & state.parameter_mask()) + "=" +
                                     contents(context, address, size) + ">");
            status.write_status_line("\x01" + response);
            const TokenRun run = write_tokens(context, tokens, 2, address, size);
            // An empty response leaves write_tokens nothing to consume, so the step to the next
            // location is made here and the current one keeps its contents.
            if (tokens.token_count < 2) address += element;
            // With bytes at 0x100, "5^" moves the address to 0x101 and the correction of 2 gives
            // 0xFF. "5 ^" moves it to 0x102 because the terminator counted as a token, so 3 is
            // taken off for the same 0xFF. A lone "=" comes back to the same location.
            const std::uint32_t back = run.lone_terminator ? element : 0;
            if (response.find('=') != std::string::npos) address -= element + back;
            else if (response.find('^') != std::string::npos) address -= 2 * element + back;
            else if (response.find('.') != std::string::npos) break;
            state.process_messages();
        }
    }
    RefreshFanout& fanout = session_.fanout();
    if (!state.target_running) fanout.refresh_memory_windows_cached();
    fanout.refresh_variables();
    fanout.refresh_code_windows();
}

}  // namespace varnok
