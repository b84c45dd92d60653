#pragma once
// Quorvelw, the HCS08 cross assembler: one run turns one source file into S-records, a
// listing, a MAP debug file and an error file, as the command-line letters ask.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/common/listing.h"
#include "assembler/common/program.h"
#include "assembler/common/progress_view.h"

namespace varnok::asm08 {

using assembler::DateTime;
using assembler::DateTimeSource;
using assembler::DescriptionTexts;
using assembler::kIoErrorDetail;
using assembler::kIoErrorStatus;
using assembler::local_date_time;
using assembler::pad_count;
using assembler::ProgressView;
using assembler::RunResult;
using assembler::shorten_path;

inline constexpr std::string_view kProductName = "QuorvelHCS08_Pro";
inline constexpr std::string_view kProductVersion = "1.00";

// The run's options, filled from the command line and read-only afterwards.
struct Options {
    bool case_sensitive = false;  // A
    bool listing = false;         // L
    bool srecords = false;        // S
    bool map = false;             // D
    bool older_map = false;       // O
    bool map_listing_lines = false;  // DL
    bool cycles = false;          // C
    bool macro_lines = false;     // M
    bool include_lines = false;   // I
    bool cross_reference = false; // X
    bool quiet = false;           // Q
    bool continue_after_errors = false;  // E
    bool no_wait = false;         // ^
    int label_limit = 255;        // Tn
    int map_label_limit = 255;    // Un
    int tab_width = 1;            // Bn
    int base = 16;                // Rn
};

// One pass-2 line as the run encoded it (for tools and tests).
struct EncodedLine {
    std::string file;        // file name as the run holds it
    std::uint32_t line = 0;  // line number in that file
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;  // bytes the line produced (one unit for fills)
    std::string text;        // the source line
    bool from_macro = false;
};
using LineObserver = std::function<void(const EncodedLine&)>;

// What the run keeps growing as it reads the source; running out of memory in each is
// reported with its own error number.
enum class Store : std::uint8_t {
    temporaries,        // segments and size choices (error 23)
    condition_stack,    // open IF blocks (error 27)
    labels,             // symbols, cross references, condition names (error 43)
    macro_definitions,  // macro bodies (error 54)
    macro_nesting,      // expansions in progress (error 81)
};
// Asked before a store grows; true makes that growth fail as if memory ran out.
using MemoryRefusal = std::function<bool(Store)>;

struct RunHooks {
    DateTimeSource clock;        // default: local_date_time
    LineObserver on_line;        // optional
    MemoryRefusal refuse_memory; // optional; lets tests reach the out-of-memory errors
};

// The whole run. `args` are the command-line arguments after the program name. A failed
// run's error number is 99 for a listing that could not be written.
RunResult run_assembly(std::span<const std::string> args, ProgressView& view, const RunHooks& hooks = {});

// Option parsing alone: the letters after the file name. Returns 0 or the error number
// (68 or 46) of the first bad argument; `options` holds what was read up to it.
int parse_option_arguments(std::span<const std::string> args, Options& options);

// The description window's texts, and the program as the shared shell runs it.
DescriptionTexts description_texts();
assembler::ProgramSpec program_spec();

}  // namespace varnok::asm08
