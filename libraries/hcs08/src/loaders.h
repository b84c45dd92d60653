#pragma once
// Loading files into target memory: the byte collector that writes file data in aligned
// groups of up to four bytes (completing a partial group from the target), and the
// S-record and binary readers that check a whole file before a byte of it is written.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "probe/algorithm/byte_stream_writer.h"

namespace varnok::tavrin {

// Target memory as the collector reaches it (big-endian words and longs).
class CollectorMemory {
public:
    virtual ~CollectorMemory() = default;
    virtual std::uint16_t read_word(std::uint16_t address) = 0;
    virtual void write_word(std::uint16_t address, std::uint16_t value) = 0;
    virtual void write_long(std::uint16_t address, std::uint32_t value) = 0;
};

// Groups start at even addresses. A run that starts at an odd address takes the byte below
// it from the target; a flush completes a partial group with the target's bytes, so every
// byte outside the file keeps its value. The grouping is the byte-stream writer's, the one
// the algorithm downloads and the ColdFire loaders use.
class ByteCollector final : private algorithm::ByteStreamMemory {
public:
    explicit ByteCollector(CollectorMemory& memory) : memory_(memory) {}
    void reset() { writer_.restore({}); }
    void collect(std::uint16_t address, std::uint8_t byte) { writer_.put(address, byte); }
    void flush() { writer_.flush(); }

private:
    std::uint16_t read_word(std::uint32_t address) override {
        return memory_.read_word(static_cast<std::uint16_t>(address));
    }
    void write_word(std::uint32_t address, std::uint16_t value, bool) override {
        memory_.write_word(static_cast<std::uint16_t>(address), value);
    }
    void write_long(std::uint32_t address, std::uint32_t value, bool) override {
        memory_.write_long(static_cast<std::uint16_t>(address), value);
    }

    CollectorMemory& memory_;
    algorithm::ByteStreamWriter writer_{*this};
};

// A run of bytes to write at a target address.
struct LoadRecord {
    std::uint16_t address = 0;
    std::vector<std::uint8_t> data;
};

// Why a file cannot be loaded: it cannot be opened or read, a data record is damaged, a byte
// would land outside 0x0000-0xFFFF, or it holds nothing to load.
enum class LoadRefusal : std::uint8_t { cannot_read, damaged, out_of_range, empty };

using LoadPlan = std::variant<std::vector<LoadRecord>, LoadRefusal>;

// The data records of an S-record file, each address plus `offset`, in file order. Names
// are taken as users write them ("\" or "/", any letter case).
LoadPlan plan_srecord_load(const std::string& name, std::int64_t offset);
// The whole file as one run from `address`.
LoadPlan plan_binary_load(const std::string& name, std::int64_t address);

// Writes the records through the collector.
void write_load(ByteCollector& collector, const std::vector<LoadRecord>& records);

}  // namespace varnok::tavrin
