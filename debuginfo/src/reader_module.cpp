/*
 * Builds error texts from a bare code through a temporary state, and opens load files through the
 * state's file source or directly.
 */
#include "debuginfo/reader_module.h"


namespace varnok::debuginfo {

std::string ReaderModule::error_text_of(std::uint8_t code) {
    ReaderState state;
    state.error_code = code;
    error_text(state);
    return state.error_text;
}

std::shared_ptr<const LoadFile> read_load_file(const ReaderState& state, const std::filesystem::path& path) {
    return state.files ? state.files->get(path) : LoadFile::open(path);
}

}  // namespace varnok::debuginfo
