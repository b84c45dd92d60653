#pragma once
// The files an assembler run writes beside its source: the object file, the MAP debug
// file and the listing. Each appears under its name only when the run commits it, so a
// failed run leaves no object or MAP file that could be taken for a good one (and no
// earlier run's file either); the listing is kept after a failure, since it shows where.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "assembler/common/object_records.h"
#include "assembler/common/output_file.h"
#include "debuginfo/map_writer.h"

namespace varnok::assembler {

class AssemblyOutputs {
public:
    // Each open returns false when its file cannot be created (nothing is then written).
    bool open_object(const std::filesystem::path& path, ObjectFormat format, std::string_view s_end_record,
                     std::string_view line_end = "\n");
    bool open_map(const std::filesystem::path& path, debuginfo::MapVariant variant, std::string_view first_file_name);
    bool open_listing(const std::filesystem::path& path);

    ObjectRecords* object() { return object_.get(); }
    debuginfo::MapFileWriter* map() { return map_ ? &*map_ : nullptr; }
    bool listing_open() const { return listing_file_.is_open(); }

    // Writes out what has collected of the object text once it has grown; false when the
    // write fails.
    bool spill_object() {
        if (object_text_.size() <= kSpill) return true;
        const bool ok = object_file_.write(object_text_);
        object_text_.clear();
        return checked(object_file_, ok);
    }
    // One listing line; false when writing failed.
    bool listing_line(std::string_view line) {
        listing_text_ += line;
        listing_text_ += '\n';
        if (listing_text_.size() <= kSpill) return true;
        const bool ok = listing_file_.write(listing_text_);
        listing_text_.clear();
        return checked(listing_file_, ok);
    }

    // Each commit writes the rest and puts the file under its name; false (and no file of
    // that name) when that fails. Committing what is not open succeeds.
    bool commit_listing();
    bool commit_object();
    bool commit_map();
    // The listing could not be written: no listing file at all.
    void drop_listing();
    // The run failed: no object or MAP file.
    void discard_object_and_map();
    // Which file last failed to be created or written, and why.
    const std::string& last_error() const { return last_error_; }

private:
    bool checked(const OutputFile& file, bool ok);
    static constexpr std::size_t kSpill = 1u << 16;

    OutputFile object_file_;
    std::string object_text_;
    std::unique_ptr<ObjectRecords> object_;
    std::filesystem::path map_path_;
    std::optional<debuginfo::MapFileWriter> map_;
    OutputFile listing_file_;
    std::string listing_text_;
    std::string last_error_;
};

}  // namespace varnok::assembler
