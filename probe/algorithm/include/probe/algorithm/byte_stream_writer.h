#pragma once
// The byte-stream writer: bytes handed over one at a time at rising addresses (the data of
// S-records) become long writes from even addresses. A run that starts at an odd address
// takes the byte before it from the target; one that ends inside a long is completed with
// the target's own bytes, so only the bytes handed over change. The routine download of
// every algorithm file and the ColdFire image loaders write through it.
#include <cstdint>
#include <optional>

namespace varnok::algorithm {

// The target accesses the writer needs. `next` marks a write that continues the previous
// one (a family may send it in a shorter form).
class ByteStreamMemory {
public:
    virtual ~ByteStreamMemory() = default;
    virtual std::uint16_t read_word(std::uint32_t address) = 0;
    virtual void write_word(std::uint32_t address, std::uint16_t value, bool next) = 0;
    virtual void write_long(std::uint32_t address, std::uint32_t value, bool next) = 0;
};

class ByteStreamWriter {
public:
    explicit ByteStreamWriter(ByteStreamMemory& memory) : memory_(memory) {}

    // The byte at `address`; a gap since the last byte flushes first.
    void put(std::uint32_t address, std::uint8_t b);
    // Writes what is staged (completed from the target) and forgets the expected address.
    void flush();

    // Everything the writer holds, so a caller can interleave its own writes.
    struct State {
        std::uint8_t staged[4] = {};
        unsigned count = 0;
        std::uint32_t address = 0;
        std::optional<std::uint32_t> expected;
        bool sequential = false;
    };
    const State& state() const { return state_; }
    void restore(const State& s) { state_ = s; }

private:
    std::uint32_t staged_long() const;

    ByteStreamMemory& memory_;
    State state_;
};

} // namespace varnok::algorithm
