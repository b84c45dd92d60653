// Whatever a board sends reaches the data lines and the terminal byte by byte: nothing may
// crash, the line buffer stays bounded, the ring position stays inside the ring, and the
// cursor stays on the screen.
#include <cstdint>
#include <cstdlib>

#include "grapher/data_lines.h"
#include "grapher/terminal_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnok::grapher;
    for (GrapherVariant variant : {GrapherVariant::zindel, GrapherVariant::tilmora}) {
        DataLineModel lines(variant);
        TerminalModel terminal(40, 10);
        for (std::size_t i = 0; i < size; ++i) {
            const char c = static_cast<char>(data[i]);
            terminal.put(c);
            lines.process_char(c);
            if (lines.line_buffer().size() > 201 || lines.ring_position() >= lines.ring_size()) std::abort();
            if (terminal.cursor_row() < 0 || terminal.cursor_row() >= terminal.rows() || terminal.cursor_column() < 0 ||
                terminal.cursor_column() >= terminal.columns())
                std::abort();
            if (i == size / 2) terminal.resize(1 + data[i] % 90, 1 + data[i] % 30);
        }
        for (int ch = 0; ch < kChannels; ++ch)
            if (lines.scope_window(ch).size() != lines.ring_size()) std::abort();
        if (lines.char_count() != size) std::abort();
    }
    return 0;
}
