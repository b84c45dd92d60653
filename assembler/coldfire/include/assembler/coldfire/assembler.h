#pragma once
// Quorvel32w, the ColdFire/CPU32 cross assembler: one run turns one source file into an
// S-record or Intel hex object file, a listing and a MAP debug file, as the option letters
// ask, and always leaves a result file beside the source.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/common/listing.h"
#include "assembler/common/program.h"
#include "assembler/common/progress_view.h"

namespace varnok::asmcf {

using assembler::DateTime;
using assembler::ProgressView;
using assembler::RunResult;
using assembler::shorten_path;

inline constexpr std::string_view kCaption = "QUORVELCFZ";  // progress window and description
inline constexpr std::string_view kVersion = "3.12";

// The driver settings, from the option letters after the file name.
struct Options {
    bool listing = false;         // L
    bool object = false;          // S or H
    char object_format = 's';     // 's' S-records, 'h' Intel hex; the last of S and H wins
    bool map = false;             // D
    bool macro_lines = false;     // M
    bool include_lines = false;   // I
    bool show_window = true;      // Q clears it
    bool no_wait = false;         // ^
};
// The letters after the file name: only the first character of each word counts.
Options parse_options(std::span<const std::string> words);

// One pass-2 line as the run encoded it (for tools and tests).
struct EncodedLine {
    std::string file;        // file name as the run holds it
    std::uint32_t line = 0;  // line number in that file
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
    std::string text;        // the source line
    bool from_macro = false;
};

struct RunHooks {
    assembler::DateTimeSource clock;                  // default: local time
    std::function<void(const EncodedLine&)> on_line;  // optional
    // Asked before a label, macro line or size choice is stored; true makes that store
    // fail as if memory ran out (lets tests reach error 27).
    std::function<bool()> refuse_memory;
};

// What the engine hands back to the driver.
struct EngineResult {
    int error_kind = 0;         // 0 success, 1 error in the source, 2 aborted by the user
    int error_code = 0;
    std::string error_file;     // "!" + ... for the main file, else the include file's name
    std::uint16_t error_line = 0;
    std::string error_message;
    std::string error_text;     // the text of the source line in error
    std::int32_t lines_assembled = 0;
};

// The whole run. `args` are the command-line arguments after the program name.
RunResult run_assembly(std::span<const std::string> args, ProgressView& view, const RunHooks& hooks = {});

// The description window's texts, and the program as the shared shell runs it.
assembler::DescriptionTexts description_texts();
assembler::ProgramSpec program_spec();

}  // namespace varnok::asmcf
