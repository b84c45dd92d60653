#pragma once
// Where source lines come from, for both assemblers: the main file, nested include files
// and macro expansions; and the macro definitions the expansions are built from.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varnok::assembler {

// A file that exists could not be read: no assembler check covers it, so the run ends
// with "I/O Error".
struct IoFault {
    std::string file;
};

struct SourceFile {
    std::string name;  // as the run holds it: shown, written to error lines and the MAP file
    std::string content;
    std::size_t pos = 0;
    std::uint32_t line = 0;
    std::uint8_t file_number = 0;
};

// A body line of a macro. Lines copied in from a macro called inside the definition
// belong to a copy group of their own (0 is the macro's own lines), so that each copy's
// labels are made local with an expansion number of its own.
struct MacroLine {
    std::string text;
    std::uint16_t group = 0;
};

struct MacroDef {
    std::string name;
    std::vector<MacroLine> body;
    std::uint16_t groups = 0;  // copy groups besides group 0
};

class MacroTable {
public:
    std::optional<std::size_t> find(const std::string& name) const {
        auto it = index_.find(name);
        if (it == index_.end()) return std::nullopt;
        return it->second;
    }
    // Adds a definition of a new name (the caller checks for duplicates).
    void add(MacroDef def);
    const MacroDef& operator[](std::size_t i) const { return defs_[i]; }
    bool empty() const { return defs_.empty(); }

private:
    std::vector<MacroDef> defs_;
    std::unordered_map<std::string, std::size_t> index_;
};

struct Expansion {
    std::size_t macro = 0;
    std::size_t next = 0;  // body line delivered next
    std::vector<std::string> args;
    std::uint16_t number = 0;
    bool from_include = false;  // called from a line of an included file
};

// The line being assembled.
struct SourceLine {
    std::string text;
    bool from_macro = false;
    bool from_include = false;
    std::size_t local_label = 0;  // length of a label made local by an expansion
    int expansion = -1;           // number of the expansion that built the line
};

// How the two languages read their lines.
struct SourceRules {
    int tab_width = 1;                  // other than 1: tabs expanded to stops this far apart, line cut to 255
    bool count_expansion_lines = false; // the total counts macro lines as well as file lines
    bool final_empty_line = false;      // the end of the main file is read as one more, empty line
    bool (*label_start)(char) = nullptr;  // a body line starting with such a character defines a label
    std::size_t local_label_max = 250;  // longest body label that can be made local
    int err_label_too_long = 0;         // reported for a longer one
    int err_parameter = 0;              // "%n" beyond the arguments of the call
};

// What the source stack tells the run.
class SourceHost {
public:
    virtual ~SourceHost() = default;
    // Reports an error number; throws when the error ends the run.
    virtual void source_error(int number) = 0;
    // Reading went back to an including file.
    virtual void file_resumed(const SourceFile& file) = 0;
    // A line was counted in the total.
    virtual void line_counted() = 0;
};

// The word at `pos` of text[0, end) after any blanks: up to a blank, tab or comma.
std::string first_word(std::string_view text, std::size_t pos, std::size_t end);
// A name or text operand at `pos`: the characters between double or single quotes (up to
// `end` when the closing quote is missing); unquoted, the first word, or with
// `rest_of_line` everything up to `end` without trailing blanks.
std::string operand_text(std::string_view text, std::size_t pos, std::size_t end, bool rest_of_line);

class SourceStack {
public:
    SourceStack(const SourceRules& rules, SourceHost& host) : rules_(rules), host_(host) {}

    // Start of a pass: no open files, no expansions, the counts back to 0.
    void reset();
    // Reads a whole source file onto the stack as the next level; IoFault when it cannot
    // be read. Its lines are located at `name` and carry `file_number`.
    void open(const std::filesystem::path& path, std::string name, std::uint8_t file_number);
    // Makes the next line current; false at the end of the main file.
    bool next_line();
    // Closes every included file and drops the expansions in progress.
    void close_includes();
    // Closes everything (the run ends).
    void close_all() {
        files_.clear();
        expansions_.clear();
    }
    // A call of macro `macro`: its lines come next. May throw std::bad_alloc.
    void start_expansion(std::size_t macro, std::vector<std::string> args);
    // An expansion still has lines to deliver.
    bool inside_macro() const;

    std::size_t open_files() const { return files_.size(); }
    std::size_t expansion_depth() const { return expansions_.size(); }
    std::uint32_t total_lines() const { return total_lines_; }
    std::uint16_t expansion_counter() const { return expansion_counter_; }

    // Where errors are located: the file being read (the including one again once an
    // include has ended) and its line.
    const std::string& location_name() const { return location_name_; }
    std::uint32_t location_line() const { return location_line_; }
    std::uint8_t location_file_number() const { return location_number_; }
    // The line reached in the main file (the line of the INCLUDE while an include is read).
    std::uint32_t main_file_line() const { return files_.empty() ? location_line_ : files_.front().line; }
    void set_location(std::string name, std::uint32_t line) {
        location_name_ = std::move(name);
        location_line_ = line;
    }

    SourceLine line;
    MacroTable macros;

    // An include name completed through the include directory: as written, then below
    // the directory, then its file part in the directory; nullopt when none exists.
    static std::optional<std::filesystem::path> find_include_file(const std::string& name,
                                                                  const std::filesystem::path& include_dir);

private:
    bool read_file_line(SourceFile& f, std::string& out);
    void build_expansion_line();
    void count_line();

    const SourceRules& rules_;
    SourceHost& host_;
    std::vector<SourceFile> files_;
    std::vector<Expansion> expansions_;
    std::uint16_t expansion_counter_ = 0;
    std::uint32_t total_lines_ = 0;
    bool final_line_read_ = false;
    std::string location_name_;
    std::uint32_t location_line_ = 0;
    std::uint8_t location_number_ = 1;
    std::string scratch_;
};

}  // namespace varnok::assembler
