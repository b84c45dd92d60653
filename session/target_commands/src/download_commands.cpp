// Object download (HLOAD, LOAD, LOADV), S-record verify and binary images (LOAD_BIN, LOADV_BIN).
#include "session/target_commands/download_commands.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "base/kstring.h"
#include "session/target_commands/breakpoint_tables.h"
#include "session/target_commands/debug_info.h"

namespace varnok {

// One collector serves every transfer in this class, so each run begins with collector_.reset,
// whose argument selects verifying (true) or writing (false).
DownloadCommands::DownloadCommands(TargetSession& session)
    : TargetCommandGroup(session),
      collector_(session.blocks(), session.loop().status()) {}


namespace {

// The typed text after the first blank, cut at ";" and trimmed (file names keep their case).
std::string file_name_after_keyword(const ParsedCommand& command) {
    // "LOADV my prog.s19 ; note" gives "my prog.s19": blanks inside the name stay. Without a ";"
    // the find returns npos and the whole rest is kept.
    std::string_view raw = command.raw_line;
    const auto blank = raw.find(' ');
    if (blank == std::string_view::npos) return {};
    raw.remove_prefix(blank + 1);
    raw = raw.substr(0, raw.find(';'));
    return trim_blanks(raw);
}

std::string seconds_text(std::uint64_t microseconds) {
    return real_to_text(static_cast<double>(microseconds) / 1e6, 4, 2);
}

// The first address of a record that lies beyond the target's address space, if any.
std::optional<std::uint64_t> beyond(std::uint32_t mask, std::uint32_t address, std::size_t size) {
    // An empty record occupies no address, so it cannot lie outside; this also keeps the size - 1
    // below from going under zero.
    if (size == 0) return std::nullopt;
    // Computed in 64 bits, so a record that runs past 0xFFFFFFFF does not wrap round to a low
    // address and pass the test.
    const std::uint64_t last = std::uint64_t{address} + size - 1;
    if (last <= mask) return std::nullopt;
    // With mask 0xFFFF, 32 bytes at 0xFFF0 end at 0x1000F and the result is 0x10000. A record that
    // starts at 0x12000 gives its own start.
    return std::max<std::uint64_t>(address, std::uint64_t{mask} + 1);
}

std::string hex_text(std::uint64_t value, int digits) {
    std::string s;
    // The digits argument is a minimum width, not a limit: 0x1F with 4 gives 001F, while 0x12000
    // with 4 gives 12000. The test at the end of the loop makes 0 yield at least one digit.
    do {
        s.insert(s.begin(), "0123456789ABCDEF"[value & 0xF]);
        value >>= 4;
    } while (value != 0 || static_cast<int>(s.size()) < digits);
    return s;
}

}  // namespace

std::string DownloadCommands::outside_text(std::string_view what, std::uint64_t address) const {
    // Written masked, such an address would land on registers or other code and reset or
    // derail the target: nothing of the file goes to it.
    const std::uint32_t mask = session_.address_mask();
    // The width follows the mask: 0xFFFF still has bits left after shifts by 4, 8 and 12 but none
    // after 16, so digits ends at 4. The address itself may print wider.
    int digits = 1;
    while (digits < 8 && (std::uint64_t{mask} >> (4 * digits)) != 0) ++digits;
    return std::string(what) + " aborted - the file has data at $" + hex_text(address, digits) +
           ", beyond the target's address space ($" + hex_text(0, digits) + "-$" + hex_text(mask, digits) +
           "). Nothing was written.";
}

// Visits all the records instead of stopping at the first one outside, because the lowest such
// address is wanted: hits at 0x12000 and then 0x10000 give 0x10000. No value means that everything
// fits. It uses up the store's record position, so a later pass must start over with
// first_object_record.
std::optional<std::uint64_t> DownloadCommands::first_object_address_outside() {
    const std::uint32_t mask = session_.address_mask();
    session_.debug_info().first_object_record();
    std::uint32_t address = 0;
    std::span<const std::uint8_t> data;
    std::optional<std::uint64_t> first;
    while (session_.debug_info().next_object_record(address, data)) {
        const auto out = beyond(mask, address, data.size());
        if (out && (!first || *out < *first)) first = out;
    }
    return first;
}

// False means that the collector reported a write failure. A key press ends the transfer early but
// still returns true if what was sent had no failure, so the caller prints the time in that case
// too.
bool DownloadCommands::download_object_data() {
    collector_.reset(false);
    session_.debug_info().first_object_record();
    text("Downloading object data ...          ");
    // Nine backspaces match "$" and eight hex digits, so each progress address overwrites the one
    // before it.
    const std::string backspaces(9, '\b');
    std::uint32_t address = 0;
    std::span<const std::uint8_t> data;
    std::uint64_t records = 0;
    bool aborted = false;
    while (session_.debug_info().next_object_record(address, data)) {
        collector_.set_address(address);
        if (++records % 10 == 0) text(backspaces + "$" + long_to_hex(address));
        collector_.put_bytes(data);
        if (key_pressed_now_and_then()) {
            aborted = true;
            break;
        }
    }
    // Flushed after an abort as well, and before write_failure is asked, so that a failure in the
    // last bytes held back is reported too.
    collector_.flush();
    text(backspaces);
    if (aborted) read_key();
    const std::string failure = collector_.write_failure();
    if (!failure.empty()) {
        // The loader has said "File loaded properly.": the program is not whole on the target
        // all the same.
        line(aborted ? "Aborted." : "Failed.");
        error_line(failure);
        return false;
    }
    line(aborted ? "Aborted." : "Done.");
    return true;
}

// Cancelling the file choice returns before anything is cleared. After that the old debug
// information is gone whether or not the new file loads, and the steps from follow_pc onward run
// in both cases, so the windows match the new state.
void DownloadCommands::cmd_hload(CommandContext& context) {
    std::string name = file_name_after_keyword(context.command);
    if (!choose_object_file(session_.loop(), name, session_.debug_info().load_file_filter())) return;
    session_.debug_info().clear_all();
    // The debug information counts as loaded only once the load succeeded. Data the target
    // cannot hold refuses the file before the loader calls it loaded.
    bool outside_refused = false;
    bool loaded = session_.debug_info().load_checked(name, [&] {
        const auto outside = first_object_address_outside();
        if (!outside) return true;
        error_line(outside_text("Download", *outside));
        // Tells the two kinds of refusal apart: this one has already gone through error_line, so
        // note_error below is left to failures of the loader itself.
        outside_refused = true;
        return false;
    });
    if (!loaded) {
        // The loader, or the check, has said why.
        if (!outside_refused) status().note_error();
        session_.debug_info().clear_all();
    }
    if (loaded) {
        last_loaded_ = name;
        const std::uint64_t start = state().timer().read_microseconds();
        // Bytes kept from a lost link are stale once the program is downloaded again (also
        // when only part of it went).
        if (download_object_data())
            line("Download time was " + seconds_text(state().timer().read_microseconds() - start) + "s");
        tables().forget_pending_restores();
    }
    flags().follow_pc = true;
    // The cache is dropped before the windows are told and redrawn; in the other order they could
    // be drawn from bytes read before the download.
    session_.memory().invalidate_cache();
    session_.windows().code_memory_changed();
    refresh_all();
    if (tables().any_breakpoints()) status().report_error(ErrorMessage::breakpoints_before_load);
    after_run_code_refresh();
}

void DownloadCommands::cmd_loadv(CommandContext& context) {
    const std::string name = file_name_after_keyword(context.command);
    load_s19(name, name.empty() || name.find('*') != std::string::npos, false);
    flags().follow_pc = true;
    session_.memory().invalidate_cache();
    session_.windows().code_memory_changed();
    refresh_all();
    after_run_code_refresh();
}

void DownloadCommands::cmd_verify(CommandContext& context) {
    std::string name = trim_blanks(context.command.token(2));
    const bool ask = name.empty() || name.find('*') != std::string::npos;
    // A pattern is replaced by an empty name here, whereas cmd_loadv hands its pattern on to the
    // chooser.
    load_s19(ask ? std::string() : name, ask, true);
}

void DownloadCommands::load_s19(std::string name, bool ask, bool verify) {
    // Cleared first, so each early return below counts as not verified. Only a verify that runs to
    // its end sets it, and run_command_line_file reads it to decide whether to load the map. A
    // plain load leaves it false.
    last_verify_ok_ = false;
    if (ask) {
        std::string directory = state().working_directory;
        FileChooser& chooser = session_.loop().file_chooser();
        if (!chooser.resolve_default_file(name, "Specify S19 File to Load", "Motorola S19 Object (*.s19) | *.s19", 0,
                                          directory, false)) {
            error_line(chooser.file_choice_result == 2 ? "Load aborted - File not found."
                                                       : "Load aborted - No file specified.");
            return;
        }
    } else if (!locate_file(state(), name)) {
        // The name is tried as typed first and then with the S19 extension, so PROG can find
        // PROG.S19.
        std::string forced = force_extension(name, "S19");
        if (!locate_file(state(), forced)) {
            error_line("Load aborted - File not found.");
            return;
        }
        name = forced;
    }
    collector_.reset(verify);
    const std::uint64_t start = state().timer().read_microseconds();
    text(verify ? "Verifying ... " : "Loading ... ");
    // The whole file is read and checked first: nothing is written or "verified" from a
    // file that does not read cleanly.
    const auto file = read_srec_file(name);
    if (!file) {
        error_line(" Unable to open file: " + name);
        return;
    }
    if (!file->error.empty()) {
        // A load stops at a line it cannot read as hex; a bad checksum is its own error and
        // VERIFY names only the line.
        if (!verify && file->fault != SrecordFault::checksum) message(DebuggerMessage::hex_read_error);
        end_line();
        error_line("Error in " + name + " line " + std::to_string(file->error_line) + ": " + file->error + ".");
        return;
    }
    if (!file->any_record) {
        // Nothing in it reads as an S-record: not an S-record file at all.
        end_line();
        error_line("Error in " + name + ": no S-record found; not an S-record file.");
        return;
    }
    {
        // Every record is tested before the first byte is passed on, so one address outside stops
        // the whole file. The address reported is the first in file order, not the lowest as in
        // first_object_address_outside.
        const std::uint32_t mask = session_.address_mask();
        std::optional<std::uint64_t> first;
        for (const auto& record : file->records) {
            first = beyond(mask, record.address, record.data.size());
            if (first) break;
        }
        if (first) {
            end_line();
            error_line(outside_text(verify ? "Verify" : "Load", *first));
            return;
        }
    }
    while (poll_keyboard(state())) read_key_code(state());
    // Waiting keys were drained just above, so a key typed before the transfer is not taken for an
    // abort here.
    for (const auto& record : file->records) {
        collector_.set_address(record.address);
        collector_.put_bytes(record.data);
        // Leaves the loop instead of returning, so an error found here and one found by the final
        // flush are handled by the same test below.
        if (collector_.error()) break;
        if (key_pressed_now_and_then()) {
            read_key();
            end_line();
            message(DebuggerMessage::aborted_by_user);
            return;
        }
    }
    collector_.flush();
    if (collector_.error()) {
        // No text is printed here, only the error noted. A write failure is a separate result,
        // whose text is printed in the next step.
        status().note_error();
        return;
    }
    if (const std::string failure = collector_.write_failure(); !failure.empty()) {
        end_line();
        error_line(failure);
        return;
    }
    const std::string seconds = seconds_text(state().timer().read_microseconds() - start);
    if (verify) {
        line(" verified.");
        line("Verify time was " + seconds + "s.");
        last_verify_ok_ = true;
    } else {
        // Only a finished load drops the pending restores and becomes the last loaded file; a
        // verify changes neither.
        tables().forget_pending_restores();
        line(" loaded.");
        line("Load time was " + seconds + "s.");
        last_loaded_ = name;
    }
}

void DownloadCommands::load_binary(CommandContext& context, bool verify_after) {
    const std::string keyword = upper_case(trim_blanks(context.command.token(1)));
    std::string name = trim_blanks(context.command.token(2));
    // The count includes the keyword, so 3 means keyword, file and address. Any other count leaves
    // the address empty and leads to the usage line.
    const auto address = context.command.token_count == 3 ? parameter(context, 3) : std::nullopt;
    if (name.empty() || !address) {
        error_line("Proper use : " + keyword + " (file) (address)");
        return;
    }
    if (!locate_file(state(), name)) {
        error_line("Load aborted - File not found.");
        return;
    }
    // With an error_code, file_size reports a failure through ec instead of throwing. The test
    // below looks at ec before is_directory, which is given the same variable, can overwrite it.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(name, ec);
    if (ec || std::filesystem::is_directory(name, ec)) {
        error_line(" Unable to open file: " + name);
        return;
    }
    if (size == 0) {
        error_line("Load aborted - " + name + " is empty.");
        return;
    }
    // A file larger than the address space is beyond it from its first byte past the end.
    const std::uint64_t last = std::uint64_t{*address} + std::min<std::uintmax_t>(size, 0x100000000ull) - 1;
    // With mask 0xFFFF, 16 bytes at 0xFFF8 end at 0x10007, so the file is refused and 0x10000 is
    // reported.
    if (last > session_.address_mask()) {
        error_line(outside_text("Load", std::max<std::uint64_t>(*address, std::uint64_t{session_.address_mask()} + 1)));
        return;
    }
    while (poll_keyboard(state())) read_key_code(state());
    const std::uint64_t start = state().timer().read_microseconds();
    text("Loading ... ");
    const bool loaded = pass_binary(name, *address, false);
    if (loaded) {
        tables().forget_pending_restores();
        line(" loaded.");
        line("Load time was " + seconds_text(state().timer().read_microseconds() - start) + "s.");
        last_loaded_ = name;
    }
    if (loaded && verify_after) {
        text("Verifying ... ");
        // The second pass opens and reads the file again with the collector in verify mode. It
        // runs only after a complete load.
        if (pass_binary(name, *address, true)) line(" verified.");
    }
    flags().follow_pc = true;
    session_.memory().invalidate_cache();
    session_.windows().code_memory_changed();
    refresh_all();
    after_run_code_refresh();
}

// Passes the file through in pieces, so its size does not matter for memory. The address is set
// once and the bytes follow on from it. True means that the whole file went through and the last
// flush left no error.
bool DownloadCommands::pass_binary(const std::string& name, std::uint32_t address, bool verify) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        end_line();
        error_line(" Unable to open file: " + name);
        return false;
    }
    collector_.reset(verify);
    collector_.set_address(address);
    std::array<char, 4096> chunk{};
    while (in) {
        in.read(chunk.data(), chunk.size());
        // The last read usually meets the end of the file and fails, yet gcount still tells how
        // many bytes arrived. A file of 5000 bytes gives 4096 and then 904, and those 904 are
        // handled before the loop tests the stream again.
        for (std::streamsize i = 0; i < in.gcount(); ++i) collector_.put_byte(static_cast<std::uint8_t>(chunk[i]));
        if (collector_.error()) break;
        if (key_pressed_now_and_then()) {
            read_key();
            end_line();
            message(DebuggerMessage::aborted_by_user);
            return false;
        }
    }
    // Reaching the end also stops the loop with the stream in a failed state, so bad() is tested,
    // which stands for a real read error.
    if (in.bad()) {
        end_line();
        error_line(" Unable to read file: " + name);
        return false;
    }
    collector_.flush();
    if (collector_.error()) {
        status().note_error();
        return false;
    }
    return true;
}

}  // namespace varnok
