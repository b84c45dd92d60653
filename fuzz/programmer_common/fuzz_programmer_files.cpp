// Files the programmers read from users: serial-number files and object S-records. None may
// crash; a serial file that parses writes back to a text that parses the same, and a decoded
// image holds only chunks of 1 to 256 bytes in address order.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "programmer/common/object_image.h"
#include "programmer/common/serial_numbers.h"
#include "scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    varnok::programmer::SerialNumberFile serial;
    if (serial.parse(text)) {
        varnok::programmer::SerialNumberFile again;
        if (!again.parse(serial.text()) || again.text() != serial.text()) std::abort();
        (void)serial.display_text();
        (void)serial.next_serial_number();
    }

    static const varnok::fuzz::ScratchDir dir("programmer_files");
    const std::string path = dir.write("f.s19", text).string();
    varnok::programmer::ObjectImage image;
    if (image.load_srecord_file(path)) {
        std::uint64_t previous = 0;
        for (const auto& chunk : image.chunks()) {
            if (chunk.data.empty() || chunk.data.size() > varnok::programmer::kMaxChunkBytes) std::abort();
            if (chunk.address < previous) std::abort();
            previous = chunk.address;
        }
    }
    return 0;
}
