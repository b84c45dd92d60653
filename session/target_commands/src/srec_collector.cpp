#include "session/target_commands/srec_collector.h"

#include <fstream>

#include "platform/paths.h"
#include "base/kstring.h"

namespace varnok {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::uint8_t> hex_pair(std::string_view s, std::size_t at) {
    if (at + 2 > s.size()) return std::nullopt;
    const int h = hex_digit(s[at]);
    const int l = hex_digit(s[at + 1]);
    if (h < 0 || l < 0) return std::nullopt;
    return static_cast<std::uint8_t>(h << 4 | l);
}

}  // namespace

SrecLineKind parse_srec_line(std::string_view line, SrecRecord& record, std::string& why) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line.size() <= 3 || line[0] != 'S' || line[1] < '1' || line[1] > '3') return SrecLineKind::other;
    const std::size_t address_bytes = static_cast<std::size_t>(line[1] - '1') + 2;
    const auto count = hex_pair(line, 2);
    if (!count) {
        why = "byte count is not hex";
        return SrecLineKind::error;
    }
    if (*count < address_bytes + 1) {
        why = "byte count too small";
        return SrecLineKind::error;
    }
    if (line.size() != 4 + 2 * static_cast<std::size_t>(*count)) {
        why = "line length does not match the byte count";
        return SrecLineKind::error;
    }
    unsigned sum = *count;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        const auto b = hex_pair(line, 4 + 2 * i);
        if (!b) {
            why = "not a hex digit";
            return SrecLineKind::error;
        }
        bytes.push_back(*b);
        if (i + 1 < *count) sum += *b;
    }
    if (static_cast<std::uint8_t>(~sum) != bytes.back()) {
        why = "checksum error";
        return SrecLineKind::error;
    }
    record.address = 0;
    for (std::size_t i = 0; i < address_bytes; ++i) record.address = record.address << 8 | bytes[i];
    record.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(address_bytes), bytes.end() - 1);
    return SrecLineKind::data;
}

std::optional<SrecFile> read_srec_file(const std::string& path) {
    const auto found = resolve_path(path);
    if (!found) return std::nullopt;
    std::ifstream in(*found, std::ios::binary);
    if (!in) return std::nullopt;
    SrecFile file;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        // A lone CR also ends a line.
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t cr = text.find('\r', start);
            const std::string_view piece =
                std::string_view(text).substr(start, cr == std::string::npos ? std::string::npos : cr - start);
            SrecRecord r;
            std::string why;
            switch (parse_srec_line(piece, r, why)) {
            case SrecLineKind::data: file.records.push_back(std::move(r)); break;
            case SrecLineKind::other: break;
            case SrecLineKind::error:
                file.error = why;
                file.error_line = number;
                return file;
            }
            if (cr == std::string::npos) break;
            start = cr + 1;
        }
    }
    return file;
}

void SrecCollector::reset(bool verify_mode) {
    verify_ = verify_mode;
    error_ = false;
    run_.clear();
    written_ = 0;
}

void SrecCollector::put_byte(std::uint8_t byte) {
    const bool continues = !run_.empty() && run_start_ + run_.size() == current_;
    if (!run_.empty() && (!continues || run_.size() >= kMaxRun)) flush();
    if (error_) return;
    if (run_.empty()) run_start_ = current_;
    run_.push_back(byte);
    ++current_;
}

void SrecCollector::flush() {
    if (run_.empty()) return;
    const std::uint32_t start = run_start_;
    if (!verify_) {
        target_.write_block(start, run_);
        written_ += run_.size();
        run_.clear();
        return;
    }
    std::vector<std::uint8_t> target(run_.size());
    const bool readable = target_.read_block(start, target);
    for (std::size_t i = 0; i < run_.size(); ++i) {
        const std::uint32_t address = start + static_cast<std::uint32_t>(i);
        std::uint16_t got = readable ? target[i] : target_.read_byte(address);
        if (got == run_[i]) continue;
        // A byte inside a whole aligned long is reported as such; a byte of a partial
        // group at the end of a run with a leading blank.
        const std::uint32_t group_start = run_start_ & ~std::uint32_t{1};
        const std::uint32_t offset = run_start_ + static_cast<std::uint32_t>(i) - group_start;
        const std::uint32_t whole = (run_start_ + static_cast<std::uint32_t>(run_.size()) - group_start) / 4 * 4;
        status_.write_status_line(std::string(offset < whole ? "" : " ") + "Verify error at address " +
                                  long_to_hex(address).substr(8 - static_cast<std::size_t>(status_.state().address_digits())) + ".");
        status_.write_status_line(" Data was read as " + byte_hex_or_unknown(got) + " and should be " +
                                  byte_to_hex(run_[i]) + ".");
        error_ = true;
        break;
    }
    run_.clear();
}

}  // namespace varnok
