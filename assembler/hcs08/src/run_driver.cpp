// The run as a whole: command line, output files, the error routine and the end of a run.
#include "base/kstring.h"
#include "platform/paths.h"
#include "run.h"

namespace varnok::asm08 {
namespace fs = std::filesystem;

namespace {

// One option argument (upper case); 0 or the error number it gives.
int apply_option(const std::string& arg, Options& o) {
    if (arg.size() == 1) {
        switch (arg[0]) {
        case 'A': o.case_sensitive = true; return 0;
        case 'C': o.cycles = true; return 0;
        case 'D': o.map = true; return 0;
        case 'E': o.continue_after_errors = true; return 0;
        case 'I': o.include_lines = true; return 0;
        case 'L': o.listing = true; return 0;
        case 'M': o.macro_lines = true; return 0;
        case 'O': o.older_map = true; o.map = true; return 0;
        case 'Q': o.quiet = true; return 0;
        case 'S': o.srecords = true; return 0;
        case 'X': o.cross_reference = true; return 0;
        case '^': o.no_wait = true; return 0;
        default:
            o.listing = o.srecords = o.map = false;
            return kErrCommandLine;
        }
    }
    if (arg == "DL") {
        o.map = o.listing = o.map_listing_lines = true;
        return 0;
    }
    if (arg.size() > 1 && (arg[0] == 'B' || arg[0] == 'T' || arg[0] == 'U')) {
        std::uint16_t n = 0;
        if (!text_to_word(std::string_view(arg).substr(1), n) || n < 1 || n > 255) return kErrCommandLine;
        int& target = arg[0] == 'B' ? o.tab_width : arg[0] == 'T' ? o.label_limit : o.map_label_limit;
        target = n;
        return 0;
    }
    if (arg.size() > 1 && arg[0] == 'R') {
        std::uint16_t n = 0;
        if (!text_to_word(std::string_view(arg).substr(1), n) || (n != 2 && n != 8 && n != 10 && n != 16))
            return kErrBase;
        o.base = n;
        return 0;
    }
    return kErrCommandLine;
}

bool has_extension(std::string_view name) { return extension_dot(name) != std::string_view::npos; }

std::string two_digits(int n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? " " + s : s;
}

}  // namespace

DescriptionTexts description_texts() {
    DescriptionTexts t;
    t.caption = std::string(kProductName) + " for Windows";
    t.version_line = std::string(kProductName) + " - Version " + std::string(kProductVersion);
    t.maker = "Varnok, Inc.";
    t.intro = "To use " + std::string(kProductName) +
              " for Windows, modify the Command Line in the Program Item Properties as shown below:";
    t.usage = "(drive):\\(path)...\\QuorvelHCS08_Pro.exe filename [A L S D C M I Q Tn Un E Bn Rn X ^]";
    t.where = "where:";
    t.options = {
        "filename  - required file name  (.ASM is the default extension)",
        "A  - Allow cAse sensitivity  (default=off)",
        "L  - generate Listing file  (default=off)",
        "S  - generate Motorola S19 object file  (default=off)",
        "D  - generate VNK Debug map file  (default=off)",
        "C  - show Cycle counts in listing file  (default=off)",
        "M  - expand Macros in listing file  (default=off)",
        "I  - option to expand Include files in listing file  (default=off)",
        "Q  - eliminate screen writes except on errors  (default=off)",
        "Tn - Truncate labels to n characters  (default=255)",
        "Un - trUncate map labels to n chars  (default=255)",
        "E  - allow assembly to continue with Errors  (default=off)",
        "Bn - de-taB source to n character boundaries  (default=1)",
        "Rn - set the default base  (Radix 2,8,10,16 default=16)",
        "X  - generate label cross(X) reference in .lst file",
        "^ - do not wait to display error but exit immediately",
    };
    t.example = "Example: C:\\VNK\\QuorvelHCS08_Pro.exe MYFILE S L D";
    t.note = "Note : running the assembler generates an error file with a .ERR extension (in the "
             "example above, MYFILE.ERR would be generated)";
    return t;
}

assembler::ProgramSpec program_spec() {
    assembler::ProgramSpec spec;
    spec.application_name = "Quorvel for Windows";
    spec.program_name = "Quorvelw";
    spec.version = "Version " + std::string(kProductVersion);
    spec.run = [](std::span<const std::string> args, ProgressView& view) { return run_assembly(args, view); };
    spec.description = description_texts();
    return spec;
}

int parse_option_arguments(std::span<const std::string> args, Options& options) {
    for (const std::string& a : args)
        if (int n = apply_option(upper_case(a), options)) return n;
    return 0;
}

RunResult run_assembly(std::span<const std::string> args, ProgressView& view, const RunHooks& hooks) {
    Run run(view, hooks);
    return run.execute(args);
}

Run::Run(ProgressView& view, const RunHooks& hooks)
    : view_(view),
      hooks_(hooks),
      src_(source_rules_, *this),
      line_(src_.line),
      pager_(*this, [this](int page, std::size_t width) {
          const std::string number = " PAGE " + std::to_string(page);
          std::string title = title_;
          title.resize(width > number.size() ? width - number.size() : 0, ' ');
          return title + number;
      }) {
    if (!hooks_.clock) hooks_.clock = local_date_time;
    source_rules_.label_start = is_name_start;
    source_rules_.err_label_too_long = kErrMacroLabelTooLong;
    source_rules_.err_parameter = kErrMacroParameter;
}

RunResult Run::execute(std::span<const std::string> args) {
    RunResult result;
    opt_ = Options{};
    try {
        try {
            result.outcome = run_steps(args);
        } catch (const std::bad_alloc&) {
            // Memory ran out where no store of its own is checked.
            assembler_error(kErrOutOfMemory);
        }
    } catch (const RunAborted& aborted) {
        result.outcome = RunResult::Outcome::failed;
        result.error_number = aborted.number;
        result.status_detail = last_detail_;
        result.location = start_location_;
    } catch (const IoFault& fault) {
        end_with_io_error(fault);
        result.outcome = RunResult::Outcome::io_error;
        result.status_detail = last_detail_;
        result.location = "Cannot read " + fault.file;
    } catch (const std::bad_alloc&) {
        // Not even the report of it could be made.
        result.outcome = RunResult::Outcome::failed;
        result.error_number = kErrOutOfMemory;
    }
    result.no_wait = opt_.no_wait;
    result.quiet = opt_.quiet;
    result.total_lines = src_.total_lines();
    if (result.outcome == RunResult::Outcome::failed) result.status = "Error in Assembly";
    // Under "^" the program ends at once; a quiet run that succeeded shows nothing, so
    // nobody could press OK: it ends too instead of waiting forever.
    result.end_at_once = opt_.no_wait || (opt_.quiet && result.outcome == RunResult::Outcome::success);
    if (opt_.no_wait && result.outcome == RunResult::Outcome::failed) result.exit_code = result.error_number;
    if (opt_.no_wait && result.outcome == RunResult::Outcome::io_error) result.exit_code = kIoErrorExit;
    return result;
}

RunResult::Outcome Run::run_steps(std::span<const std::string> args) {
    view_.set_captions(std::string(kProductName) + " v" + std::string(kProductVersion) + " (www.varnok.com)",
                       std::string(kProductName) + " for Windows");
    view_.show_status_detail("");
    if (args.empty()) return RunResult::Outcome::described;
    // "^" asks for the error number as exit code; it holds for errors met before the
    // option itself is read (a missing source, an earlier bad option) too.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == "^") opt_.no_wait = true;
    first_arg_ = args[0];
    main_name_ = first_arg_;
    if (!has_extension(main_name_)) main_name_ += ".ASM";
    view_.show_main_file(shorten_path(upper_case(main_name_)));
    src_.set_location(main_name_, 0);
    // The outputs sit beside the source; a missing source still gets its error file.
    base_path_ = fs::path(normalize_separators(main_name_)).replace_extension();

    std::optional<fs::path> found;
    if (main_name_.find_first_of("*?") == std::string::npos) found = resolve_path(main_name_);
    std::error_code ec;
    if (!found || !fs::is_regular_file(*found, ec)) {
        view_.show_current_file(shorten_path(upper_case(main_name_)));
        assembler_error(kErrSourceNotFound);
    }
    main_path_ = *found;
    include_dir_ = main_path_.parent_path();
    base_path_ = fs::path(main_path_).replace_extension();
    src_.set_location(main_path_.generic_string(), 0);

    for (std::size_t i = 1; i < args.size(); ++i) {
        if (int n = apply_option(upper_case(args[i]), opt_)) assembler_error(n);
    }
    source_rules_.tab_width = opt_.tab_width;
    source_rules_.local_label_max = opt_.label_limit >= 5 ? static_cast<std::size_t>(opt_.label_limit - 5) : 0;
    ctx_.case_sensitive = opt_.case_sensitive;
    ctx_.label_limit = static_cast<std::size_t>(opt_.label_limit);
    view_.place_window(!opt_.quiet);

    assemble_passes();

    open_error_file();
    if (error_count_ > 0) assembler_error(kErrErrorsOccurred);
    // Without its error file a good run would look like whatever the last one left.
    if (err_failed_) throw IoFault{error_file_path().generic_string()};
    finish_outputs(true);
    write_error_line("");
    write_error_line("Successful assembly - No errors - All references resolved.");
    write_error_line("");
    err_.close();
    if (err_failed_ || err_.fail()) throw IoFault{error_file_path().generic_string()};
    if (!opt_.quiet) {
        view_.show_status("Successful assembly", false);
        view_.show_total_lines(src_.total_lines());
    }
    view_.enable_ok_button();
    return RunResult::Outcome::success;
}

fs::path Run::error_file_path() const { return fs::path(base_path_).concat(".err"); }

bool Run::open_error_file() {
    if (!err_open_) {
        err_open_ = true;
        const fs::path path = error_file_path();
        err_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!err_.is_open()) {
            err_failed_ = true;
            // An error file left by an earlier run must not speak for this one.
            std::error_code ec;
            if (fs::is_regular_file(path, ec)) fs::remove(path, ec);
        }
    }
    return !err_failed_;
}

// A report goes on when its error file line cannot be written (the window still shows
// it); the end of a good run checks err_failed_.
void Run::write_error_line(std::string_view line) {
    if (!err_.is_open()) return;
    err_ << line << '\n';
    err_.flush();
    if (!err_) err_failed_ = true;
}

void Run::end_with_io_error(const IoFault& fault) {
    finish_outputs(false);
    src_.close_all();
    // Say so in the error file too (unless it is what failed), so that an editor reading
    // it neither finds an earlier run's result nor nothing at all.
    if (open_error_file())
        write_error_line(located_prefix(MessageKind::general) + std::string(kIoErrorStatus) + " - " +
                         std::string(kIoErrorDetail) + "  " + fault.file);
    show_failure(kIoErrorStatus, kIoErrorDetail);
}

// The end of every failed run on screen: the error file closed, the window shows `status`
// and `detail` with its OK button.
void Run::show_failure(std::string_view status, std::string_view detail) {
    if (err_.is_open()) err_.close();
    view_.show_status(status, true);
    view_.show_status_detail(detail);
    view_.enable_ok_button();
    view_.place_window(true);
    last_detail_ = detail;
}

int Run::out_of_memory_error(Store store) {
    switch (store) {
    case Store::temporaries: return kErrTemporarySpace;
    case Store::condition_stack: return kErrOutOfMemory;
    case Store::labels: return kErrLabelMemory;
    case Store::macro_definitions: return kErrMacroSpace;
    case Store::macro_nesting: return kErrMacroNesting;
    }
    return kErrOutOfMemory;
}

bool Run::inside_macro() const { return src_.inside_macro(); }

std::string Run::located_prefix(MessageKind kind) const {
    if (kind == MessageKind::listing && listing_on_)
        return fs::path(base_path_).concat(".lst").generic_string() + "(" + std::to_string(pager_.lines_written()) +
               "): ";
    return src_.location_name() + "(" + std::to_string(src_.location_line()) + "): ";
}

void Run::assembler_error(int number) { assembler_error(number, message(number).kind); }

// `kind` places the message where its table entry would place it elsewhere.
void Run::assembler_error(int number, MessageKind kind) {
    open_error_file();
    const Message& m = message(number);
    std::string text = inside_macro() ? "error (inside macro) " : "error ";
    text += two_digits(number);
    text += " - ";
    text += m.text;
    if (!m.text.empty() && m.text.back() == '=') text += "  " + concerned_name_;

    std::string located;
    std::string error_line;
    const bool fatal = m.severity == Severity::fatal;
    if (kind == MessageKind::start) {
        located = first_arg_ + "(0000): " + text;
        start_location_ = first_arg_;
        write_error_line(located);
    } else {
        located = located_prefix(kind) + text;
        if (number == kErrErrorsOccurred && !first_error_file_.empty()) {
            // Located at the first counted error, so an editor that reads the file from
            // its end opens the source where the trouble starts.
            located = first_error_file_ + "(" + std::to_string(first_error_line_) + "): " + text;
        }
        if (kind == MessageKind::line) {
            error_line = "Error line = " + line_.text;
            write_error_line(error_line);
        }
        write_error_line(located);
        list_error_lines(error_line, located, fatal);
    }
    // The message says what kind of write failed; the line under it which file and why.
    if (!io_reason_.empty()) {
        write_error_line(io_reason_);
        located += "\n" + io_reason_;
        text += "\n" + io_reason_;
        io_reason_.clear();
    }

    if (!fatal && opt_.continue_after_errors) {
        if (error_count_ == 0) {
            first_error_file_ = src_.location_name();
            first_error_line_ = src_.location_line();
        }
        ++error_count_;
        return;
    }
    abort_run(number, kind == MessageKind::start ? text : located);
}

void Run::abort_run(int number, const std::string& detail) {
    finish_outputs(false);
    src_.close_all();
    show_failure("Error in Assembly", detail);
    throw RunAborted{number};
}

void Run::listing_write_failed() {
    out_.drop_listing();
    opt_.listing = false;
    listing_on_ = false;
    finish_outputs(false);
    src_.close_all();
    const std::string detail = "Insufficient disk space to write .LST file.";
    // Said in the error file too: an editor finds an earlier run's result there, or takes
    // an empty file for success.
    if (open_error_file())
        write_error_line(fs::path(base_path_).concat(".lst").generic_string() + "(" +
                         std::to_string(pager_.lines_written()) + "): " + detail);
    show_failure("Error in Assembly", detail);
    throw RunAborted{kListingWriteExit};
}

void Run::poll_user_abort() {
    view_.process_events();
    if (view_.abort_requested()) assembler_error(kErrUserAbort);
}

void Run::show_line_counts() {
    view_.show_total_lines(src_.total_lines());
    view_.show_current_line(src_.location_line());
}

void Run::line_counted() {
    if (src_.total_lines() % 153 == 1) show_line_counts();
}

void Run::start_outputs() {
    bool failed = false;
    if (opt_.srecords &&
        !out_.open_object(fs::path(base_path_).concat(".s19"), assembler::ObjectFormat::s_records, "S9030000FC")) {
        opt_.srecords = false;
        failed = true;
    }
    if (opt_.map) {
        const std::string first = opt_.map_listing_lines && !opt_.older_map
                                      ? fs::path(base_path_).concat(".lst").generic_string()
                                      : src_.location_name();
        if (!out_.open_map(fs::path(base_path_).concat(".map"),
                           opt_.older_map ? debuginfo::MapVariant::older : debuginfo::MapVariant::current, first)) {
            opt_.map = false;
            failed = true;
        }
    }
    if (opt_.listing && !out_.open_listing(fs::path(base_path_).concat(".lst"))) {
        opt_.listing = false;
        failed = true;
    }
    if (failed) {
        io_reason_ = out_.last_error();
        assembler_error(kErrDiskWrite);
    }
}

void Run::finish_outputs(bool success) {
    // The listing is kept either way: after an error it shows where and why.
    if (!out_.commit_listing() && success) listing_write_failed();
    if (!success) {
        out_.discard_object_and_map();
        return;
    }
    if (!out_.commit_object()) {
        io_reason_ = out_.last_error();
        assembler_error(kErrDiskWrite);
    }
    if (!out_.commit_map()) {
        io_reason_ = out_.last_error();
        assembler_error(kErrMapWrite);
    }
}

}  // namespace varnok::asm08
