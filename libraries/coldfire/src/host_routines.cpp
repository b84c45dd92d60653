#include "host_routines.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/kstring.h"
#include "platform/text.h"

namespace varnok::tavrin_cfz {

namespace {

// Blanks and control characters off both ends, as the host routines get their texts.
std::string host_text(std::string_view text) { return std::string(text::trim(text)); }

} // namespace

void HostRoutines::host_status_text(std::string_view text) const {
    if (!record_.status)
        return;
    const std::string z(text);
    record_.status(z.c_str());
}

void HostRoutines::host_message(std::string_view text) const {
    std::string message = "U";
    message += text;
    message += '\n';
    if (message.size() > kMessageLimit)
        message.resize(kMessageLimit);
    host_status_text(message);
}

std::string HostRoutines::read_string(std::string_view section, std::string_view key, std::string_view def) const {
    if (!record_.read_setting)
        return std::string(def);
    const std::string s = host_text(section), k = host_text(key), d = host_text(def);
    // The buffer the host fills: the default in it, and a NUL at its end whatever the host
    // leaves there, so an answer without one is cut rather than read past.
    std::array<char, kReadBufferSize> buffer{};
    const std::size_t n = std::min(d.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), d.data(), n);
    record_.read_setting(s.c_str(), k.c_str(), kReadBufferSize, buffer.data());
    buffer.back() = '\0';
    const std::string answer(buffer.data());
    return answer.empty() ? std::string(def) : answer;
}

std::int32_t HostRoutines::read_integer(std::string_view section, std::string_view key, std::int32_t def) const {
    std::int32_t value = 0;
    return text_to_long(read_string(section, key, long_to_text(def)), value) ? value : def;
}

void HostRoutines::write_string(std::string_view section, std::string_view key, std::string_view value) const {
    if (!record_.write_setting)
        return;
    const std::string s = host_text(section), k = host_text(key), v = host_text(value);
    record_.write_setting(s.c_str(), k.c_str(), v.c_str());
}

void HostRoutines::write_integer(std::string_view section, std::string_view key, std::int32_t value) const {
    write_string(section, key, long_to_text(value));
}

} // namespace varnok::tavrin_cfz
