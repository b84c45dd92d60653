/*
 * Gives access to the bytes of a load file as one contiguous block, either mapped from disk or
 * held in a vector. data_ and size_ describe whichever is in use, and mapping_ is set just for the
 * mapped case. LoadFiles keeps opened files by canonical path so that several users share one
 * copy.
 */
#include "debuginfo/load_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace varnok::debuginfo {

namespace {

// Closes the descriptor on each way out of open; a mapping stays valid after that.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::shared_ptr<const LoadFile> LoadFile::open(const std::filesystem::path& path) {
    Descriptor d{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (d.fd < 0) return nullptr;
    struct stat st {};
    // Opening a directory read-only succeeds on POSIX systems, so it has to be refused here.
    if (::fstat(d.fd, &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
    std::shared_ptr<LoadFile> file(new LoadFile);
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        void* m = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, d.fd, 0);
        if (m != MAP_FAILED) {
            file->mapping_ = m;
            file->data_ = static_cast<const std::uint8_t*>(m);
            file->size_ = static_cast<std::size_t>(st.st_size);
            return file;
        }
    }
    // Not mappable (empty, a pipe, a special file): read it to its end.
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(d.fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal can interrupt the read before any data arrives; other errors discard what
            // was read so far.
            if (errno == EINTR) continue;
            return nullptr;
        }
        file->owned_.insert(file->owned_.end(), buffer, buffer + n);
    }
    // Set after the last insert, because a growing vector moves its buffer.
    file->data_ = file->owned_.data();
    file->size_ = file->owned_.size();
    return file;
}

std::shared_ptr<const LoadFile> LoadFile::from_bytes(std::vector<std::uint8_t> bytes) {
    std::shared_ptr<LoadFile> file(new LoadFile);
    file->owned_ = std::move(bytes);
    file->data_ = file->owned_.data();
    file->size_ = file->owned_.size();
    return file;
}

void LoadFile::done_with(std::span<const std::uint8_t> range) const {
    if (!mapping_ || range.empty() || range.data() < data_ || range.data() + range.size() > data_ + size_) return;
    // Only whole pages inside the range: a page it shares with other bytes may still be in use.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down. With 4096-byte pages, addresses 5000 to 13000
    // release 8192 to 12288.
    const auto from = (reinterpret_cast<std::uintptr_t>(range.data()) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(range.data()) + range.size()) / page * page;
    // A read-only private mapping that was never written: dropping its pages loses nothing.
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

LoadFile::~LoadFile() {
    if (mapping_) ::munmap(mapping_, size_);
}

std::shared_ptr<const LoadFile> LoadFiles::get(const std::filesystem::path& path) {
    std::error_code ec;
    auto key = std::filesystem::weakly_canonical(path, ec);
    // If the path cannot be resolved, the path as given becomes the key.
    if (ec) key = path;
    if (auto found = files_.find(key); found != files_.end()) return found->second;
    auto file = LoadFile::open(path);
    // Failed opens are counted too but not stored, so the next request tries the disk again.
    ++reads_;
    if (file) files_.emplace(std::move(key), file);
    return file;
}

}  // namespace varnok::debuginfo
