// Strelka's parameter file, written by build scripts and by hand: any text parses or is
// refused with a reason, and the command's words, quoted again, split back into the same
// words (what runs is what the file said). Nothing is run.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "platform/command_line.h"
#include "tools/strelka.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnok::tools;
    std::string error;
    const auto params = parse_strelka_parameters(varnok::fuzz::as_text(data, size), &error);
    if (!params) {
        if (error.empty()) std::abort();
        return 0;
    }
    if ((params->stdout_file && params->stdout_file->empty()) || (params->stderr_file && params->stderr_file->empty()))
        std::abort();
    error.clear();
    const auto words = varnok::split_command_line(params->command, &error);
    if (!words) {
        if (error.empty()) std::abort();
        return 0;
    }
    const auto back = varnok::split_command_line(varnok::join_command_line(*words), &error);
    if (!back || *back != *words) std::abort();
    std::string always;
    for (const auto& w : *words) always += varnok::quote_command_word(w, true) + " ";
    const auto again = varnok::split_command_line(always, &error);
    if (!again || *again != *words) std::abort();
    return 0;
}
