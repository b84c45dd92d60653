#pragma once
// Quorvelw, the HCS08 cross assembler: one run turns one source file into S-records, a
// listing, a MAP debug file and an error file, as the command-line letters ask.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/hcs08/progress_view.h"

namespace varnok::asm08 {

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

// Wall-clock date and time for the listing title; tests inject a fixed one.
struct DateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
using DateTimeSource = std::function<DateTime()>;
DateTime local_date_time();  // the system's local time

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

// What the progress window shows when a file cannot be read or the error file written.
inline constexpr std::string_view kIoErrorStatus = "I/O Error";
inline constexpr std::string_view kIoErrorDetail = "Problem accessing files.";

struct RunResult {
    // io_error: a file could not be read, or the error file written ("I/O Error").
    enum class Outcome { described, success, failed, io_error };
    Outcome outcome = Outcome::failed;
    int error_number = 0;      // the error that ended the run (99: listing write failure)
    int exit_code = 0;         // under "^": error_number, or 100 after an I/O error; else 0
    bool no_wait = false;      // "^" was given
    bool quiet = false;        // "Q" was given
    std::string status_detail; // the located message line shown for an error
    std::uint32_t total_lines = 0;
};

// The whole run. `args` are the command-line arguments after the program name.
RunResult run_assembly(std::span<const std::string> args, ProgressView& view, const RunHooks& hooks = {});

// Option parsing alone: the letters after the file name. Returns 0 or the error number
// (68 or 46) of the first bad argument; `options` holds what was read up to it.
int parse_option_arguments(std::span<const std::string> args, Options& options);

}  // namespace varnok::asm08
