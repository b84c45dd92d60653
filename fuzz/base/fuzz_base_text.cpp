// Typed numbers, file names and status texts come from users and files: none may crash,
// and what parses must read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/kstring.h"
#include "base/status_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::int32_t value = 0;
    // Accepted text must survive a round trip in decimal and in hex. The hex goes through the
    // unsigned bit pattern: -1 becomes FFFFFFFF, and "$FFFFFFFF" has to parse as -1 again.
    if (varnok::text_to_integer(text, value)) {
        std::int32_t again = 1;
        if (!varnok::text_to_integer(varnok::long_to_text(value), again) || again != value) std::abort();
        if (!varnok::text_to_integer("$" + varnok::long_to_hex(static_cast<std::uint32_t>(value)), again) ||
            again != value)
            std::abort();
    }
    std::uint16_t word = 0;
    // Text accepted as a word must also parse as an integer of the same value. The reverse is not
    // required: 70000 does not fit 16 bits.
    if (varnok::text_to_word(text, word) && (!varnok::text_to_integer(text, value) || value != word)) std::abort();

    const std::string file = varnok::just_file_name(text);
    const std::string path = varnok::just_path_name(text);
    if (file.size() > text.size() || path.size() > text.size()) std::abort();
    (void)varnok::force_extension(text, "RUN");
    (void)varnok::default_extension(text, "s19");
    if (varnok::expand_tabs(text, 8).size() > varnok::kShortStringMax) std::abort();
    (void)varnok::add_backslash(text);

    varnok::VirtualClock clock;
    varnok::NullEventPump pump;
    varnok::SessionState state(clock, pump);
    varnok::NullStatusSink sink;
    varnok::StatusOutput status(state, &sink, varnok::StatusOptions{4, false});
    // An input of 5 bytes splits into 2 and 3; with 0 or 1 byte the first piece is empty.
    const std::size_t half = size / 2;
    status.write_status_text(text.substr(0, half));
    status.write_status_line(text.substr(half));
    status.write_status_text(text);
    // The bound is the 4 passed in StatusOptions, and it must hold whatever the three writes
    // contained.
    if (status.lines().size() > 4) std::abort();
    return 0;
}
