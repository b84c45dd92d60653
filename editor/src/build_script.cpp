/*
 * Turns the GNU toolchain settings into a POSIX shell script that compiles, links and runs objcopy
 * and readelf. produce_build_parameters() checks the settings, resolves names against the project
 * folder and fills a CompilerParamStorage; the write functions turn that storage into text and
 * save it as an executable file. script_text() makes the text for the targets, with Flavour
 * holding what differs in tools and SPE use. Lists travel in script variables with one word per
 * line, so names with line breaks are refused while producing, which has to come first.
 */
#include "editor/build_script.h"

#include <fstream>
#include <sys/stat.h>
#include <system_error>

#include "base/kstring.h"
#include "editor/placeholders.h"
#include "editor/project_paths.h"
#include "platform/command_line.h"
#include "platform/ini_file.h"

namespace varnok::editor {
namespace fs = std::filesystem;

// Returns a word unchanged when all its characters are on the plain list, otherwise in single
// quotes. A single quote inside closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. An empty word gives '', since writing nothing would lose the argument.
std::string shell_quote(std::string_view word) {
    bool plain = !word.empty();
    for (char c : word) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
        plain = plain && safe;
    }
    if (plain) return std::string(word);
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

namespace {

// The error output of the build when no error log is configured, in the script's folder.
constexpr std::string_view kFallbackErrorLog = "__varnok_errlog__tmp.tmp__";

std::string join(const std::vector<std::string>& words, char separator) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) out.push_back(separator);
        out += words[i];
    }
    return out;
}

// The linker symbols, as gcc words; each item only when its value is set.
std::vector<std::string> linker_symbols(const CompilerParamStorage& p) {
    std::vector<std::string> w;
    // -Xlinker hands exactly one word to the linker, so the option and its value each need one: a
    // stack_address of 0x8000 gives -Xlinker --defsym -Xlinker __stack=0x8000.
    auto add = [&w](std::string_view name, const std::string& value) {
        if (value.empty()) return;
        for (const char* word : {"-Xlinker", "--defsym", "-Xlinker"}) w.emplace_back(word);
        w.push_back(std::string(name) + "=" + value);
    };
    auto flag = [&w](std::string_view name) {
        for (const char* word : {"-Xlinker", "--defsym", "-Xlinker"}) w.emplace_back(word);
        w.push_back(std::string(name) + "=1");
    };
    add("__heap_start", p.heap_start);
    add("__stack", p.stack_address);
    add("__origin", p.origin_address);
    if (p.move_data) flag("__move_data_bool");
    add("__data_start_run", p.data_start_run);
    add("__data_start_load", p.data_start_load);
    if (p.move_text) flag("__move_text_bool");
    add("__text_start_run", p.text_start_run);
    add("__text_start_load", p.text_start_load);
    return w;
}

bool blank(const std::string& s) { return trim_blanks(s).empty(); }

class ScriptText {
public:
    void line(std::string_view text = {}) {
        text_ += text;
        text_ += '\n';
    }
    // A list variable: its words one per line.
    void list(std::string_view name, const std::vector<std::string>& words) {
        // The line ends in the value match the script's IFS, which splits an unquoted variable
        // back into its words: "-I/a b" and "-I/c" stay two arguments, blank included. An empty
        // list still assigns '', so that no value comes in from the environment.
        line(std::string(name) + "=" + (words.empty() ? std::string("''") : shell_quote(join(words, '\n'))));
    }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

struct Flavour {
    Toolchain toolchain;
    bool spe;
    std::string gcc, objcopy, readelf, wendle;
};

// Lays the script out in order: header, variables, the gcc line, then objcopy and readelf. The
// variables have to be set before LINK or COMPILE, whose double-quoted text takes in their values
// at that moment. The result has no value when the command line is over the limit; the reason goes
// to error if the caller gave one.
std::optional<std::string> script_text(const Flavour& f, const fs::path& script, const CompilerParamStorage& p,
                                       std::string* error) {
    const bool ppc = f.toolchain == Toolchain::powerpc_eabi;
    const bool errlog = !blank(p.error_log_file);
    // The gcc line starts the log afresh and the later steps append, so its messages survive
    // objcopy and readelf. Without a log gcc's messages go to the fallback file, while the later
    // steps keep the script's own error output.
    const std::string err = errlog ? " 2> \"$ERRLOG\"" : " 2> " + std::string(kFallbackErrorLog);
    const std::string err_append = errlog ? " 2>> \"$ERRLOG\"" : "";
    const std::vector<std::string> usrsymb = linker_symbols(p);

    // The limit concerns the gcc line, which a READELF-only script does not have.
    if (!p.readelf_only && estimated_command_length(f.toolchain, p) > kCommandLineLimit) {
        if (error) *error = "Full command line exceeds " + std::to_string(kCommandLineLimit) + " characters";
        return std::nullopt;
    }

    ScriptText s;
    s.line("#!/bin/sh");
    s.line("# " + script.string());
    if (!ppc) s.line("# This file is used to build a GNU m68k-elf target application");
    else if (f.spe) s.line("# This file is used to build a GNU powerpc-eabispe target application");
    else s.line("# This file is used to build a GNU powerpc-eabi target application");
    s.line("# Linux (POSIX shell)");
    s.line("# Written by Scrivel from the project's toolchain options.");
    s.line("# Scrivel writes it again on every build: changes made here do not last.");
    s.line();
    s.line();
    // Relative names, such as the fallback log, land in the script's folder; if it cannot be
    // entered the script stops before it writes elsewhere.
    s.line("cd " + shell_quote(script.parent_path().string()) + " || exit 1");
    s.line();
    s.line("# The flag and folder lists below hold one word per line: words are split at");
    s.line("# line ends only and wildcards are not expanded, so names with blanks stay whole.");
    // These two lines set IFS to a single line end: the quoted value opens on one and closes on
    // the next.
    s.line("IFS='");
    s.line("'");
    s.line("set -f");
    s.line();
    s.line("# files to build");
    // A file is named by its variable when it is compiled or linked; the gcc line lists the
    // linked ones.
    std::string srcs;
    // The flag lists may be shorter than build_files; a missing flag counts as off. With file 0
    // compiled and file 1 compiled and linked, both variables are written but srcs holds just
    // "$SRCFILE1" and a trailing blank.
    for (std::size_t i = 0; i < p.build_files.size(); ++i) {
        const bool compile = i < p.compile_flags.size() && p.compile_flags[i];
        const bool link = i < p.link_flags.size() && p.link_flags[i];
        if (compile || link) s.line("SRCFILE" + std::to_string(i) + "=" + shell_quote(p.build_files[i]));
        if (link) srcs += "\"$SRCFILE" + std::to_string(i) + "\" ";
    }
    auto block = [&s](std::string_view title, std::string_view name, const std::string& v) {
        s.line();
        s.line(std::string("# ") + std::string(title));
        s.line(std::string(name) + "=" + (v.empty() ? std::string("''") : shell_quote(v)));
    };
    block("ELF output file", "ELFFILE", p.output_elf_file);
    if (ppc && !f.spe) {
        const std::string crt = add_backslash_keep_quote(p.crt_folder);
        s.line("# set standard GNU startup and finalization files");
        s.line("ECRTI=" + shell_quote(crt + "ecrti.o"));
        s.line("ECRTN=" + shell_quote(crt + "ecrtn.o"));
        s.line();
    }
    block("linker script", "LINKERSCRIPT", p.linker_script_file);
    block("s-record output file", "S19", p.s19_file);
    block("assembler listing file", "LISTING", p.listing_file);
    block("error log file", "ERRLOG", p.error_log_file);
    block("READELF input file", "DEBUGDUMPIN", p.readelf_input_file);
    block("READELF output file", "DEBUGDUMPOUT", p.readelf_output_file);
    s.line();
    s.line("# binary search path");
    // The listed folders come before the inherited PATH, so their tools win: /opt/a and /opt/b
    // give PATH=/opt/a:/opt/b:"$PATH".
    if (!p.tool_search_path.empty()) {
        std::string path = "PATH=";
        for (const auto& dir : p.tool_search_path) path += shell_quote(dir) + ":";
        s.line(path + "\"$PATH\"");
    }
    s.line("export PATH");
    s.line();
    s.line("# include path");
    s.list("INCPATH", p.include_options);
    s.line();
    s.line("# library path");
    s.list("LIBPATH", p.library_options);
    s.line();
    s.line("# general flags");
    s.list("GENFLAGS", p.general_flags);
    s.line();
    s.line("# symbols passed directly to linker");
    s.list("USRSYMB", usrsymb);
    s.line();
    // The prefix names the target; the "-b machine" option of older gcc releases is gone.
    if (p.link) {
        s.line("# commands to compile and link");
        // The quoted value runs over the next lines. Its line ends separate the words once $LINK
        // is used unquoted, so -T and a linker script name with blanks stay two arguments; empty
        // lists leave empty lines, which the shell drops when splitting.
        s.line("LINK=\"$GENFLAGS");
        s.line("-T");
        s.line("$LINKERSCRIPT");
        s.line("$INCPATH");
        s.line("$USRSYMB\"");
    } else {
        s.line("# commands to compile");
        s.line("COMPILE=\"$GENFLAGS");
        s.line("$INCPATH\"");
    }
    s.line();

    const std::string readelf = f.readelf + " -e -wl -wi \"$DEBUGDUMPIN\" > \"$DEBUGDUMPOUT\"";
    // Nothing is built here, so readelf is the first to write the log and starts it afresh, and no
    // wait helper is called.
    if (p.readelf_only) {
        s.line("# execute READELF");
        s.line(readelf + (errlog ? " 2> \"$ERRLOG\"" : ""));
        return s.take();
    }

    // Without Wendle each step would run on before its output file is there and the build
    // would go wrong with no word why: the script stops first, saying so on its error output
    // and in the error log, in words the editor's scan of the log shows as an error.
    const std::string missing =
        "printf '%s\\n' 'Build stopped - the build helper cannot be run (no such file or directory, or not "
        "executable): '" + f.wendle;
    s.line("# the build helper that waits for each output file");
    // command -v prints the path the shell would run, or nothing, so the test catches both a
    // missing helper and one that is not executable. 127 is the code shells use for a command not
    // found.
    s.line("if [ ! -x \"$(command -v " + f.wendle + ")\" ]; then");
    s.line("    " + missing + " >&2");
    if (errlog) s.line("    " + missing + " > \"$ERRLOG\"");
    s.line("    exit 127");
    s.line("fi");
    s.line();
    s.line("# build");
    // $LINK and $COMPILE stay unquoted to be split into words, while the file names are quoted to
    // stay whole. For powerpc-eabi without SPE the order is startup file, sources, finalization
    // file, since the linker takes object files in the order given.
    std::string build = f.gcc + " ";
    if (!p.link) build += "$COMPILE " + srcs;
    else if (!ppc) build += "$LINK -nostartfiles $LIBPATH " + srcs + "-o \"$ELFFILE\"";
    else if (f.spe) build += srcs + "$LINK -nostartfiles $LIBPATH -o \"$ELFFILE\"";
    else build += "\"$ECRTI\" " + srcs + "\"$ECRTN\" $LINK -nostartfiles $LIBPATH -o \"$ELFFILE\"";
    while (!build.empty() && build.back() == ' ') build.pop_back();
    s.line(build + err);
    // Compiling only writes no ELF file to wait for.
    if (p.link) s.line(f.wendle + " \"$ELFFILE\"");
    if (errlog) s.line(f.wendle + " \"$ERRLOG\"");
    s.line();
    const bool s19 = !blank(p.s19_file);
    if (s19 || p.run_readelf) s.line("# launch utilities");
    if (s19) {
        s.line("# produce s19");
        s.line(f.objcopy + " -O srec \"$ELFFILE\" \"$S19\"" + err_append);
        s.line(f.wendle + " \"$S19\"");
        if (errlog) s.line(f.wendle + " \"$ERRLOG\"");
    }
    if (p.run_readelf) {
        s.line();
        s.line("# execute READELF");
        s.line(readelf + err_append);
        s.line(f.wendle + " \"$DEBUGDUMPOUT\"");
        if (errlog) s.line(f.wendle + " \"$ERRLOG\"");
    }
    return s.take();
}

// SPE counts for powerpc-eabi alone. Without a tools folder the helper is called by its bare name
// and found through the script's PATH. A tool_prefix of m68k-elf- gives m68k-elf-gcc.
Flavour flavour(Toolchain toolchain, const CompilerParamStorage& p, const ScriptWriterOptions& o) {
    Flavour f{toolchain, toolchain == Toolchain::powerpc_eabi && p.use_spe, {}, {}, {}, {}};
    f.gcc = shell_quote(o.tool_prefix + "gcc");
    f.objcopy = shell_quote(o.tool_prefix + "objcopy");
    f.readelf = shell_quote(o.tool_prefix + "readelf");
    f.wendle = shell_quote(o.tools_dir.empty() ? std::string("Wendle") : (o.tools_dir / "Wendle").string());
    return f;
}

bool write_script(const fs::path& script, const std::optional<std::string>& text, std::string* error) {
    // Without text the reason is already in error from script_text(), so it is left as it is.
    if (!text) return false;
    std::string why;
    if (!write_file_atomically(script, *text, &why)) {
        if (error) *error = "Error producing batch file build script: " + script.string();
        return false;
    }
    std::error_code ec;
    // Adds the execute bits to those the file has, so that the script can be started directly.
    fs::permissions(script, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    return true;
}

}  // namespace

// Estimates the length of the gcc line after expansion, with lists joined by blanks, so that the
// check can be made before a script is written. A linked file counts its length plus one blank:
// names of 6 and 8 characters add 7 + 9 = 16. The fixed numbers differ by target and by whether
// the build links.
std::size_t estimated_command_length(Toolchain toolchain, const CompilerParamStorage& p) {
    const std::size_t gen = join(p.general_flags, ' ').size();
    const std::size_t ls = p.linker_script_file.size();
    const std::size_t inc = join(p.include_options, ' ').size();
    const std::size_t usr = join(linker_symbols(p), ' ').size();
    const std::size_t lib = join(p.library_options, ' ').size();
    const std::size_t elf = p.output_elf_file.size();
    const std::size_t crt = add_backslash_keep_quote(p.crt_folder).size();
    std::size_t files = 0;
    for (std::size_t i = 0; i < p.build_files.size(); ++i)
        if (i < p.link_flags.size() && p.link_flags[i]) files += p.build_files[i].size() + 1;
    // Compiling only leaves out the linker script, symbols, library list and output name, as the
    // COMPILE variable does.
    if (toolchain == Toolchain::m68k_elf)
        return p.link ? 42 + gen + ls + inc + usr + lib + elf + files : 19 + gen + inc + files;
    if (p.use_spe) return p.link ? 68 + gen + ls + inc + usr + lib + elf + files : 45 + gen + inc + files;
    return p.link ? 78 + gen + ls + inc + usr + lib + 2 * crt + elf + files : 47 + gen + inc + crt + files;
}

std::optional<std::string> m68kelf_build_script_text(const fs::path& script, const CompilerParamStorage& p,
                                                     const ScriptWriterOptions& options, std::string* error) {
    return script_text(flavour(Toolchain::m68k_elf, p, options), script, p, error);
}

std::optional<std::string> ppceabi_build_script_text(const fs::path& script, const CompilerParamStorage& p,
                                                     const ScriptWriterOptions& options, std::string* error) {
    return script_text(flavour(Toolchain::powerpc_eabi, p, options), script, p, error);
}

bool write_m68kelf_build_script(const fs::path& script, const CompilerParamStorage& p, const ScriptWriterOptions& options,
                                std::string* error) {
    return write_script(script, m68kelf_build_script_text(script, p, options, error), error);
}

bool write_ppceabi_build_script(const fs::path& script, const CompilerParamStorage& p, const ScriptWriterOptions& options,
                                std::string* error) {
    return write_script(script, ppceabi_build_script_text(script, p, options, error), error);
}

// ---- Producing ----------------------------------------------------------------------------

namespace {

// Working state of one production: it refers to the request, which has to outlive it, and keeps
// the text of the failure that fail() passes on.
struct Producer {
    const ProduceRequest& request;
    std::string error;

    std::string resolve(std::string_view name) const {
        return native_path(resolve_project_path(trim_blanks(name), request.project_path));
    }

    // A name the script cannot carry: a line end would split its list word.
    bool storable(const std::string& name) {
        if (name.find_first_of("\r\n") == std::string::npos) return true;
        error = "Error: a file or folder name holds a line break: " + name;
        return false;
    }

    // An output file that does not exist yet is created empty, so that a folder that cannot
    // take it is reported before the build.
    bool output(const std::string& path, std::string_view message) {
        // Existing files are accepted unopened, so their content stays. Append mode creates a new
        // one without cutting off what another program may have put there meanwhile.
        if (!storable(path)) return false;
        std::error_code ec;
        if (fs::exists(path, ec)) return true;
        std::ofstream out(path, std::ios::binary | std::ios::app);
        if (out) return true;
        error = std::string(message) + path;
        return false;
    }

    // A ";" list of folders, each resolved; empty items are skipped.
    std::optional<std::vector<std::string>> folders(std::string_view list) {
        std::vector<std::string> out;
        std::size_t start = 0;
        const std::string text(list);
        // start may equal the size, for the item after a final semicolon; it then becomes size + 1
        // and the loop stops. "a; ;b" gives the two folders a and b, and an empty list gives none.
        while (start <= text.size()) {
            auto end = text.find(';', start);
            if (end == std::string::npos) end = text.size();
            const std::string item = trim_blanks(text.substr(start, end - start));
            if (!item.empty()) {
                out.push_back(resolve(item));
                if (!storable(out.back())) return std::nullopt;
            }
            start = end + 1;
        }
        return out;
    }
};

}  // namespace

// Checks the required settings first, then resolves names and tries the output files, then builds
// the gcc words. The first problem ends it with result.error set and storage not assigned, though
// output files created by then stay on disk.
ProduceResult produce_build_parameters(GccToolchainSettings& t, const ProduceRequest& request) {
    ProduceResult result;
    const bool ppc = request.toolchain == Toolchain::powerpc_eabi;
    const bool readelf_only = t.readelf_only;
    // The dialog disables these choices while READELF-only is on, and S19 while compiling only.
    const bool gen_obj_enabled = !readelf_only;
    // Stays true for READELF-only even with gen_obj on, so steps below test readelf_only as well.
    const bool link = !(t.gen_obj && gen_obj_enabled);
    const bool s19_enabled = !readelf_only && !t.gen_obj;
    const bool list_enabled = !readelf_only;

    struct Required {
        bool missing;
        const char* message;
    } required[] = {
        {trim_blanks(t.out_file).empty() && !readelf_only && link,
         "Error: Specify Output ELF/DWARF File in Compiler Options (Paths)"},
        {trim_blanks(t.linker).empty() && !readelf_only && link, "Error: Specify Linker Script in Compiler Options (Paths)"},
        {trim_blanks(t.gen_s19_name).empty() && !readelf_only && t.gen_s19 && s19_enabled && link,
         "Error: Specify Output S19 File in Compiler Options (Paths)"},
        {trim_blanks(t.gen_list_name).empty() && !readelf_only && t.gen_list && list_enabled,
         "Error: Specify GNU Assembler Listing File in Compiler Options (Paths)"},
        {trim_blanks(t.readelf_in_name).empty() && t.readelf,
         "Error: Specify READELF Input File in Compiler Options (Paths)"},
        {trim_blanks(t.readelf_out_name).empty() && t.readelf,
         "Error: Specify READELF Output File in Compiler Options (Paths)"},
    };
    for (const auto& r : required) {
        if (r.missing) {
            result.error = r.message;
            return result;
        }
    }

    Producer pr{request, {}};
    auto fail = [&result, &pr] {
        result.error = pr.error;
        return result;
    };
    CompilerParamStorage p;
    p.build = true;
    p.link = link;
    // The three lists run in parallel: index i means the same file in each, and script_text()
    // relies on it.
    for (const auto& f : t.build_files) {
        p.build_files.push_back(pr.resolve(f.file));
        if (!pr.storable(p.build_files.back())) return fail();
        p.compile_flags.push_back(f.compile);
        p.link_flags.push_back(f.link);
    }
    if (link && !readelf_only) {
        p.output_elf_file = pr.resolve(t.out_file);
        if (!pr.output(p.output_elf_file, "Error creating output ELF/DWARF file: ")) return fail();
        p.linker_script_file = pr.resolve(t.linker);
        if (!pr.storable(p.linker_script_file)) return fail();
    }
    if (t.gen_s19 && s19_enabled && link) {
        p.s19_file = pr.resolve(t.gen_s19_name);
        if (!pr.output(p.s19_file, "Error creating output S19 file: ")) return fail();
    }
    if (t.get_error) {
        // The log's name may use "%FILE%" forms, as the build command reads it.
        const auto name = substituted_file_name(t.error_file_name, request.file_value);
        // No value means an illegal placeholder, an empty one that no log name is set; each has
        // its own message.
        if (!name) {
            result.error = std::string(kIllegalErrorFileName);
            return result;
        }
        if (name->empty()) {
            result.error = "Error: Specify Error File Name in Scrivel Error Options (Paths)";
            return result;
        }
        p.error_log_file = pr.resolve(*name);
        if (!pr.output(p.error_log_file, "Error creating error output file: ")) return fail();
    }
    if (t.readelf) {
        p.readelf_input_file = pr.resolve(t.readelf_in_name);
        if (!pr.storable(p.readelf_input_file)) return fail();
        p.readelf_output_file = pr.resolve(t.readelf_out_name);
        if (!pr.output(p.readelf_output_file, "Error creating error output ELF/DWARF file: ")) return fail();
    }
    p.run_readelf = t.readelf;
    p.readelf_only = readelf_only;
    p.use_spe = ppc && t.use_spe;

    auto tools = pr.folders(t.path);
    auto includes = pr.folders(t.include);
    auto libs = pr.folders(t.lib);
    if (!tools || !includes || !libs) return fail();
    p.tool_search_path = *tools;
    for (const auto& dir : *includes) p.include_options.push_back("-I" + dir);
    // As with the linker symbols, -Xlinker passes on one word, so /lib/x becomes -Xlinker -L
    // -Xlinker /lib/x. An include folder instead shares one word with its -I.
    for (const auto& dir : *libs)
        for (const std::string& w : {std::string("-Xlinker"), std::string("-L"), std::string("-Xlinker"), dir})
            p.library_options.push_back(w);
    if (ppc && !p.use_spe) {
        const std::string typed = trim_blanks(t.ecrt);
        // An empty folder is kept empty and not resolved, which is how the later -B test knows
        // that none was given.
        p.crt_folder = typed.empty() ? typed : pr.resolve(typed);
        if (!pr.storable(p.crt_folder)) return fail();
    }

    // The user's options are a command line; each word becomes one gcc argument.
    const std::string options = ppc ? t.compiler_options : trim_blanks(t.compiler_options);
    std::string split_error;
    auto words = split_command_line(options, &split_error);
    if (!words) {
        result.error = "Error: Additional Options Passed to GCC: " + split_error + ": " + options;
        return result;
    }
    p.general_flags = std::move(*words);
    for (const auto& w : p.general_flags)
        if (!pr.storable(w)) return fail();
    auto& g = p.general_flags;
    // The dialog's flags follow the user's words, and as gcc lets the last -O count, the level
    // chosen here wins over one typed there.
    if (t.verbose) g.emplace_back("-v");
    if (t.no_warn) g.emplace_back("-w");
    if (t.warn_all) g.emplace_back("-Wall");
    if (t.debug) g.emplace_back("-gdwarf-2");
    static const char* const kOptimize[] = {"-O0", "-Os", "-O1", "-O2", "-O03"};
    // An index outside 0 to 4 adds no level; 1 gives -Os and 2 gives -O1.
    if (t.optimize >= 0 && t.optimize < 5) g.emplace_back(kOptimize[t.optimize]);
    if (!link) g.emplace_back("-c");
    if (t.gen_list && list_enabled && !readelf_only) {
        p.listing_file = pr.resolve(t.gen_list_name);
        if (!pr.output(p.listing_file, "Error creating assembler listing file: ")) return fail();
        // For m68k-elf /p/out.lst gives -Wa,-a=/p/out.lst, while /p/a,b.lst gives the two words
        // -Xassembler and -a=/p/a,b.lst.
        const std::string option = ppc ? "-ahls=" : "-a=";
        // "-Wa," splits its text at commas; a name holding one goes through -Xassembler.
        if (p.listing_file.find(',') == std::string::npos) {
            g.push_back("-Wa," + option + p.listing_file);
        } else {
            g.emplace_back("-Xassembler");
            g.push_back(option + p.listing_file);
        }
    }
    // Without a folder "-B" would take the next word for its folder.
    if (ppc && !p.use_spe && !p.crt_folder.empty()) g.push_back("-B" + add_backslash_keep_quote(p.crt_folder));

    // Every produced script reports through its log.
    t.get_error = true;
    t.open_error = true;
    result.storage = std::move(p);
    return result;
}

}  // namespace varnok::editor
