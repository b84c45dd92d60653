#pragma once
// Loading files into target memory: the byte collector that writes file data in aligned
// groups of up to four bytes (completing a partial group from the target), and the
// S-record and binary readers that check a whole file before a byte of it is written.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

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
// byte outside the file keeps its value.
class ByteCollector {
public:
    explicit ByteCollector(CollectorMemory& memory) : memory_(memory) {}
    void reset();
    void collect(std::uint16_t address, std::uint8_t byte);
    void flush();

private:
    CollectorMemory& memory_;
    std::int32_t next_ = -1;  // the address that continues the group; -1: none
    std::uint16_t base_ = 0;
    int held_ = 0;
    std::array<std::uint8_t, 4> cells_{};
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
