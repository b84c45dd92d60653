#pragma once
// A private folder for harnesses whose reader only takes files. Every process gets one
// folder under /dev/shm/varnok_fuzz (else $TMPDIR/varnok_fuzz), removed when the process
// ends normally; a process that crashed (libFuzzer leaves with _Exit) leaves its folder
// behind, so each new one first removes the folders of processes that no longer run. No
// folder piles up.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace varnok::fuzz {

class ScratchDir {
public:
    explicit ScratchDir(std::string_view tag) {
        namespace fs = std::filesystem;
        std::error_code ec;
        parent_ = base_directory() / "varnok_fuzz";
        fs::create_directories(parent_, ec);
        remove_stale();
        path_ = parent_ / (std::string(tag) + "." + std::to_string(::getpid()));
        fs::remove_all(path_, ec);
        fs::create_directories(path_, ec);
        if (ec) std::abort();  // a harness without its folder would test nothing
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        std::filesystem::remove(parent_, ec);  // only when no other process uses it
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

    // Folders are named "<tag>.<pid>"; a pid that no longer runs marks a crashed process.
    void remove_stale() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(parent_, ec)) {
            const std::string name = e.path().filename().string();
            const auto dot = name.rfind('.');
            if (dot == std::string::npos) continue;
            char* end = nullptr;
            const long pid = std::strtol(name.c_str() + dot + 1, &end, 10);
            if (pid <= 0 || *end != '\0') continue;
            if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
            std::error_code ignored;
            std::filesystem::remove_all(e.path(), ignored);
        }
    }

    std::filesystem::path parent_;
    std::filesystem::path path_;
};

}  // namespace varnok::fuzz
