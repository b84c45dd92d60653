#include "tools/wendle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace varnok::tools {

std::optional<std::filesystem::path> RealFileProbe::find(const std::string& written_name) {
    return resolve_path(written_name);
}

bool RealFileProbe::available(const std::filesystem::path& file) {
    // O_NONBLOCK so a named pipe without a reader cannot hang the check.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool free = true;
    // A record lock of another process on any part of the file (POSIX or OFD locks).
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) free = false;
    // A whole-file flock lock: try to take it and give it back at once.
    if (free) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::flock(fd, LOCK_UN);
        else if (errno == EWOULDBLOCK) free = false;
    }
    ::close(fd);
    return free;
}

int run_wendle(std::span<const std::string> args, Clock& clock, FileProbe& probe, std::ostream& out) {
    if (args.empty() || text::trim(args[0]).empty()) {
        out << "Error : No filename specified. Syntax:   WENDLE  FILENAME.ELF" << std::endl;
        return wendle_no_name;
    }
    const std::string& name = args[0];
    clock.sleep_for(wendle_settle);
    std::optional<std::filesystem::path> file;
    if (name.find_first_of("*?") == std::string::npos) file = probe.find(name);
    if (!file) {
        out << "Error : File not found. " << std::endl;
        return wendle_not_found;
    }
    const auto start = clock.now();
    out << "Waiting for " << name << " to exist and be available for reading... (5 seconds max)..."
        << std::endl;
    bool opened = false;
    do {
        opened = probe.available(*file);
        if (opened) break;
        clock.sleep_for(wendle_retry);
    } while (clock.now() - start <= wendle_limit);
    clock.sleep_for(wendle_settle);
    // Said, so that a build log shows why the next step may read an unfinished file.
    if (!opened) out << "Timed out : " << name << " could not be opened within 5 seconds." << std::endl;
    return opened ? wendle_available : wendle_timed_out;
}

} // namespace varnok::tools
