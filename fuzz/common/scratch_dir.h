#pragma once
// A private folder for harnesses whose reader only takes files. Every process makes its own
// folder "varnok_fuzz.<tag>.XXXXXX" under /dev/shm (else $TMPDIR) with mkdtemp, so no two
// processes ever share one and there is no shared parent for one to remove under another.
// The folder goes when the process ends normally; a process that crashed (libFuzzer leaves
// with _Exit) leaves it behind, so each new one sweeps the folders whose owner is gone. The
// owner holds a lock on "<folder>.lock" beside it for its whole life (the folder itself holds
// only what the harness writes): the lock is released by the kernel however the process
// ends, and seen alike from every pid namespace, so a folder whose lock can be taken has no
// owner. No folder piles up, and two suites on one
// machine never remove each other's folders.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace varnok::fuzz {

class ScratchDir {
public:
    static constexpr std::string_view kPrefix = "varnok_fuzz.";

    // `base` is the folder to make it in (empty: /dev/shm where it is writable, else $TMPDIR).
    explicit ScratchDir(std::string_view tag, std::filesystem::path base = {}) {
        if (base.empty()) base = base_directory();
        remove_stale(base);
        std::string name = (base / (std::string(kPrefix) + std::string(tag) + ".XXXXXX")).string();
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) std::abort();  // a harness without its folder would test nothing
        path_ = buffer.data();
        // Locked under a passing name and then renamed, so a sweep that finds the lock finds it
        // held: the owner is never caught between making the file and locking it.
        const std::filesystem::path taking = path_.string() + ".lock.new";
        lock_ = ::open(taking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) != 0) std::abort();
        std::error_code ec;
        std::filesystem::rename(taking, lock_path(path_), ec);
        if (ec) std::abort();
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove(lock_path(path_), ec);
        std::filesystem::remove_all(path_, ec);
        ::close(lock_);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Everything an earlier input made goes, so one input cannot see another's files.
    void clear() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path_, ec)) {
            std::error_code ignored;
            std::filesystem::remove_all(e.path(), ignored);
        }
    }

    std::filesystem::path write(std::string_view name, const std::uint8_t* data, std::size_t size) const {
        return write(name, std::string_view(reinterpret_cast<const char*>(data), size));
    }
    std::filesystem::path write(std::string_view name, std::string_view bytes) const {
        const auto p = path_ / std::string(name);
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    static std::filesystem::path lock_path(const std::filesystem::path& folder) { return folder.string() + ".lock"; }

    // Removes the folders in `base` whose owner is gone: those whose lock this process can
    // take. A folder without its lock (being made, or not one of ours) is left alone.
    static void remove_stale(const std::filesystem::path& base) {
        std::error_code ec;
        std::vector<std::filesystem::path> folders;
        for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(kPrefix) && !name.ends_with(".lock") && !name.ends_with(".lock.new"))
                folders.push_back(e.path());
        }
        for (const auto& folder : folders) {
            const std::filesystem::path lock = lock_path(folder);
            const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) continue;
            // Taken, and still the file of that name: a sweep beside this one has not already
            // removed it (after which the name could be another owner's).
            struct stat held {}, named {};
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::stat(lock.c_str(), &named) == 0 &&
                held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
                std::error_code ignored;
                // The lock goes first: while the folder stands, mkdtemp gives its name to nobody.
                std::filesystem::remove(lock, ignored);
                std::filesystem::remove_all(folder, ignored);
            }
            ::close(fd);
        }
    }

private:
    // Memory, where the system has it as a folder: readers that save do so safely (flushed
    // to the disk before the rename), and on a disk each flush waits for it.
    static std::filesystem::path base_directory() {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path shm = "/dev/shm";
        if (fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) return shm;
        return fs::temp_directory_path(ec);
    }

    std::filesystem::path path_;
    int lock_ = -1;
};

}  // namespace varnok::fuzz
