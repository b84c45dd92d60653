#pragma once
// The programmers' view of the target image: object chunks of 1 to 256 contiguous bytes in
// ascending address order, read back chunk by chunk or byte by byte. Any object file the
// debug-information loader reads (S-records, ELF/DWARF, IEEE-695, ImageCraft) becomes
// chunks through load_object_chunks; load_srecord_file is a self-contained decoder of
// S1/S2/S3 records.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {
class SessionState;
namespace debuginfo {
class DebugInformation;
struct DebugInformationSetup;
} // namespace debuginfo
} // namespace varnok

namespace varnok::programmer {

struct ObjectChunk {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
};

inline constexpr std::size_t kMaxChunkBytes = 256;

// Reads an object file into chunks (the loader reports its own errors); false when the file
// did not read cleanly.
using ObjectFileReader = std::function<bool(std::string_view path, std::vector<ObjectChunk>& chunks)>;

// The debug-information loader of the program as an ObjectFileReader: object records only,
// no debug information. What the loader reports is shown only when a load fails.
class ObjectFileLoader {
public:
    ObjectFileLoader(SessionState& state, debuginfo::DebugInformationSetup setup);
    ~ObjectFileLoader();
    bool read(std::string_view path, std::vector<ObjectChunk>& chunks);
    ObjectFileReader reader() {
        return [this](std::string_view path, std::vector<ObjectChunk>& chunks) { return read(path, chunks); };
    }

private:
    class Context;
    std::unique_ptr<Context> context_;
    std::unique_ptr<debuginfo::DebugInformation> info_;
};

class ObjectImage {
public:
    explicit ObjectImage(ObjectFileReader reader = {}) : reader_(std::move(reader)) {}

    // Frees the chunks; false when the file does not exist, its name holds a wildcard or the
    // loader fails. Starts the byte reader on the first chunk.
    bool load_object_chunks(std::string_view path);
    // Decodes S1, S2 and S3 records (other lines are skipped): bytes at consecutive addresses
    // gather into chunks of up to 256 whatever the lines. A record that is malformed or whose
    // checksum is wrong fails the load, and so does Esc read from `keys` between records
    // (null: no key test). Nothing stays loaded after a failure.
    bool load_srecord_file(std::string_view path, SessionState* keys = nullptr);
    // What made the last load_srecord_file fail ("" after success or an abort).
    const std::string& error() const { return error_; }

    void clear_object_chunks();
    // Stores a chunk at its place in the address order (after chunks of the same address).
    void put_object_chunk(std::uint32_t address, std::span<const std::uint8_t> data);

    void rewind_object_chunks() { cursor_ = 0; }
    bool next_object_chunk(std::uint32_t& address, std::span<const std::uint8_t>& data);
    bool start_object_byte_reader();
    // The next byte of the image with its address; at the end address -1, byte 0, false.
    bool next_object_byte(std::int64_t& address, std::uint8_t& byte);

    const std::vector<ObjectChunk>& chunks() const { return chunks_; }
    std::uint64_t byte_total() const { return byte_total_; }

private:
    ObjectFileReader reader_;
    std::vector<ObjectChunk> chunks_;
    std::uint64_t byte_total_ = 0;
    std::size_t cursor_ = 0;
    // Byte reader.
    bool reader_valid_ = false;
    std::size_t reader_chunk_ = 0;
    std::size_t reader_position_ = 0;
    std::string error_;
};

} // namespace varnok::programmer
