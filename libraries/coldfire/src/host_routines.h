#pragma once
// The host's three routines (status text, write setting, read setting) and what the library
// builds on them: messages to the host, and settings kept in the host's own store.
#include <cstdint>
#include <string>
#include <string_view>

#include "tavrin_cfz.h"

namespace varnok::tavrin_cfz {

class HostRoutines {
public:
    static constexpr std::int32_t kReadBufferSize = 249;
    static constexpr std::size_t kMessageLimit = 255;

    // The host's record; null members stand for absent routines.
    void set(const tavrin_cfz_host_routines& record) { record_ = record; }
    const tavrin_cfz_host_routines& record() const { return record_; }
    bool has_reader() const { return record_.read_setting != nullptr; }

    // `host_status_text`: the status routine gets the text (when there is one).
    void host_status_text(std::string_view text) const;
    // `host_message`: "U", the text and a line feed, cut to 255 characters.
    void host_message(std::string_view text) const;

    // `host_read_string_setting`: the default without a read routine; otherwise the host's
    // answer, or the default when the answer is empty.
    std::string read_string(std::string_view section, std::string_view key, std::string_view def) const;
    // `host_read_integer_setting`: the answer as decimal or "$" hexadecimal; the default when
    // it is neither.
    std::int32_t read_integer(std::string_view section, std::string_view key, std::int32_t def) const;
    // `host_write_string_setting` / `host_write_integer_setting`: nothing without a write
    // routine.
    void write_string(std::string_view section, std::string_view key, std::string_view value) const;
    void write_integer(std::string_view section, std::string_view key, std::int32_t value) const;

private:
    tavrin_cfz_host_routines record_{};
};

} // namespace varnok::tavrin_cfz
