// The run as a whole: command line, the engine's set-up and end, the result file, and how
// the progress window is left.
#include "base/kstring.h"
#include "platform/paths.h"
#include "run.h"

namespace varnok::asmcf {
namespace fs = std::filesystem;

namespace {

// "FILE(LINE)" of an error in the source: the main source as named on the command line, or
// the include file as it was opened.
std::string error_location(const EngineResult& r, const std::string& main_name) {
    // "!" is the mark that set_error() and execute() store for the main source; it is replaced
    // here by the name from the command line.
    const std::string file = !r.error_file.empty() && r.error_file[0] == '!' ? main_name : r.error_file;
    return file + "(" + std::to_string(r.error_line) + ")";
}

bool name_start(char c) { return assembler::is_letter(c) || c == '_'; }
// A dot is not a name character, so in `COUNT.W` the name is COUNT and the size mark is left over.
bool name_char(char c) { return name_start(c) || assembler::is_digit(c); }
bool ends_at_size_mark(char c) { return c == '.'; }

assembler::ExprDialect make_dialect() {
    assembler::ExprDialect d;
    d.name_start = name_start;
    d.name_char = name_char;
    d.complement = false;
    d.safe_divide = false;
    d.blanks_in_brackets = false;
    d.brackets_match_kind = false;
    d.stop_at_unmatched_close = true;
    d.ends_operand = ends_at_size_mark;
    d.local_names_first = false;
    // The same limit as source_rules_.local_label_max in the constructor; the two have to stay
    // equal.
    d.local_name_max = 11;
    d.divide_by_zero_invalid_in_pass1 = false;
    d.err_syntax = kErrExpression;
    d.err_parens = d.err_brackets = d.err_braces = kErrExpression;
    // Both zero divisions share error 19; only the detail texts set below tell them apart.
    d.err_divide_by_zero = kErrParameter;
    d.err_remainder_by_zero = kErrParameter;
    d.divide_detail = kDetailDivideByZero;
    d.remainder_detail = kDetailModulusZero;
    return d;
}

// Filled by dynamic initialisation, so no Run should be created from another file's static
// initialiser.
const assembler::ExprDialect kDialect = make_dialect();

std::string banner() { return "QUORVELCF - Quorvel - Version " + std::string(kVersion) + " - SLD"; }

}  // namespace

// A letter can only switch its setting one way, and no later word takes it back. `HEX` works like
// `H`, while `-S` is ignored because its first character is the dash.
Options parse_options(std::span<const std::string> words) {
    Options o;
    for (const std::string& w : words) {
        // An empty word has no first character to look at.
        if (w.empty()) continue;
        switch (upcase_char(w[0])) {
        case 'S': o.object = true; o.object_format = 's'; break;
        case 'H': o.object = true; o.object_format = 'h'; break;
        case 'L': o.listing = true; break;
        case 'D': o.map = true; break;
        case 'M': o.macro_lines = true; break;
        case 'I': o.include_lines = true; break;
        case 'Q': o.show_window = false; break;
        case '^': o.no_wait = true; break;
        default: break;  // C (no cycle counts here) and anything else
        }
    }
    return o;
}

assembler::DescriptionTexts description_texts() {
    const std::string caption(kCaption);
    assembler::DescriptionTexts t;
    t.caption = "Quorvel for Windows";
    t.version_line = caption + " - Version " + std::string(kVersion);
    t.maker = "Varnok, Inc.";
    t.intro = "To use QUORVEL32 for Windows, modify the Command Line in the Program Item Properties as shown below:";
    t.usage = "(drive):\\(path)...\\" + caption + ".EXE filename [S L D H C M I Q]";
    t.where = "where:";
    t.options = {
        "filename - file to assemble (default extension is .ASM)",
        "S - optional parameter to generate Motorola S19 object file",
        "L - optional parameter to generate LISTING file",
        "D - optional parameter to generate VNK DEBUG map file",
        "H - optional parameter to generate Intel HEX object file",
        "C - optional parameter to show cycle counts in listing file",
        "M - optional parameter to expand MACROS in listing file",
        "I - optional parameter to expand INCLUDE files in listing file",
        "Q - optional parameter to suppress screen writes except errors",
    };
    t.note = "All parameters default to off. Parameters must be separated by spaces and may be in any order.";
    t.example = "Example: C:\\VNK\\" + caption + ".EXE MYFILE S L D";
    t.options_in_box = false;
    return t;
}

assembler::ProgramSpec program_spec() {
    assembler::ProgramSpec spec;
    spec.application_name = "Quorvel for Windows";
    spec.program_name = "Quorvel32w";
    spec.version = "Version " + std::string(kVersion);
    // No hooks are passed on, so the program runs with the local clock, no line callback and no
    // refused memory; tests call run_assembly() with their own.
    spec.run = [](std::span<const std::string> args, ProgressView& view) { return run_assembly(args, view); };
    spec.description = description_texts();
    return spec;
}

// A new Run for each call, so symbols, errors and options do not carry over between runs.
RunResult run_assembly(std::span<const std::string> args, ProgressView& view, const RunHooks& hooks) {
    Run run(view, hooks);
    return run.execute(args);
}

// source_rules_ is declared before src_ and src_ before line_, and members are built in that
// order: src_ needs the rules object to exist, and line_ refers to the line inside src_. The
// pager's callback holds `this`, so a Run has to stay where it was built.
Run::Run(ProgressView& view, const RunHooks& hooks)
    : view_(view),
      hooks_(hooks),
      src_(source_rules_, *this),
      line_(src_.line),
      expressions_(kDialect),
      pager_(*this, [this](int page, std::size_t width) { return page_line(page, width); }) {
    // Only the run's own copy of the hooks gets the default clock; the caller's stays as it was.
    if (!hooks_.clock) hooks_.clock = assembler::local_date_time;
    source_rules_.count_expansion_lines = true;
    source_rules_.final_empty_line = true;
    source_rules_.label_start = name_start;
    source_rules_.local_label_max = 11;
    source_rules_.err_label_too_long = kErrMacroLabelTooLong;
    source_rules_.err_parameter = kErrMacroParameter;
    ctx_.case_sensitive = false;
    ctx_.label_limit = 16;
}

// Goes from the command line to the finished result: options, source path, both passes, result
// file, then the window. The exits for no arguments and for a missing source come before
// assemble_source(), so they create no output file.
RunResult Run::execute(std::span<const std::string> args) {
    RunResult result;
    view_.set_captions(kCaption, "Quorvel for Windows");
    view_.show_status_detail("");
    if (args.empty()) {
        result.outcome = RunResult::Outcome::described;
        return result;
    }
    // args[0] is the source file; subspan(1) relies on the check for empty arguments above.
    opt_ = parse_options(args.subspan(1));
    result.no_wait = opt_.no_wait;
    result.quiet = !opt_.show_window;
    main_name_ = default_extension(args[0], "ASM");
    std::optional<fs::path> found;
    // A name with a wildcard is not resolved at all and ends as a missing source.
    if (main_name_.find_first_of("*?") == std::string::npos) found = resolve_path(main_name_);
    std::error_code ec;
    // A folder is refused here too. With `ec` given, a failing file query counts as "not a regular
    // file" instead of throwing.
    if (!found || !fs::is_regular_file(*found, ec)) return missing_source(main_name_);
    main_path_ = *found;
    source_dir_ = main_path_.parent_path();
    // Outputs are named by appending to this path with concat(). `a.b.asm` becomes `a.b` and its
    // listing `a.b.lst`; replacing the extension again would give `a.lst`.
    base_path_ = fs::path(main_path_).replace_extension();
    const std::string shown = shorten_path(upper_case(main_name_));
    view_.show_main_file(shown);
    view_.show_current_file(shown);
    view_.place_window(opt_.show_window);

    EngineResult engine;
    try {
        engine = assemble_source();
    } catch (const assembler::IoFault& fault) {
        // Set before write_result_file(), which fills io_fault_ only when it is empty, so the read
        // fault stays the one reported.
        io_fault_ = "Cannot read " + fault.file;
        // The exception skipped the end of assemble_source(), so the outputs and sources it would
        // have closed are closed here.
        close_outputs(false);
        src_.close_all();
        engine.error_kind = 1;
        engine.error_file = "!";
        engine.error_line = 0;
        engine.error_message = std::string(assembler::kIoErrorStatus) + " - " +
                               std::string(assembler::kIoErrorDetail) + "  " + fault.file;
        // Said in the result file too, so that an editor does not take an earlier
        // run's result for this one.
        write_result_file(engine, main_name_);
        return io_error(result);
    }
    result.total_lines = static_cast<std::uint32_t>(engine.lines_assembled);
    // If the result file cannot be written, even a successful assembly is reported as an I/O
    // error, although its output files are already in place.
    if (!write_result_file(engine, main_name_)) return io_error(result);
    switch (engine.error_kind) {
    case 0:
        if (opt_.show_window) {
            view_.show_status("Successful assembly", false);
            view_.show_total_lines(result.total_lines);
        }
        result.outcome = RunResult::Outcome::success;
        // Both `^` and Q end the program without waiting, since in quiet mode there is no message
        // to be read.
        result.end_at_once = opt_.no_wait || !opt_.show_window;
        break;
    case 2:
        if (opt_.show_window) {
            view_.show_status("Assembly aborted", true);
            view_.show_total_lines(result.total_lines);
        }
        result.outcome = RunResult::Outcome::failed;
        result.status = "Assembly aborted";
        result.status_detail = engine.error_message;
        result.error_number = engine.error_code;
        result.end_at_once = opt_.no_wait || !opt_.show_window;
        break;
    default:
        // An error in the source is shown even in quiet mode.
        view_.show_status("Error in Assembly", true);
        view_.show_status_detail(engine.error_message);
        view_.show_total_lines(result.total_lines);
        view_.place_window(true);
        result.outcome = RunResult::Outcome::failed;
        result.status = "Error in Assembly";
        result.status_detail = engine.error_message;
        result.location = error_location(engine, main_name_);
        result.error_number = engine.error_code;
        // Unlike the other outcomes, Q alone does not end the program here: the window has just
        // been shown and the message should stay readable.
        result.end_at_once = opt_.no_wait;
        break;
    }
    view_.enable_ok_button();
    // With `^` the caller gets the error code itself, so an undefined label gives 18 and an abort
    // 26. Without it a failed assembly leaves exit_code at its default.
    if (opt_.no_wait && result.outcome == RunResult::Outcome::failed) result.exit_code = result.error_number;
    return result;
}

// A file could not be read, or the result file written: "I/O Error" in the window.
RunResult Run::io_error(RunResult result) {
    view_.show_status(assembler::kIoErrorStatus, true);
    view_.show_status_detail(assembler::kIoErrorDetail);
    view_.enable_ok_button();
    view_.place_window(true);
    result.outcome = RunResult::Outcome::io_error;
    result.status_detail = assembler::kIoErrorDetail;
    result.location = io_fault_;
    // The exit number is set only for `^`; a run that waits for the user ends with 0.
    result.exit_code = opt_.no_wait ? assembler::kIoErrorExit : 0;
    result.end_at_once = opt_.no_wait;
    return result;
}

// No source: said in the window only; no result file is written (an earlier one stays).
RunResult Run::missing_source(const std::string& name) {
    view_.show_main_file("");
    view_.show_current_file("");
    view_.show_status("Error in Assembly", true);
    const std::string detail = "File " + name + " Not Found";
    view_.show_status_detail(detail);
    view_.enable_ok_button();
    view_.place_window(true);
    // This is a new result, not the one execute() began, so no_wait and quiet have to be filled in
    // again.
    RunResult result;
    result.outcome = RunResult::Outcome::failed;
    result.status = "Error in Assembly";
    result.status_detail = detail;
    result.no_wait = opt_.no_wait;
    result.quiet = !opt_.show_window;
    result.end_at_once = opt_.no_wait;
    result.exit_code = opt_.no_wait ? assembler::kIoErrorExit : 0;
    return result;
}

// Writes the .ERR file next to the source, for success, abort and error alike. Returns false if it
// could not be opened or committed, and the caller then reports an I/O error.
bool Run::write_result_file(const EngineResult& r, const std::string& main_name) {
    std::vector<std::string> lines = {"", banner(), "Varnok, Inc.", ""};
    const std::string total = "Total lines assembled : " + std::to_string(r.lines_assembled);
    switch (r.error_kind) {
    case 0:
        lines.insert(lines.end(), {"", "Successful assembly - No errors.", total, ""});
        break;
    case 2:
        lines.insert(lines.end(), {main_name + "(0): " + r.error_message, total, ""});
        break;
    default:
        lines.insert(lines.end(), {"", r.error_text, error_location(r, main_name) + ": " + r.error_message, "", total, ""});
        break;
    }
    assembler::OutputFile out;
    bool ok = out.open(fs::path(base_path_).concat(".ERR"));
    if (ok) {
        for (const std::string& l : lines) {
            out.write(l);
            // Line ends are written as CR LF explicitly, whatever the host system uses.
            out.write("\r\n");
        }
        ok = out.commit();
    }
    // An earlier fault, such as an unreadable source, is kept because it is the cause the user
    // needs to see.
    if (!ok && io_fault_.empty()) io_fault_ = out.error();
    return ok;
}

// Records the error together with its place and source text. It has to be called while src_ and
// line_ still stand at the failing line, since both are read at once.
void Run::set_error(int code, std::string_view detail) {
    if (error_code_ != 0) return;
    // An empty detail leaves detail_ alone, so a text stored there earlier still reaches
    // error_message().
    if (!detail.empty()) detail_ = detail;
    error_code_ = code;
    // With an include file open the error is placed in that file, except for an abort, which is
    // always charged to the main source.
    const bool in_main = src_.open_files() <= 1 || code == kErrAborted;
    error_.error_code = code;
    error_.error_file = in_main ? "!" : src_.location_name();
    error_.error_line = static_cast<std::uint16_t>(in_main ? src_.main_file_line() : src_.location_line());
    error_.error_message = error_message(code, line_.from_macro && code != kErrAborted, detail_);
    error_.error_text = line_.text;
}

// assemble_source() and execute() have no handler for LineStop, so opening and committing outputs
// use set_error() instead; fail() is for code that works on a source line.
void Run::fail(int code, std::string_view detail) {
    set_error(code, detail);
    throw LineStop{};
}

// The numbers set in make_dialect() are already ErrorCode values and pass through unchanged.
// Because fail() throws, the evaluator does not get control back.
void Run::report(int number, std::string_view detail) { fail(number, detail); }

void Run::file_resumed(const assembler::SourceFile& file) {
    view_.show_current_file(shorten_path(upper_case(file.name)));
}

void Run::line_counted() {
    // The window is refreshed only at totals of 51, 102, 153 and so on, which keeps display work
    // small; assemble_source() shows the exact figures at the end.
    if (src_.total_lines() % 51 == 0) {
        view_.show_total_lines(src_.total_lines());
        view_.show_current_line(src_.location_line());
    }
}

// Opens the requested outputs before pass 1. A failed open clears its option and records an error
// but does not stop the others from being tried; set_error() keeps the first failure, and
// assemble_source() then skips both passes.
void Run::start_outputs() {
    if (opt_.object &&
        !out_.open_object(fs::path(base_path_).concat(opt_.object_format == 'h' ? ".hex" : ".s19"),
                          opt_.object_format == 'h' ? assembler::ObjectFormat::intel_hex
                                                    : assembler::ObjectFormat::s_records,
                          "S804000000FB")) {
        opt_.object = false;
        set_error(kErrObjectWrite);
    }
    if (opt_.map && !out_.open_map(fs::path(base_path_).concat(".map"), debuginfo::MapVariant::current,
                                   main_path_.generic_string())) {
        opt_.map = false;
        set_error(kErrListingOrMapWrite);
    }
    if (opt_.listing) {
        if (!out_.open_listing(fs::path(base_path_).concat(".lst"))) {
            opt_.listing = false;
            set_error(kErrListingOrMapWrite);
        } else {
            // The clock is read before pass 1, so the heading text carries the time the run
            // started.
            const assembler::DateTime now = hooks_.clock();
            page_text_ = pad_right(main_path_.filename().string(), 20) + "   Assembled with QUORVELCFW " +
                         assembler::date_text(now) + "  " + assembler::time_text(now) + "  PAGE ";
        }
    }
}

// A good run puts its files under their names; a failed one leaves no object or MAP file
// and keeps the listing, which shows where it stopped.
void Run::close_outputs(bool success) {
    if (!success) {
        // The outcome of this commit is not checked: the run has already failed, and its first
        // error is the one to report.
        out_.commit_listing();
        out_.discard_object_and_map();
        return;
    }
    // Listing, object and MAP are committed in this order, the last two only while no error is
    // recorded. If any step fails, the last line discards object and MAP together, so that one is
    // not left without the other.
    if (!out_.commit_listing()) set_error(kErrListingOrMapWrite);
    if (error_code_ == 0 && !out_.commit_object()) set_error(kErrObjectWrite);
    if (error_code_ == 0 && !out_.commit_map()) set_error(kErrListingOrMapWrite);
    if (error_code_ != 0) out_.discard_object_and_map();
}

// Runs both passes and packs the outcome into an EngineResult. Running out of memory during the
// passes becomes error 27 here, while an IoFault goes on to execute().
EngineResult Run::assemble_source() {
    error_code_ = 0;
    detail_.clear();
    error_ = EngineResult{};
    start_outputs();
    view_.show_status("Pass 1 : Reading", false);
    if (error_code_ == 0) {
        try {
            run_pass(1);
            // Pass 2 needs the labels of a complete pass 1, so an error in the first pass ends the
            // work here.
            if (error_code_ == 0) {
                view_.show_status("Pass 2 : Assembling", false);
                if (opt_.listing) {
                    listing_on_ = true;
                    pager_.page_header();
                }
                run_pass(2);
            }
            // The symbol table comes only after a pass 2 without errors, and only if the listing
            // is still on and there are symbols to show.
            if (error_code_ == 0 && listing_on_ && !symbols_.empty()) list_symbol_table();
        } catch (const std::bad_alloc&) {
            set_error(kErrOutOfMemory);
        }
    }
    view_.show_total_lines(src_.total_lines());
    view_.show_current_line(src_.location_line());
    EngineResult r;
    if (error_code_ == 0) {
        // The object output is finished before close_outputs() commits it.
        if (out_.object()) out_.object()->finish();
        close_outputs(true);
    }
    // A second test instead of an else, because close_outputs(true) can itself record an error
    // when a commit fails.
    if (error_code_ != 0) {
        // The closing lines have to go into the listing before close_outputs(false) commits it.
        if (listing_on_ && out_.listing_open()) {
            pager_.text(" ***** FATAL ERROR ***** ASSEMBLY ABORTED *****", 26);
            pager_.text(error_.error_message, 26);
        }
        close_outputs(false);
        // The copy replaces all of `r`, and set_error() leaves error_kind at 0, so the kind is set
        // afterwards.
        r = error_;
        r.error_kind = error_code_ == kErrAborted ? 2 : 1;
    }
    // The total is read before close_all() ends the use of the source stack.
    r.lines_assembled = static_cast<std::int32_t>(src_.total_lines());
    src_.close_all();
    symbols_.clear();
    return r;
}

}  // namespace varnok::asmcf
