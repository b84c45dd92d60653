/*
 * Looks after the object, map and listing outputs of one run. Their contents gather in memory
 * after the open calls, and the commit calls write them to their final paths. A failed commit
 * removes the file at that path, and dropping or discarding an output does the same. Error texts
 * from the file operations end up in last_error_ by way of checked().
 */
#include "assembler/common/outputs.h"

namespace varnok::assembler {
namespace fs = std::filesystem;

namespace {

// A file that could not be replaced must not leave the earlier run's file to be taken
// for this run's.
void remove_file(const fs::path& path) {
    // The error code keeps a failed removal from throwing; the result is ignored.
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
}

}  // namespace

// Passes ok through unchanged, so it can wrap a whole chain of calls; an earlier message stays
// when the file has no error text.
bool AssemblyOutputs::checked(const OutputFile& file, bool ok) {
    if (!ok && !file.error().empty()) last_error_ = file.error();
    return ok;
}

bool AssemblyOutputs::open_object(const fs::path& path, ObjectFormat format, std::string_view s_end_record,
                                  std::string_view line_end) {
    if (!checked(object_file_, object_file_.open(path))) return false;
    object_ = std::make_unique<ObjectRecords>(object_text_, format, s_end_record, line_end);
    return true;
}

bool AssemblyOutputs::open_map(const fs::path& path, debuginfo::MapVariant variant, std::string_view first_file_name) {
    // The file itself is written when the run succeeds; make sure it can be created.
    OutputFile probe;
    if (!checked(probe, probe.open(path))) return false;
    map_path_ = path;
    map_.emplace(debuginfo::MapFileWriter::in_memory(variant, first_file_name));
    return true;
}

bool AssemblyOutputs::open_listing(const fs::path& path) { return checked(listing_file_, listing_file_.open(path)); }

bool AssemblyOutputs::commit_listing() {
    // An output that was not opened counts as success, so the caller can commit without asking
    // which ones were wanted.
    if (!listing_file_.is_open()) return true;
    const fs::path path = listing_file_.final_path();
    const bool ok = checked(listing_file_, listing_file_.write(listing_text_) && listing_file_.commit());
    listing_text_.clear();
    if (!ok) remove_file(path);
    return ok;
}

// Writes object_text_ as it stands. Bytes still pending in object_ are not flushed here, so its
// finish() has to come first.
bool AssemblyOutputs::commit_object() {
    if (!object_file_.is_open()) return true;
    const fs::path path = object_file_.final_path();
    const bool ok = checked(object_file_, object_file_.write(object_text_) && object_file_.commit());
    object_text_.clear();
    object_.reset();
    if (!ok) remove_file(path);
    return ok;
}

bool AssemblyOutputs::commit_map() {
    if (!map_) return true;
    const debuginfo::MapWriteError e = map_->finish();
    OutputFile out;
    // The chain stops at the first failure: if finish() reports an error, nothing is opened or
    // written.
    const bool ok = checked(out, e == debuginfo::MapWriteError::none && out.open(map_path_) &&
                                     out.write(map_->bytes()) && out.commit());
    map_.reset();
    if (!ok) remove_file(map_path_);
    return ok;
}

void AssemblyOutputs::drop_listing() {
    const fs::path path = listing_file_.final_path();
    listing_file_.discard();
    listing_text_.clear();
    remove_file(path);
}

// Touches just what is still pending: a committed map has already reset map_, so its file stays in
// place.
void AssemblyOutputs::discard_object_and_map() {
    if (object_file_.is_open()) {
        const fs::path path = object_file_.final_path();
        object_file_.discard();
        remove_file(path);
    }
    object_text_.clear();
    object_.reset();
    if (map_) {
        map_->abandon();
        map_.reset();
        remove_file(map_path_);
    }
}

}  // namespace varnok::assembler
