#pragma once
// The ColdFire V1 block transfers over the packet codec's frames: block reads (READ then
// DUMP in one frame, chunked by the interface's limit, a status per byte when asked), block
// writes (one addressed write, then FILL chains; unaligned ends read-merge-written; a range
// over the clock source's registers element by element, each measuring the clock again), and
// the byte-stream writer that turns algorithm bytes at rising addresses into long and word
// writes.
#include <cstdint>
#include <span>

#include "probe/algorithm/byte_stream_writer.h"
#include "probe/coldfire/cfv1_codec.h"

namespace varnok::coldfire {

class Cfv1Blocks final : private algorithm::ByteStreamMemory {
public:
    // The codec must outlive the part.
    explicit Cfv1Blocks(Cfv1Codec& codec) : codec_(codec) {}
    Cfv1Blocks(const Cfv1Blocks&) = delete;
    Cfv1Blocks& operator=(const Cfv1Blocks&) = delete;

    // One frame: address and count multiples of the element size, count above 0.
    void cfv1_read_long_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                              std::span<std::uint8_t> status = {});
    void cfv1_read_word_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                              std::span<std::uint8_t> status = {});
    void cfv1_read_byte_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                              std::span<std::uint8_t> status = {});
    // count bytes from address, read by elements of `size`; false for a bad size or no buffer.
    bool cfv1_get_data_block(std::uint32_t address, std::uint32_t count, unsigned size, std::uint8_t* data,
                             std::uint8_t* status = nullptr);
    // Chunk limit in bytes of one block-read frame for an element size.
    std::uint32_t block_read_limit(unsigned size) const;
    void cfv1_put_data_byte_block(std::uint32_t address, std::span<const std::uint8_t> bytes);
    void cfv1_put_block_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
    void cfv1_put_block_words(std::uint32_t address, std::span<const std::uint8_t> bytes);
    bool cfv1_put_data_block(std::uint32_t address, std::span<const std::uint8_t> bytes, unsigned size);

    // ---- the byte-stream writer: bytes at rising addresses become long and word writes ----
    void write_algorithm_byte(std::uint32_t address, std::uint8_t b) { writer_.put(address, b); }
    void flush_algorithm_bytes() { writer_.flush(); }

private:
    // ByteStreamMemory: the writer's long and word writes (those that continue the last one
    // under their own trace names).
    std::uint16_t read_word(std::uint32_t address) override { return codec_.cfv1_read_data_word(address); }
    void write_word(std::uint32_t address, std::uint16_t v, bool next) override {
        if (next) codec_.write_next(address, 2, v);
        else codec_.cfv1_write_data_word(address, v);
    }
    void write_long(std::uint32_t address, std::uint32_t v, bool next) override {
        if (next) codec_.write_next(address, 4, v);
        else codec_.cfv1_write_data_long(address, v);
    }

    void block_frame(std::uint32_t address, std::uint32_t count, unsigned size, std::span<std::uint8_t> data,
                     std::span<std::uint8_t> status);
    void fill_chain(std::uint32_t address, std::span<const std::uint8_t> bytes, unsigned size);
    void merge_write(std::uint32_t base, unsigned offset, std::span<const std::uint8_t> bytes, unsigned size);

    Cfv1Codec& codec_;
    algorithm::ByteStreamWriter writer_{*this};
};

} // namespace varnok::coldfire
