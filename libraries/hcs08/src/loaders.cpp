/*
 * Turns an S-record or raw binary file into a list of address-and-bytes records, and feeds such a
 * list to the byte collector. Both planners work on the file alone and return either the complete
 * list or a LoadRefusal, so a fault in the last line is known before the target is touched. The
 * writer takes the list in file order and does no range checks of its own.
 */
#include "loaders.h"

#include <fstream>
#include <optional>
#include <system_error>
#include <string>

#include "platform/paths.h"
#include "base/srecord.h"

namespace varnok::tavrin {

namespace {
constexpr std::int64_t kAddressSpace = 0x10000;

// The end is exclusive: three bytes at 0xFFFD end at 0x10000 and fit, at 0xFFFE they do not. A
// negative offset can make the address negative, so that is ruled out before callers narrow it to
// 16 bits.
bool fits(std::int64_t address, std::size_t count) {
    return address >= 0 && address + static_cast<std::int64_t>(count) <= kAddressSpace;
}

// The file the written name stands for ("\" or "/", any letter case), when it is a plain
// file: a folder or a device (which could run on without end) is not loaded.
std::optional<std::filesystem::path> regular_file(const std::string& name) {
    const auto path = resolve_path(name);
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
    return path;
}
}  // namespace

LoadPlan plan_srecord_load(const std::string& name, std::int64_t offset) {
    const auto path = regular_file(name);
    if (!path) return LoadRefusal::cannot_read;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return LoadRefusal::cannot_read;
    std::vector<LoadRecord> records;
    std::string line;
    while (std::getline(in, line)) {
        // A lone CR also ends a line.
        std::size_t start = 0;
        // With CRLF line ends, getline leaves the CR on: the first pass takes the record, the
        // second an empty piece at line.size().
        while (start <= line.size()) {
            std::size_t end = line.find('\r', start);
            if (end == std::string::npos) end = line.size();
            const SrecordLine r = read_srecord_line(std::string_view(line).substr(start, end - start));
            if (r.kind == SrecordLine::Kind::bad) return LoadRefusal::damaged;
            if (r.kind == SrecordLine::Kind::data) {
                const std::int64_t at = std::int64_t{r.address} + offset;
                if (!fits(at, r.data.size())) return LoadRefusal::out_of_range;
                if (!r.data.empty()) records.push_back({static_cast<std::uint16_t>(at), r.data});
            }
            start = end + 1;
        }
    }
    // A read error ends the loop just as end of file does; without this test a partly read file
    // would pass as whole.
    if (in.bad()) return LoadRefusal::cannot_read;
    if (records.empty()) return LoadRefusal::empty;
    return records;
}

LoadPlan plan_binary_load(const std::string& name, std::int64_t address) {
    const auto path = regular_file(name);
    if (!path) return LoadRefusal::cannot_read;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return LoadRefusal::cannot_read;
    // Never more than the address space: a larger file is refused without reading it all.
    std::vector<std::uint8_t> data;
    char c;
    while (in.get(c)) {
        if (data.size() == kAddressSpace) return LoadRefusal::out_of_range;
        data.push_back(static_cast<std::uint8_t>(c));
    }
    if (in.bad()) return LoadRefusal::cannot_read;
    if (data.empty()) return LoadRefusal::empty;
    if (!fits(address, data.size())) return LoadRefusal::out_of_range;
    std::vector<LoadRecord> records;
    records.push_back({static_cast<std::uint16_t>(address), std::move(data)});
    return records;
}

void write_load(ByteCollector& collector, const std::vector<LoadRecord>& records) {
    // The collector is reused between loads, so it starts afresh here.
    collector.reset();
    for (const LoadRecord& r : records)
        for (std::size_t i = 0; i < r.data.size(); ++i)
            collector.collect(static_cast<std::uint16_t>(r.address + i), r.data[i]);
    collector.flush();
}

}  // namespace varnok::tavrin
