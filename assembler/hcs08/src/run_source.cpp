// Where lines come from: files, includes and macro expansions; the line split into label,
// operation and operands; macros, conditional assembly and INCLUDE.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"
#include "run.h"

namespace varnok::asm08 {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxOpenFiles = 11;       // the main file and 10 nested includes
constexpr std::size_t kMaxMacroNesting = 255;   // a recursive macro stops here

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_op_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

std::string upper_text(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

std::string hex4(unsigned v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = kHex[v & 0xF];
        v >>= 4;
    }
    return s;
}

std::string expand_tabs(std::string_view text, int width) {
    std::string out;
    for (char c : text) {
        if (c == '\t') {
            do out += ' ';
            while (out.size() % static_cast<std::size_t>(width) != 0);
        } else {
            out += c;
        }
    }
    if (out.size() > 255) out.resize(255);
    return out;
}

// Directives whose operand is a name or text, never an expression.
bool is_raw_directive(std::string_view op) {
    return op == "INCLUDE" || op == "HEADER" || op == "SUBHEADER" || op == "MACRO" || op == "SET" ||
           op == "SETNOT" || op == "DEFINE" || op == "IF" || op == "IFDEF" || op == "IFNDEF" || op == "IFNOT";
}

// Data directives: the pattern shows at most three operands, all are read.
bool is_list_directive(std::string_view op) {
    return op == "DB" || op == "DC.B" || op == "FCB" || op == "FCC" || op == "DW" || op == "DC.W" ||
           op == "FDB" || op == "DL" || op == "DC.L";
}

}  // namespace

void Run::reset_source_state() {
    files_.clear();
    expansions_.clear();
    expansion_counter_ = 0;
    skipping_ = false;
    condition_stack_.clear();
    total_lines_ = 0;
    file_counter_ = 1;
    end_of_pass_ = false;
}

void Run::open_source(const fs::path& path, std::string name) {
    SourceFile f;
    // Read with the system calls themselves: a stream would take a read error for the end
    // of the file and assemble what it got so far.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw IoFault{path.generic_string()};
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            f.content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            throw IoFault{path.generic_string()};
        }
    }
    ::close(fd);
    f.name = std::move(name);
    f.file_number = current_file_number_;
    files_.push_back(std::move(f));
    current_file_name_ = files_.back().name;
    current_file_line_ = 0;
}

bool Run::read_file_line(SourceFile& f, std::string& out) {
    const std::string& c = f.content;
    if (f.pos >= c.size()) return false;
    std::size_t e = c.find_first_of("\r\n", f.pos);
    if (e == std::string::npos) e = c.size();
    out.assign(c, f.pos, e - f.pos);
    f.pos = e;
    if (f.pos < c.size()) {
        if (c[f.pos] == '\r' && f.pos + 1 < c.size() && c[f.pos + 1] == '\n') ++f.pos;
        ++f.pos;
    }
    return true;
}

bool Run::next_source_line() {
    while (true) {
        if (!expansions_.empty()) {
            const Expansion& e = expansions_.back();
            if (e.next < macros_[e.macro].body.size()) {
                build_expansion_line();
                return true;
            }
            expansions_.pop_back();
            continue;
        }
        if (files_.empty()) return false;
        SourceFile& f = files_.back();
        if (!read_file_line(f, line_.text)) {
            if (files_.size() == 1) return false;
            files_.pop_back();
            const SourceFile& outer = files_.back();
            current_file_name_ = outer.name;
            current_file_line_ = outer.line;
            current_file_number_ = outer.file_number;
            view_.show_current_file(shorten_path(upper_text(outer.name)));
            continue;
        }
        if (opt_.tab_width != 1) line_.text = expand_tabs(line_.text, opt_.tab_width);
        line_.from_macro = false;
        line_.from_include = files_.size() > 1;
        line_.local_label = 0;
        line_.expansion = -1;
        line_.macro_definition = false;
        ++f.line;
        ++total_lines_;
        current_file_line_ = f.line;
        if (total_lines_ % 153 == 1) show_line_counts();
        return true;
    }
}

void Run::build_expansion_line() {
    Expansion& e = expansions_.back();
    const MacroLine& line = macros_[e.macro].body[e.next++];
    const std::string& body = line.text;
    // Each copy group of the body has its own expansion number after the call's own.
    const std::uint16_t number = static_cast<std::uint16_t>(e.number + line.group);
    std::string out;
    out.reserve(body.size() + 16);
    std::size_t i = 0;
    bool label_too_long = false;
    bool parameter_error = false;
    line_.local_label = 0;
    if (!body.empty() && is_name_start(body[0])) {
        std::size_t j = 0;
        while (j < body.size() && !is_blank(body[j]) && body[j] != ':') ++j;
        if (j + 5 > static_cast<std::size_t>(opt_.label_limit)) label_too_long = true;
        out.assign(body, 0, j);
        out += ':';
        out += hex4(number);
        line_.local_label = out.size();
        i = j;
    }
    for (; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '%' && i + 1 < body.size() && body[i + 1] >= '1' && body[i + 1] <= '9') {
            const std::size_t k = static_cast<std::size_t>(body[i + 1] - '1');
            if (k < e.args.size()) {
                out += e.args[k];
            } else {
                parameter_error = true;
            }
            ++i;
        } else {
            out += c;
        }
    }
    line_.text = std::move(out);
    line_.from_macro = true;
    line_.from_include = e.from_include;
    line_.expansion = number;
    line_.macro_definition = false;
    if (label_too_long) assembler_error(kErrMacroLabelTooLong);
    if (parameter_error) assembler_error(kErrMacroParameter);
}

int Run::expansion_number() const { return line_.from_macro ? line_.expansion : -1; }

ParsedLine Run::parse_line(bool quiet) {
    ParsedLine p;
    const std::string& t = line_.text;
    if (t.empty()) return p;
    if (t[0] == '*' || t[0] == ';') {
        p.ignore = true;
        return p;
    }
    // A ";" outside a character constant starts the comment.
    std::size_t code_end = t.size();
    char quote = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            code_end = i;
            break;
        }
    }
    p.code_end = code_end;
    auto refuse = [&](int error) {
        p.ignore = true;
        if (!quiet) assembler_error(error);
        return p;
    };

    std::size_t pos = 0;
    const char c0 = t[0];
    if (is_name_start(c0)) {
        std::size_t j = 0;
        std::size_t checked = 0;
        if (line_.local_label) {
            j = std::min(line_.local_label, t.size());
            checked = j >= 5 ? j - 5 : j;
        } else {
            while (j < code_end && !is_blank(t[j]) && t[j] != ':') ++j;
            checked = j;
        }
        for (std::size_t k = 0; k < checked; ++k)
            if (!is_name_char(t[k])) return refuse(kErrLabelChar);
        p.label = fold_name(std::string_view(t).substr(0, j), opt_.case_sensitive,
                            static_cast<std::size_t>(opt_.label_limit));
        p.has_label = true;
        pos = j;
        if (pos < code_end && (is_blank(t[pos]) || t[pos] == ':')) ++pos;
    } else if (is_blank(c0)) {
        pos = 0;
    } else if (c0 == '#' || c0 == '$' || c0 == '.' || c0 == '/') {
        if (t.size() < 2 || 1 >= code_end || is_blank(t[1])) return refuse(kErrUnrecognizedOperation);
        p.prefix = c0;
        pos = 1;
    } else {
        return refuse(kErrLabelChar);
    }
    while (pos < code_end && is_blank(t[pos])) ++pos;
    std::size_t j = pos;
    while (j < code_end && is_op_char(t[j])) ++j;
    if (j < code_end && !is_blank(t[j])) return refuse(kErrUnrecognizedOperation);
    p.op_written = t.substr(pos, j - pos);
    p.op = upper_text(p.op_written);
    pos = j;
    while (pos < code_end && is_blank(t[pos])) ++pos;
    p.operand_begin = pos;
    return p;
}

void Run::resolve_operation(ParsedLine& p) {
    if (p.op.empty()) return;
    slots_.clear();
    if (is_raw_directive(p.op)) {
        const std::size_t end = raw_operand(p, true).empty() ? p.operand_begin : p.code_end;
        std::string pattern = p.op;
        if (end > p.operand_begin) pattern += " ^";
        p.row = find_pattern(pattern);
    } else if (is_operation_word(p.op)) {
        std::string pattern;
        build_operand_pattern(p, pattern, is_list_directive(p.op));
        p.row = find_pattern(pattern);
    }
    if (!p.row) {
        auto it = macro_index_.find(fold_name(p.op_written, opt_.case_sensitive, 255));
        if (it != macro_index_.end()) p.macro = static_cast<int>(it->second);
    }
}

void Run::build_operand_pattern(ParsedLine& p, std::string& pattern, bool list_directive) {
    pattern = p.op;
    const std::string& t = line_.text;
    std::size_t pos = p.operand_begin;
    const std::size_t end = p.code_end;
    if (pos >= end) return;
    ctx_.location = line_address_;
    ctx_.pass = pass_;
    ctx_.base = default_base_;
    ctx_.expansion = expansion_number();
    bool first = true;
    int shapes = 0;
    // SEGMENT names its segment with a plain word before any expression.
    if (p.op == "SEGMENT") {
        std::size_t q = pos;
        while (q < end && !is_blank(t[q]) && t[q] != ',') ++q;
        pattern += " ^";
        ExprSlot name_slot;
        name_slot.empty = q == pos;
        slots_.push_back(name_slot);
        pos = q;
        first = false;
        shapes = 1;
        if (!(pos < end && t[pos] == ',')) return;
        ++pos;
    }
    while (true) {
        while (pos < end && is_blank(t[pos])) ++pos;
        std::size_t q = pos;
        while (q < end && !is_blank(t[q]) && t[q] != ',') ++q;
        const std::string word = upper_text(std::string_view(t).substr(pos, q - pos));
        const bool shown = !list_directive || shapes < 3;
        if (shown) pattern += first ? ' ' : ',';
        if (word == "SP" || word == "X" || word == "X+") {
            if (shown) pattern += word;
            pos = q;
        } else {
            char mark = 0;
            if (pos < end && (t[pos] == '#' || t[pos] == '<' || t[pos] == '>')) mark = t[pos++];
            ExprSlot slot;
            pos = evaluate_operand(t, pos, end, ctx_, *this, slot);
            if (shown) {
                if (mark) pattern += mark;
                if (!slot.empty) pattern += '^';
            }
            slots_.push_back(std::move(slot));
        }
        ++shapes;
        first = false;
        if (pos < end && t[pos] == ',') {
            ++pos;
            continue;
        }
        break;
    }
}

std::string Run::read_word(std::size_t pos, std::size_t end) const {
    const std::string& t = line_.text;
    while (pos < end && is_blank(t[pos])) ++pos;
    std::size_t q = pos;
    while (q < end && !is_blank(t[q]) && t[q] != ',') ++q;
    return t.substr(pos, q - pos);
}

std::string Run::raw_operand(const ParsedLine& p, bool semicolon_ends) const {
    const std::string& t = line_.text;
    std::size_t end = t.size();
    if (semicolon_ends) {
        const std::size_t semi = t.find(';', p.operand_begin);
        if (semi != std::string::npos) end = semi;
    } else {
        end = p.code_end;
    }
    std::size_t pos = p.operand_begin;
    if (pos >= end) return {};
    if (t[pos] == '"' || t[pos] == '\'') {
        const std::size_t close = t.find(t[pos], pos + 1);
        const std::size_t stop = (close == std::string::npos || close > end) ? end : close;
        return t.substr(pos + 1, stop - pos - 1);
    }
    std::size_t q = pos;
    while (q < end && !is_blank(t[q]) && t[q] != ',') ++q;
    return t.substr(pos, q - pos);
}

void Run::start_macro_call(const ParsedLine& p) {
    if (expansions_.size() >= kMaxMacroNesting) assembler_error(kErrMacroNesting);
    Expansion e;
    e.macro = static_cast<std::size_t>(p.macro);
    e.number = ++expansion_counter_;
    // The copies of other macros inside the body take the numbers that follow.
    expansion_counter_ = static_cast<std::uint16_t>(expansion_counter_ + macros_[e.macro].groups);
    e.from_include = line_.from_include;
    const std::string& t = line_.text;
    std::size_t pos = p.operand_begin;
    const std::size_t end = p.code_end;
    while (pos < end && e.args.size() < 9) {
        while (pos < end && is_blank(t[pos])) ++pos;
        if (pos >= end) break;
        std::size_t q = pos;
        while (q < end && !is_blank(t[q]) && t[q] != ',') ++q;
        std::string arg = t.substr(pos, q - pos);
        if (!opt_.case_sensitive)
            for (char& c : arg) c = upper(c);
        e.args.push_back(std::move(arg));
        pos = q < end ? q + 1 : q;
    }
    macro_call_line_ = true;
    grow(Store::macro_nesting, [&] { expansions_.push_back(std::move(e)); });
}

void Run::define_macro(const ParsedLine& p) {
    const std::string name = fold_name(read_word(p.operand_begin, p.code_end), opt_.case_sensitive, 255);
    const bool duplicate = macro_index_.count(name) != 0;
    if (duplicate) assembler_error(kErrMacroDefined);
    MacroDef def;
    def.name = name;
    while (true) {
        if (!next_source_line()) assembler_error(kErrMacroEndMissing);
        ParsedLine q = parse_line(true);
        if (q.op == "MACROEND") break;
        if (q.op == "INCLUDE") assembler_error(kErrIncludeInMacro);
        auto called = q.op.empty() || is_operation_word(q.op)
                          ? macro_index_.end()
                          : macro_index_.find(fold_name(q.op_written, opt_.case_sensitive, 255));
        if (called == macro_index_.end()) {
            grow(Store::macro_definitions, [&] { def.body.push_back({line_.text, 0}); });
            continue;
        }
        // A call inside a definition is stored as the called body with its arguments in
        // place, as a copy group of its own. Its labels are made local when the new macro
        // is expanded, each copy with its own number, so no expansion number is used up
        // here and both passes number expansions alike.
        if (q.has_label)
            grow(Store::macro_definitions,
                 [&] { def.body.push_back({line_.text.substr(0, line_.text.find_first_of(" \t:")), 0}); });
        const MacroDef& inner = macros_[called->second];
        const std::uint16_t first_group = static_cast<std::uint16_t>(def.groups + 1);
        def.groups = static_cast<std::uint16_t>(def.groups + inner.groups + 1);
        std::vector<std::string> args;
        const std::string& t = line_.text;
        std::size_t pos = q.operand_begin;
        while (pos < q.code_end && args.size() < 9) {
            while (pos < q.code_end && is_blank(t[pos])) ++pos;
            if (pos >= q.code_end) break;
            std::size_t e = pos;
            while (e < q.code_end && !is_blank(t[e]) && t[e] != ',') ++e;
            std::string arg = t.substr(pos, e - pos);
            if (!opt_.case_sensitive)
                for (char& c : arg) c = upper(c);
            args.push_back(std::move(arg));
            pos = e < q.code_end ? e + 1 : e;
        }
        for (const MacroLine& line : inner.body) {
            const std::string& body = line.text;
            std::string out;
            for (std::size_t i = 0; i < body.size(); ++i) {
                if (body[i] == '%' && i + 1 < body.size() && body[i + 1] >= '1' && body[i + 1] <= '9') {
                    const std::size_t k = static_cast<std::size_t>(body[i + 1] - '1');
                    if (k < args.size()) out += args[k];
                    else assembler_error(kErrMacroParameter);
                    ++i;
                } else {
                    out += body[i];
                }
            }
            const auto group = static_cast<std::uint16_t>(first_group + line.group);
            grow(Store::macro_definitions, [&] { def.body.push_back({std::move(out), group}); });
        }
    }
    if (!duplicate) {
        grow(Store::macro_definitions, [&] {
            macros_.reserve(macros_.size() + 1);
            macro_index_.emplace(def.name, macros_.size());
            macros_.push_back(std::move(def));
        });
    }
}

void Run::pass_over_macro() {
    line_.macro_definition = true;
    list_macro_line();
    while (true) {
        if (!next_source_line()) assembler_error(kErrMacroEndMissing);
        line_.macro_definition = true;
        list_macro_line();
        // The definition ends where pass 1 ended it: at the first MACROEND operation.
        if (parse_line(true).op == "MACROEND") break;
    }
}

bool Run::handle_conditional(const ParsedLine& p) {
    const std::string& op = p.op;
    const bool by_name = op == "IF" || op == "IFDEF" || op == "IFNDEF" || op == "IFNOT";
    const bool by_value = op == "IFCOND" || op == "IFNCOND";
    if (by_name || by_value) {
        grow(Store::condition_stack, [&] { condition_stack_.push_back(skipping_); });
        if (skipping_) return true;
        if (by_name) {
            const std::string name = fold_name(read_word(p.operand_begin, p.code_end), opt_.case_sensitive, 255);
            auto it = conditions_.find(name);
            if (op == "IF" || op == "IFDEF") {
                if (it != conditions_.end()) {
                    skipping_ = !it->second;
                } else {
                    skipping_ = true;
                    if (op == "IF") assembler_error(kErrConditionNotFound);
                }
            } else {
                if (it != conditions_.end()) {
                    skipping_ = it->second;
                } else {
                    skipping_ = false;
                    if (op == "IFNOT") assembler_error(kErrConditionNotFound);
                }
            }
        } else {
            ExprSlot slot;
            ctx_.location = line_address_;
            ctx_.pass = pass_;
            ctx_.base = default_base_;
            ctx_.expansion = expansion_number();
            evaluate_operand(line_.text, p.operand_begin, p.code_end, ctx_, *this, slot);
            if (slot.invalid) assembler_error(kErrConditionalExpression);
            skipping_ = (op == "IFCOND") ? slot.value == 0 : slot.value != 0;
        }
        return true;
    }
    if (op == "ELSE" || op == "ELSEIF") {
        if (condition_stack_.empty() || !condition_stack_.back()) skipping_ = !skipping_;
        return true;
    }
    if (op == "ENDIF") {
        if (condition_stack_.empty()) {
            assembler_error(kErrUnbalancedIf);
        } else {
            skipping_ = condition_stack_.back();
            condition_stack_.pop_back();
        }
        return true;
    }
    return false;
}

std::optional<fs::path> Run::find_include_file(const std::string& name) const {
    auto usable = [](const std::optional<fs::path>& p) {
        std::error_code ec;
        return p && fs::is_regular_file(*p, ec);
    };
    if (auto p = resolve_path(name); usable(p)) return p;
    if (!include_dir_.empty()) {
        if (auto p = resolve_path(name, include_dir_); usable(p)) return p;
        const std::string normalized = normalize_separators(name);
        const std::size_t sep = normalized.rfind('/');
        if (sep != std::string::npos) {
            if (auto p = resolve_path(normalized.substr(sep + 1), include_dir_); usable(p)) return p;
        }
    }
    return std::nullopt;
}

void Run::do_include(const ParsedLine& p) {
    const std::string name = raw_operand(p, true);
    if (files_.size() >= kMaxOpenFiles) assembler_error(kErrIncludeTooDeep);
    if (pass_ == 1 && name.size() > 80) {
        concerned_name_ = name;
        assembler_error(kErrFileNameLength);
    }
    const auto found = find_include_file(name);
    if (!found) {
        concerned_name_ = name;
        assembler_error(kErrIncludeNotFound);
        return;
    }
    const std::string held = found->generic_string();
    std::uint8_t number = 1;
    if (!opt_.map_listing_lines) {
        if (pass_ == 1) {
            if (map_ && map_->variant() == debuginfo::MapVariant::current) {
                if (map_->add_file_name(held) == debuginfo::MapWriteError::too_many_files)
                    assembler_error(kErrMapFiles);
            }
        } else {
            number = ++file_counter_;
        }
    }
    current_file_number_ = number;
    open_source(*found, held);
    view_.show_current_file(shorten_path(upper_text(held)));
}

void Run::close_includes() {
    while (files_.size() > 1) files_.pop_back();
    if (!files_.empty()) {
        current_file_name_ = files_.front().name;
        current_file_line_ = files_.front().line;
        current_file_number_ = files_.front().file_number;
    }
    expansions_.clear();
}

}  // namespace varnok::asm08
