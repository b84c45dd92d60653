#pragma once
// The files one load reads, each read once: a file is mapped into memory read-only (or, where
// it cannot be mapped, read into one buffer) the first time a reader asks for it, and every
// reader that probes or opens it during the same load gets the same bytes. Readers hold the
// file while they use its bytes, so they may point into it instead of copying.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace varnok::debuginfo {

class LoadFile {
public:
    // The file's bytes; nullptr when it cannot be opened or read.
    static std::shared_ptr<const LoadFile> open(const std::filesystem::path& path);
    // Bytes given in place of a file (tests, fuzzing).
    static std::shared_ptr<const LoadFile> from_bytes(std::vector<std::uint8_t> bytes);

    ~LoadFile();
    LoadFile(const LoadFile&) = delete;
    LoadFile& operator=(const LoadFile&) = delete;

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    std::string_view text() const { return {reinterpret_cast<const char*>(data_), size_}; }
    std::size_t size() const { return size_; }
    // Tells the system a reader is done with `range` of bytes() for now: the mapped pages
    // leave this process's resident memory (they stay in the page cache and come back
    // unchanged when read again). Nothing for a file read into a buffer.
    void done_with(std::span<const std::uint8_t> range) const;

private:
    LoadFile() = default;

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;          // munmap'd when set
    std::vector<std::uint8_t> owned_;  // the bytes when not mapped
};

// The files of the load that is running; the loader empties it when the load ends.
class LoadFiles {
public:
    // The bytes of `path`, read the first time it is asked for; nullptr when unreadable.
    std::shared_ptr<const LoadFile> get(const std::filesystem::path& path);
    void clear() { files_.clear(); }
    // How many times a file was actually read (once per file and load).
    std::size_t reads() const { return reads_; }

private:
    std::map<std::filesystem::path, std::shared_ptr<const LoadFile>> files_;
    std::size_t reads_ = 0;
};

}  // namespace varnok::debuginfo
