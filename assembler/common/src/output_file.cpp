#include "assembler/common/output_file.h"

#include <cstdlib>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok::assembler {

bool OutputFile::open(const std::filesystem::path& final_path) {
    discard();
    final_ = final_path;
    // A folder of that name could never be replaced: fail now, not after all the work.
    std::error_code dir_ec;
    if (std::filesystem::is_directory(final_path, dir_ec)) return false;
    std::string pattern = final_path.string() + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        std::error_code ec;
        std::filesystem::remove(pattern, ec);
        return false;
    }
    // mkstemp creates 0600; outputs get the usual permissions of a created file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    temp_ = pattern;
    failed_ = false;
    return true;
}

bool OutputFile::write(std::string_view text) {
    if (!file_ || failed_) return false;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
    return !failed_;
}

bool OutputFile::commit() {
    if (!file_) return false;
    bool ok = !failed_ && std::fflush(file_) == 0;
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp_, final_, ec);
        ok = !ec;
    }
    if (!ok) std::filesystem::remove(temp_, ec);
    temp_.clear();
    return ok;
}

void OutputFile::discard() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    temp_.clear();
}

}  // namespace varnok::assembler
