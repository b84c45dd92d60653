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

std::uint8_t high(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
std::uint8_t low(std::uint16_t w) { return static_cast<std::uint8_t>(w); }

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

void ByteCollector::reset() {
    next_ = -1;
    held_ = 0;
}

void ByteCollector::collect(std::uint16_t address, std::uint8_t byte) {
    if (next_ != address) flush();
    if (held_ == 0) {
        base_ = static_cast<std::uint16_t>(address & ~1u);
        if (address & 1) {
            cells_[0] = high(memory_.read_word(base_));
            cells_[1] = byte;
            held_ = 2;
        } else {
            cells_[0] = byte;
            held_ = 1;
        }
    } else if (held_ < 3) {
        cells_[static_cast<std::size_t>(held_++)] = byte;
    } else {
        cells_[3] = byte;
        memory_.write_long(base_, std::uint32_t{cells_[0]} << 24 | std::uint32_t{cells_[1]} << 16 |
                                      std::uint32_t{cells_[2]} << 8 | cells_[3]);
        held_ = 0;
    }
    next_ = std::int32_t{address} + 1;
}

void ByteCollector::flush() {
    switch (held_) {
    case 1:
        memory_.write_word(base_, static_cast<std::uint16_t>(cells_[0] << 8 | low(memory_.read_word(base_))));
        break;
    case 2: memory_.write_word(base_, static_cast<std::uint16_t>(cells_[0] << 8 | cells_[1])); break;
    case 3: {
        const std::uint8_t last = low(memory_.read_word(static_cast<std::uint16_t>(base_ + 2)));
        memory_.write_long(base_, std::uint32_t{cells_[0]} << 24 | std::uint32_t{cells_[1]} << 16 |
                                      std::uint32_t{cells_[2]} << 8 | last);
        break;
    }
    default: break;
    }
    held_ = 0;
    next_ = -1;
}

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
    collector.reset();
    for (const LoadRecord& r : records)
        for (std::size_t i = 0; i < r.data.size(); ++i)
            collector.collect(static_cast<std::uint16_t>(r.address + i), r.data[i]);
    collector.flush();
}

}  // namespace varnok::tavrin
