#include "session/target_commands/srec_collector.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/paths.h"
#include "base/kstring.h"

namespace varnok {

namespace {

// "S" and a record type, then hex digits only: a record that carries no data (header,
// count, start address).
bool is_record_without_data(std::string_view text) {
    const std::string trimmed = trim_blanks(text);
    const std::string_view line = trimmed;
    if (line.size() < 4 || (line[0] != 'S' && line[0] != 's') || line[1] < '0' || line[1] > '9') return false;
    for (char c : line.substr(2))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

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
            SrecordLine record = read_srecord_line(piece);
            if (record.kind == SrecordLine::Kind::data && !trim_blanks(piece.substr(record.end)).empty()) {
                record.kind = SrecordLine::Kind::bad;
                record.fault = SrecordFault::length_mismatch;
            }
            if (record.kind == SrecordLine::Kind::bad) {
                file.error = std::string(srecord_fault_text(record.fault));
                file.fault = record.fault;
                file.error_line = number;
                return file;
            }
            if (record.kind == SrecordLine::Kind::data) {
                file.any_record = true;
                file.records.push_back(std::move(record));
            } else if (is_record_without_data(piece)) {
                file.any_record = true;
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
    first_failure_.clear();
    failed_runs_ = 0;
}

void SrecCollector::put_byte(std::uint8_t byte) {
    const bool continues = !run_.empty() && run_start_ + run_.size() == current_;
    if (!run_.empty() && (!continues || run_.size() >= target_.download_run_limit())) flush();
    if (error_) return;
    if (run_.empty()) run_start_ = current_;
    run_.push_back(byte);
    ++current_;
}

void SrecCollector::put_bytes(std::span<const std::uint8_t> bytes) {
    const std::size_t limit = target_.download_run_limit();
    while (!bytes.empty()) {
        // The first byte starts a run or goes on with one, as a byte alone would.
        put_byte(bytes.front());
        bytes = bytes.subspan(1);
        if (error_) return;
        // Then the run fills up to its limit in one go.
        const std::size_t n = std::min(bytes.size(), limit > run_.size() ? limit - run_.size() : 0);
        run_.insert(run_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        current_ += static_cast<std::uint32_t>(n);
        bytes = bytes.subspan(n);
    }
}

void SrecCollector::flush() {
    if (run_.empty()) return;
    const std::uint32_t start = run_start_;
    if (!verify_) {
        check_written_run();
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

std::string SrecCollector::address_text(std::uint32_t address) const {
    return "$" + long_to_hex(address).substr(8 - static_cast<std::size_t>(status_.state().address_digits()));
}

void SrecCollector::check_written_run() {
    const std::uint32_t start = run_start_;
    // Named only when a run fails: most runs reach the target.
    const auto range = [&] {
        return address_text(start) + "-" + address_text(start + static_cast<std::uint32_t>(run_.size()) - 1);
    };
    std::string failure;
    if (!target_.write_block(start, run_)) {
        failure = "the target refused the data at " + range() + " (bus error: no memory there takes data)";
    } else {
        read_back_.resize(run_.size());
        const bool readable = target_.read_block(start, read_back_);
        for (std::size_t i = 0; i < run_.size() && failure.empty(); ++i) {
            const std::uint32_t address = start + static_cast<std::uint32_t>(i);
            const std::uint16_t got = readable ? read_back_[i] : target_.read_byte(address);
            // An ELF segment carries zeros between its sections; over erased flash that already
            // holds the program they are fill, not program bytes, and what reads back erased
            // there is what a flash programmer leaves too.
            if (got == run_[i] || (run_[i] == 0x00 && got == 0xFF)) continue;
            failure = "the data written at " + range() + " did not reach the target (" + address_text(address) +
                      " reads " + byte_hex_or_unknown(got) + ", written " + byte_to_hex(run_[i]) +
                      "): no RAM there, and flash is not programmed by a plain write";
        }
    }
    if (failure.empty()) {
        written_ += run_.size();
        return;
    }
    // The rest of the file still goes to the target: a program in RAM runs although its
    // vectors did not reach flash, whatever the order of the records.
    if (first_failure_.empty()) first_failure_ = failure;
    ++failed_runs_;
}

std::string SrecCollector::write_failure() const {
    if (failed_runs_ == 0) return {};
    std::string text = "Load failed - " + first_failure_ + ".";
    if (failed_runs_ > 1)
        text += " " + std::to_string(failed_runs_ - 1) + " more block" + (failed_runs_ > 2 ? "s" : "") +
                " did not reach it either.";
    return text + " The rest was written.";
}

}  // namespace varnok
