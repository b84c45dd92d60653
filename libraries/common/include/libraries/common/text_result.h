#pragma once
// Texts a C export returns point into a buffer of the library that the next such call
// overwrites. The buffer is the calling thread's own, so a host thread never reads a text
// another thread is overwriting; within one thread the rule stays as it is.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace varnok::libraries {

// Copies `text` (cut to `Capacity` characters) into the calling thread's buffer number `Slot`
// and returns it NUL-terminated.
template <int Slot, std::size_t Capacity = 255>
const char* text_result(std::string_view text) noexcept {
    thread_local std::array<char, Capacity + 1> buffer{};
    const std::size_t n = std::min(text.size(), Capacity);
    std::copy_n(text.data(), n, buffer.data());
    buffer[n] = '\0';
    return buffer.data();
}

} // namespace varnok::libraries
