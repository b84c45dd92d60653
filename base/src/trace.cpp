/*
 * Collects trace text in memory and writes it to disk in one go when a trace is closed. Text and
 * line calls turn into entries with a stamped, indented prefix; closing joins the entries, adds
 * line ends in per-line mode, scrambles the result if asked and replaces the file's content. Until
 * then the file on disk is empty, and calls on a trace that is not open change nothing. Scrambling
 * carries state from byte to byte, so it has to be undone from the first byte on.
 */
#include "base/trace.h"

#include <fstream>
#include <system_error>

#include "base/kstring.h"

namespace varnok {
namespace {

constexpr std::uint8_t kScrambleStart = 0x5A;
constexpr std::uint8_t kScrambleStep = 0x13;
constexpr std::string_view kLineEnd = "\r\n";

// Binary mode keeps line ends and scrambled bytes exactly as given on platforms that translate
// text files.
bool write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // The stream buffers, so a full disk may show only here; flushing first lets the returned
    // state include it.
    out.flush();
    return static_cast<bool>(out);
}

TraceOptions stamp_options() {
    TraceOptions o;
    o.time_stamps = true;
    o.entry_per_line = true;
    o.scrambled = true;
    return o;
}

} // namespace

std::string scramble_trace_bytes(std::string_view plain) {
    std::string out(plain.size(), '\0');
    std::uint8_t previous = 0;
    std::uint8_t offset = kScrambleStart;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(plain[i]);
        // The byte is mixed with the plain byte before it, then shifted by an offset that wraps at
        // 256. "AA" (41 41) gives 41+5A = 9B, then 00+6D = 6D.
        out[i] = static_cast<char>(static_cast<std::uint8_t>((c ^ previous) + offset));
        previous = c;
        offset = static_cast<std::uint8_t>(offset + kScrambleStep);
    }
    return out;
}

std::string unscramble_trace_bytes(std::string_view scrambled) {
    std::string out(scrambled.size(), '\0');
    std::uint8_t previous = 0;
    std::uint8_t offset = kScrambleStart;
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        const auto s = static_cast<std::uint8_t>(scrambled[i]);
        // The steps run in reverse order: the offset comes off first, then the previous plain
        // byte. 9B 6D gives 41, then 00 ^ 41 = 41 again.
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(s - offset) ^ previous);
        out[i] = static_cast<char>(c);
        previous = c;
        offset = static_cast<std::uint8_t>(offset + kScrambleStep);
    }
    return out;
}

TraceFile::TraceFile(TraceOptions options, HiresTimer* timer) : options_(std::move(options)), timer_(timer) {}

// The result of the write is lost here; a caller that must know of a failure calls close() itself.
TraceFile::~TraceFile() { close(); }

bool TraceFile::open(const std::filesystem::path& path) {
    if (open_) close();
    // Created at once, so that a bad path shows now and not at the end of a long trace.
    if (!write_file(path, {})) return false;
    path_ = path;
    open_ = true;
    depth_ = 0;
    line_started_ = false;
    entries_.clear();
    have_stamp_ = false;
    if (options_.time_stamps && timer_) {
        last_stamp_ = timer_->read_microseconds_low();
        have_stamp_ = true;
    }
    return true;
}

// Each call moves the stamp on, so it is called once per prefixed entry. The 32-bit difference
// survives a counter wrap: from FFFFFFF0 to 00000010 is 20 hex.
std::string TraceFile::prefix() {
    std::uint32_t stamp = 0;
    if (options_.time_stamps && timer_) {
        const std::uint32_t now = timer_->read_microseconds_low();
        const auto d = static_cast<std::int32_t>(now - (have_stamp_ ? last_stamp_ : now));
        stamp = d < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(d)) : static_cast<std::uint32_t>(d);
        last_stamp_ = now;
        have_stamp_ = true;
    }
    return "[" + long_to_hex(stamp) + "]    " + std::string(5u * depth_, ' ');
}

void TraceFile::text(std::string_view text) {
    if (!open_) return;
    // When pieces are joined, only the first piece of a line gets a prefix.
    if (options_.entry_per_line || !line_started_) {
        entries_.push_back(prefix() + std::string(text));
        line_started_ = true;
    } else {
        entries_.emplace_back(text);
    }
}

void TraceFile::line(std::string_view text) {
    if (!open_) return;
    if (options_.entry_per_line) {
        this->text(text);  // the line end is added when written
    } else {
        this->text(std::string(text) + std::string(kLineEnd));
    }
    // Must follow the call above, which marks the line as started.
    line_started_ = false;
}

void TraceFile::enter_routine(std::string_view name) {
    if (!open_) return;
    if (line_started_) line({});
    line(name);
    // Raised after the name is written, so the name stands at the outer depth and what follows is
    // indented five blanks more.
    ++depth_;
}

void TraceFile::leave_routine() {
    if (!open_) return;
    if (line_started_) line({});
    if (depth_ > 0)
        --depth_;
    else
        line(options_.depth_error_prefix + " : error in keeping routine depth");
}

bool TraceFile::close() {
    if (!open_) return true;
    std::string content;
    for (const std::string& entry : entries_) {
        content += entry;
        if (options_.entry_per_line) content += kLineEnd;
    }
    // Scrambled as a whole, since the chain runs on across entries.
    if (options_.scrambled) content = scramble_trace_bytes(content);
    const bool ok = write_file(path_, content);
    entries_.clear();
    entries_.shrink_to_fit();
    open_ = false;
    line_started_ = false;
    depth_ = 0;
    return ok;
}

void TraceFile::finish() {
    if (!open_) return;
    line("Done.");
    close();
}

TraceFiles::TraceFiles(HiresTimer* timer) : textout(TraceOptions{}), debugout(TraceOptions{}), stamp(stamp_options(), timer) {}

void TraceFiles::program_exit() {
    textout.finish();
    debugout.finish();
    stamp.finish();
}

} // namespace varnok
