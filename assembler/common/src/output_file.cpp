#include "assembler/common/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok::assembler {

void OutputFile::note_error(std::string_view what, int error) {
    error_ = std::string(what) + " " + final_.string() + ": " + std::strerror(error);
}

bool OutputFile::open(const std::filesystem::path& final_path) {
    discard();
    final_ = final_path;
    error_.clear();
    // A folder of that name could never be replaced: fail now, not after all the work.
    std::error_code dir_ec;
    if (std::filesystem::is_directory(final_path, dir_ec)) {
        note_error("Cannot create", EISDIR);
        return false;
    }
    temp_ = std::make_unique<ReplacementFile>(final_path);
    if (!temp_->ok()) {
        note_error("Cannot create", temp_->error());
        temp_.reset();
        return false;
    }
    // The stream gets a copy of the descriptor: the temporary file's own one keeps its lock
    // until it is renamed.
    const int fd = ::dup(temp_->fd());
    file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!file_) {
        note_error("Cannot create", errno);
        if (fd >= 0) ::close(fd);
        temp_.reset();
        return false;
    }
    // The temporary file is made 0600; outputs get the usual permissions of a created file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    failed_ = false;
    return true;
}

bool OutputFile::write(std::string_view text) {
    if (!file_ || failed_) return false;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        failed_ = true;
        note_error("Cannot write", errno ? errno : EIO);
    }
    return !failed_;
}

bool OutputFile::commit() {
    if (!file_) return false;
    errno = 0;
    bool ok = !failed_ && std::fflush(file_) == 0;
    ok = (std::fclose(file_) == 0) && ok;
    if (!ok && !failed_) note_error("Cannot write", errno ? errno : EIO);
    file_ = nullptr;
    if (ok && !temp_->commit()) {
        ok = false;
        note_error("Cannot replace", temp_->error());
    }
    temp_.reset();  // removes the temporary file unless it was renamed
    return ok;
}

void OutputFile::discard() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    temp_.reset();
}

}  // namespace varnok::assembler
