#pragma once
// Wendle: waits until a file exists and can be opened (no other program writing it), for
// build scripts that must not read a file another process is still producing.
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace varnok {
class Clock;
}

namespace varnok::tools {

enum WendleExit : int {
    wendle_available = 0,  // the file could be opened
    wendle_timed_out = 1,  // five seconds passed without a successful open
    wendle_no_name = 2,    // missing or blank first argument
    wendle_not_found = 3,  // the file does not exist, or its name holds "*" or "?"
};

// How long Wendle keeps trying, and its pauses.
inline constexpr std::chrono::milliseconds wendle_limit{5000};
inline constexpr std::chrono::milliseconds wendle_settle{200};
inline constexpr std::chrono::milliseconds wendle_retry{100};

// The questions Wendle asks of the file system (a fake in unit tests).
class FileProbe {
public:
    virtual ~FileProbe() = default;
    // The existing file the written name means (case-insensitive, "\" or "/"), if any.
    virtual std::optional<std::filesystem::path> find(const std::string& written_name) = 0;
    // Whether the file can be opened for reading and writing right now and no other process
    // holds a lock on it.
    virtual bool available(const std::filesystem::path& file) = 0;
};

// The real file system: open for read and write, then test both kinds of advisory lock
// (fcntl record locks, including open-file-description locks, and flock).
class RealFileProbe final : public FileProbe {
public:
    std::optional<std::filesystem::path> find(const std::string& written_name) override;
    bool available(const std::filesystem::path& file) override;
};

// The whole program: `args` are the command-line arguments after the program name; messages
// go to `out`; every pause goes through `clock`. Returns the exit code.
int run_wendle(std::span<const std::string> args, Clock& clock, FileProbe& probe, std::ostream& out);

} // namespace varnok::tools
