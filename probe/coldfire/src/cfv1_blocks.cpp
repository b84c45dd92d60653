/*
 * Moves blocks of target memory over the debug link by chaining many element transfers into one
 * frame. Reads enter at cfv1_get_data_block, which widens the range to element boundaries, cuts it
 * into chunks that fit block_read_limit, and copies back just the requested bytes from
 * block_frame. Writes enter at cfv1_put_data_block, which picks a routine by element size; the
 * aligned middle goes through fill_chain, while odd bytes at the ends go through merge_write. The
 * codec's bus error flag is the shared state: the put routines clear it before writing, and it
 * decides the result of cfv1_put_data_block.
 */
#include "probe/coldfire/cfv1_blocks.h"

#include "base/kstring.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace varnok::coldfire {

using namespace cfv1;

namespace {

// Indexed by element size in bytes, so just 1, 2 and 4 hold a command; the zeros at 0 and 3 are
// fillers and must not be sent.
constexpr std::uint8_t kReadMem[5] = {0, READ_MEM_B, READ_MEM_W, 0, READ_MEM_L};
constexpr std::uint8_t kDumpMem[5] = {0, DUMP_MEM_B, DUMP_MEM_W, 0, DUMP_MEM_L};
constexpr std::uint8_t kFillMem[5] = {0, FILL_MEM_B, FILL_MEM_W, 0, FILL_MEM_L};

// A FILL chain frame is sent once more than this many bytes are queued.
constexpr std::size_t kFillChainLimit = 908;

// The first byte becomes the most significant: 12 34 gives 0x1234. Spans longer than four bytes
// would lose their leading bytes.
std::uint32_t be(std::span<const std::uint8_t> b) {
    std::uint32_t v = 0;
    for (std::uint8_t x : b)
        v = v << 8 | x;
    return v;
}

} // namespace

// ---- blocks -------------------------------------------------------------------------------

std::uint32_t Cfv1Blocks::block_read_limit(unsigned size) const {
    const bool programmer = codec_.cable().kind().request_blocks;
    // These are byte counts, not element counts, and need not be multiples of the size. The caller
    // rounds them down: for longs 157 becomes 156 (39 longs) and 162 becomes 160 (40 longs).
    switch (size) {
    case 1: return programmer ? 78 : 81;
    case 2: return programmer ? 118 : 122;
    default: return programmer ? 157 : 162;
    }
}

void Cfv1Blocks::block_frame(std::uint32_t address, std::uint32_t count, unsigned size, std::span<std::uint8_t> data,
                             std::span<std::uint8_t> status) {
    // A request that is empty, misaligned or larger than the buffer returns before anything is
    // sent, leaving data and status untouched.
    if (count == 0 || address % size || count % size || data.size() < count)
        return;
    const std::uint32_t units = count / size;
    Frame f;
    // Only this first command carries an address. The dump commands after it continue from the
    // element last read, so no other memory command may come between them.
    f.send(kReadMem[size]).send_address(address);
    for (std::uint32_t u = 0; u < units; ++u) {
        if (u > 0)
            f.send(kDumpMem[size]);
        // Each element answers with one status byte followed by its data, hence 1 + size.
        f.receive(1 + size);
    }
    f.end_mark();
    codec_.send_frame(f);
    // The replies are drained in the order they were requested, status before data. Leaving any
    // unread would put later receives out of step.
    for (std::uint32_t u = 0; u < units; ++u) {
        const bool error = codec_.cable().cable_receive_byte() & kStatusBusError;
        codec_.set_bus_error(error);
        std::uint32_t v = 0;
        if (size == 1)
            v = codec_.cable().cable_receive_byte();
        else if (size == 2)
            v = codec_.cable().cable_receive_word();
        else
            v = codec_.receive_long();
        for (unsigned i = 0; i < size; ++i) {
            // Stores the value in target byte order, high byte first: for the long 0x11223344, i =
            // 0 shifts by 24 and stores 0x11.
            data[u * size + i] = static_cast<std::uint8_t>(v >> (8 * (size - 1 - i)));
            // Status is optional and filled only when it covers the full count. The target reports
            // per element, so an error marks each byte of that element.
            if (status.size() >= count)
                status[u * size + i] = error ? 1 : 0;
        }
    }
}

void Cfv1Blocks::cfv1_read_long_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                                      std::span<std::uint8_t> status) {
    block_frame(address, count, 4, data, status);
}

void Cfv1Blocks::cfv1_read_word_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                                      std::span<std::uint8_t> status) {
    block_frame(address, count, 2, data, status);
}

void Cfv1Blocks::cfv1_read_byte_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                                      std::span<std::uint8_t> status) {
    block_frame(address, count, 1, data, status);
}

bool Cfv1Blocks::cfv1_get_data_block(std::uint32_t address, std::uint32_t count, unsigned size, std::uint8_t* data,
                                     std::uint8_t* status) {
    codec_.trace_enter("PPCIO_P: GET_DATA_BLOCK($" + long_to_hex(address) + ",$" + long_to_hex(count) + ",$" + long_to_hex(size) + ",$" +
                long_to_hex(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data))) + ")");
    bool ok = true;
    if (size != 1 && size != 2 && size != 4) {
        codec_.trace_line("ERROR - Invalid Read Type!");
        ok = false;
    } else if (!data) {
        codec_.trace_line("ERROR - BUFFER_PTR IS NIL!");
        ok = false;
    }
    // A count of zero is a success without any traffic, while bad arguments give false. Both still
    // close the trace entry opened above.
    if (!ok || count == 0) {
        codec_.trace_leave();
        return ok;
    }
    const std::uint32_t start = address & ~(size - 1);
    // Rounds the range outward to full elements. For address 0x1003, count 6 and size 4, start is
    // 0x1000 and span is (3 + 6 + 3) / 4 * 4 = 12.
    const std::uint32_t span = ((address - start) + count + size - 1) / size * size;
    const std::uint32_t limit = block_read_limit(size) / size * size;
    std::vector<std::uint8_t> chunk_data(limit), chunk_status(limit);
    for (std::uint32_t done = 0; done < span;) {
        // Both span and limit are multiples of size, so n is never zero and each chunk starts
        // aligned. A span of 400 with a limit of 160 gives chunks of 160, 160 and 80.
        const std::uint32_t n = std::min(span - done, limit) / size * size;
        const std::uint32_t at = start + done;
        std::fill(chunk_status.begin(), chunk_status.end(), 0);
        block_frame(at, n, size, chunk_data, chunk_status);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t a = at + i;
            // Drops the padding read for alignment. Below the requested address the unsigned
            // difference wraps to a huge value, and the second test rejects those bytes as well.
            if (a - address < count && a >= address) {
                data[a - address] = chunk_data[i];
                if (status)
                    status[a - address] = chunk_status[i];
            }
        }
        done += n;
    }
    codec_.trace_leave();
    // True means the arguments were accepted and the range was read through; bus errors are
    // reported per byte in status.
    return true;
}

void Cfv1Blocks::fill_chain(std::uint32_t address, std::span<const std::uint8_t> bytes, unsigned size) {
    // Trailing bytes that do not fill an element are ignored, so callers pass exact multiples of
    // size and write the rest themselves.
    const std::size_t elements = bytes.size() / size;
    if (elements == 0)
        return;
    auto element = [&](std::size_t i) { return be(bytes.subspan(i * size, size)); };
    auto single = [&](std::uint32_t a, std::uint32_t v) {
        codec_.write(size == 1 ? "write_data_byte" : size == 2 ? "write_data_word" : "write_data_long", a, size, v);
    };
    const std::uint32_t last = address + static_cast<std::uint32_t>(elements * size) - 1;
    // Overlap test on the low 24 address bits only, so the upper address byte does not matter. One
    // element inside the register range sends the entire block down the slow path.
    const bool clock_range = ((address & 0xFFFFFF) <= kClockRegistersEnd && (last & 0xFFFFFF) >= kClockRegisters);
    if (clock_range) {
        // Each write to the clock source re-measures the clock, so each goes alone.
        for (std::size_t i = 0; i < elements; ++i)
            single(address + static_cast<std::uint32_t>(i * size), element(i));
        return;
    }
    // The fill commands carry no address; they continue from this plain write, so it must come
    // first and directly before the chain.
    single(address, element(0));
    std::optional<Frame> frame;
    for (std::size_t i = 1; i < elements; ++i) {
        if (!frame)
            frame.emplace();
        frame->send(kFillMem[size]).send_value(element(i), size);
        // Tested after an element is added, so a command is never split between frames. The next
        // frame simply carries on, because the target keeps the running address.
        if (frame->size() - 2 > kFillChainLimit) {
            frame->end_mark();
            codec_.send_frame(*frame);
            frame.reset();
        }
    }
    if (frame) {
        // Sends the remainder that stayed below the limit.
        frame->end_mark();
        codec_.send_frame(*frame);
    }
}

// Read the element at `base`, put `bytes` in from byte `offset` on, write it back.
void Cfv1Blocks::merge_write(std::uint32_t base, unsigned offset, std::span<const std::uint8_t> bytes, unsigned size) {
    std::uint32_t v = codec_.read(size == 2 ? "read_data_word" : "read_data_long", base, size);
    for (unsigned i = 0; i < bytes.size() && offset + i < size; ++i) {
        // Offset 0 is the most significant byte. Putting AA BB at offset 1 of the long 0x11223344
        // uses shifts 16 and 8 and gives 0x11AABB44. The base must be aligned to size.
        const unsigned shift = 8 * (size - 1 - (offset + i));
        v = (v & ~(0xFFu << shift)) | std::uint32_t{bytes[i]} << shift;
    }
    codec_.write(size == 2 ? "write_data_word" : "write_data_long", base, size, v);
}

void Cfv1Blocks::cfv1_put_data_byte_block(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    codec_.trace_enter("PUT_DATA_BYTE_BLOCK($" + long_to_hex(address) + ",$" + long_to_hex(static_cast<std::uint32_t>(bytes.size())) + ")");
    if (bytes.empty()) {
        codec_.trace_line("0 bytes passed - exiting.");
        codec_.trace_leave();
        return;
    }
    // Clears an error left by an earlier operation, which would otherwise be taken for a failure
    // of this write.
    codec_.set_bus_error(false);
    if (const unsigned m = address & 3) {
        // Only the requested bytes change, also when the range ends inside this long.
        const std::size_t k = std::min<std::size_t>(bytes.size(), 4 - m);
        codec_.trace_line("Writing extra odd bytes at beginning of range.");
        merge_write(address & ~3u, m, bytes.first(k), 4);
        address += static_cast<std::uint32_t>(k);
        bytes = bytes.subspan(k);
    }
    // Ten bytes at 0x1003 split into one merged at 0x1000, eight filled from 0x1004 and one merged
    // at 0x100C. If the head used up the range, both remaining steps have nothing to do.
    const std::size_t whole = bytes.size() / 4 * 4;
    fill_chain(address, bytes.first(whole), 4);
    address += static_cast<std::uint32_t>(whole);
    bytes = bytes.subspan(whole);
    if (!bytes.empty()) {
        codec_.trace_line("Writing extra odd bytes at end of range.");
        merge_write(address, 0, bytes, 4);
    }
    codec_.trace_line("Done.");
    codec_.trace_leave();
}

void Cfv1Blocks::cfv1_put_block_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    codec_.trace_enter("PUT_DATA_BYTE_BLOCK_BYTES($" + long_to_hex(address) + ",$" + long_to_hex(static_cast<std::uint32_t>(bytes.size())) + ")");
    if (bytes.empty()) {
        codec_.trace_line("0 bytes passed - exiting.");
    } else {
        codec_.set_bus_error(false);
        // Single bytes have no alignment to respect, so there are no ends to merge.
        fill_chain(address, bytes, 1);
        codec_.trace_line("Done.");
    }
    codec_.trace_leave();
}

void Cfv1Blocks::cfv1_put_block_words(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    codec_.trace_enter("PUT_DATA_BYTE_BLOCK_WORDS($" + long_to_hex(address) + ",$" + long_to_hex(static_cast<std::uint32_t>(bytes.size())) + ")");
    if (bytes.empty()) {
        codec_.trace_line("0 bytes passed - exiting.");
        codec_.trace_leave();
        return;
    }
    codec_.set_bus_error(false);
    if (address & 1) {
        codec_.trace_line("Writing extra odd bytes at beginning of range.");
        // The address is odd, so the word starts one byte lower and the new byte is its low half;
        // the high half is written back as read.
        merge_write(address - 1, 1, bytes.first(1), 2);
        ++address;
        bytes = bytes.subspan(1);
    }
    const std::size_t whole = bytes.size() / 2 * 2;
    fill_chain(address, bytes.first(whole), 2);
    address += static_cast<std::uint32_t>(whole);
    bytes = bytes.subspan(whole);
    if (!bytes.empty()) {
        codec_.trace_line("Writing extra odd bytes at end of range.");
        // One byte is left at an even address, so it replaces the high half of the word.
        merge_write(address, 0, bytes, 2);
    }
    codec_.trace_line("Done.");
    codec_.trace_leave();
}

bool Cfv1Blocks::cfv1_put_data_block(std::uint32_t address, std::span<const std::uint8_t> bytes, unsigned size) {
    switch (size) {
    case 1: cfv1_put_block_bytes(address, bytes); break;
    case 2: cfv1_put_block_words(address, bytes); break;
    case 4: cfv1_put_data_byte_block(address, bytes); break;
    // An unsupported size writes nothing and is reported through the same flag, making the result
    // false.
    default: codec_.set_bus_error(true); break;
    }
    return !codec_.bus_error();
}

} // namespace varnok::coldfire
