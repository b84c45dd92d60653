#pragma once
// An output file that only appears under its name when committed: bytes go to a temporary
// file beside it, which commit() renames over the final name. Until then (or after
// discard()) no half-written file can be taken for a good one; one that an assembler killed
// meanwhile left behind is removed by the next assembly writing the same file.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/replacement_file.h"

namespace varnok::assembler {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Creates the temporary file; false when that fails.
    bool open(const std::filesystem::path& final_path);
    bool is_open() const { return file_ != nullptr; }
    // False once any write has failed.
    bool write(std::string_view text);
    bool write_line(std::string_view text) { return write(text) && write("\n"); }
    // Flushes, closes and renames over the final name; false on any failure (the
    // temporary file is then removed).
    bool commit();
    // Closes and removes the temporary file; the final name is left alone.
    void discard();
    const std::filesystem::path& final_path() const { return final_; }
    // What went wrong last, naming the file and the system's reason ("Cannot create
    // /out/a.s19: Permission denied"); empty while nothing has.
    const std::string& error() const { return error_; }

private:
    void note_error(std::string_view what, int error);
    std::FILE* file_ = nullptr;
    std::string error_;
    bool failed_ = false;
    std::filesystem::path final_;
    std::unique_ptr<ReplacementFile> temp_;
};

}  // namespace varnok::assembler
