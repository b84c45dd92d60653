// Source lines: the split into label, mnemonic and operands; macros and include files.
#include "base/kstring.h"
#include "run.h"

namespace varnok::asmcf {

namespace {

using assembler::is_digit;
using assembler::is_letter;
using assembler::upper;

constexpr std::size_t kMaxOpenFiles = 10;       // the main file and 9 nested includes
constexpr std::size_t kMaxMacroNesting = 255;   // a recursive macro stops here
constexpr std::size_t kNameLimit = 16;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_word_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

}  // namespace

void Run::parse_line() {
    const std::string& t = line_.text;
    p_.code_end = t.size();
    p_.operand_begin = t.size();
    if (t.empty()) return;
    if (t[0] == '*' || t[0] == ';') {
        p_.comment = true;
        return;
    }
    // A ";" outside quotes starts the comment (most lines have none at all).
    char quote = 0;
    const std::size_t first_semicolon = t.find(';');
    for (std::size_t i = 0; first_semicolon != std::string::npos && i < t.size(); ++i) {
        const char c = t[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            p_.code_end = i;
            break;
        }
    }
    const std::size_t end = p_.code_end;
    // Inside a skipped block nothing is reported; the line is only looked at for the
    // directives that still act.
    const bool quiet = line_skipped_;
    auto refuse = [&](int code) {
        if (!quiet) fail(code);
        p_.row = nullptr;
        p_.macro = -1;
    };

    std::size_t pos = 0;
    const char c0 = t[0];
    if (is_letter(c0) || c0 == '_') {
        std::size_t j = 0;
        std::size_t plain = 0;
        if (line_.local_label) {
            j = std::min(line_.local_label, end);
            plain = j >= 5 ? j - 5 : j;
        } else {
            while (j < end && !is_blank(t[j]) && t[j] != ':') ++j;
            plain = j;
        }
        for (std::size_t k = 0; k < plain; ++k) {
            if (!is_word_char(t[k])) return refuse(kErrLabelCharacter);
        }
        p_.label.assign(t, 0, std::min(plain, kNameLimit));
        for (char& ch : p_.label) ch = upper(ch);
        if (line_.local_label) p_.label.append(t, plain, j - plain);
        p_.has_label = true;
        pos = j;
        if (pos < end && (is_blank(t[pos]) || t[pos] == ':')) ++pos;
    } else if (c0 == '#' || c0 == '$' || c0 == '.' || c0 == '/') {
        if (end < 2 || is_blank(t[1])) return refuse(kErrUnrecognizedOperation);
        pos = 1;
    } else if (!is_blank(c0)) {
        return refuse(kErrLabelCharacter);
    }
    while (pos < end && is_blank(t[pos])) ++pos;
    std::size_t j = pos;
    while (j < end && is_word_char(t[j])) ++j;
    if (j == pos) {
        if (pos < end) refuse(kErrUnrecognizedOperation);
        return;
    }
    p_.has_operation = true;
    std::string& mnemonic = mnemonic_;
    mnemonic.assign(t, pos, j - pos);
    for (char& ch : mnemonic) ch = upper(ch);
    char size = 0;
    if (j < end && t[j] == '.') {
        const char s = j + 1 < end ? upper(t[j + 1]) : 0;
        if ((s != 'B' && s != 'W' && s != 'L') || (j + 2 < end && !is_blank(t[j + 2]))) return refuse(kErrSize);
        size = s;
        j += 2;
    }
    if (j < end && !is_blank(t[j])) return refuse(kErrUnrecognizedOperation);
    pos = j;
    while (pos < end && is_blank(t[pos])) ++pos;
    p_.operand_begin = pos;
    p_.row = find_opcode(mnemonic);
    if (!p_.row) {
        // A mnemonic or directive is never taken for a macro of the same name.
        if (auto m = src_.macros.find(mnemonic.substr(0, kNameLimit))) {
            p_.macro = static_cast<int>(*m);
        } else {
            return refuse(kErrUnrecognizedOperation);
        }
        return;
    }
    const std::uint8_t mask = p_.row->sizes;
    if (size) {
        const std::uint8_t bit = size == 'B' ? kSizeB : size == 'W' ? kSizeW : kSizeL;
        if ((mask & bit) == 0) return refuse(kErrSize);
        p_.size = size;
        p_.size_written = true;
    } else {
        p_.size = (mask & kSizeL) ? 'L' : (mask & kSizeW) ? 'W' : (mask & kSizeB) ? 'B' : 0;
    }
}

std::string Run::first_word(std::size_t pos, std::size_t end) const {
    return assembler::first_word(line_.text, pos, end);
}

// The text of HEADER, SUBHEADER and INCLUDE: quoted, or as written (a file name up to a
// blank, a title to the end); a ";" ends it even inside the quotes.
std::string Run::quoted_text(std::size_t pos, bool name) const {
    const std::string& t = line_.text;
    const std::size_t semi = t.find(';', pos);
    return assembler::operand_text(t, pos, semi != std::string::npos ? semi : t.size(), !name);
}

bool Run::ends_macro_definition(std::string_view text) const {
    if (!text.empty() && (text[0] == '#' || text[0] == '$' || text[0] == '/')) return true;
    std::size_t pos = 0;
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    std::size_t q = pos;
    while (q < text.size() && is_word_char(text[q])) ++q;
    return q - pos == 8 && upper_case(text.substr(pos, 8)) == "MACROEND";
}

void Run::define_macro() {
    const std::string name = upper_case(first_word(p_.operand_begin, p_.code_end)).substr(0, kNameLimit);
    if (name.empty() || src_.macros.find(name)) fail(kErrMacroParameter);
    assembler::MacroDef def;
    def.name = name;
    while (true) {
        if (!src_.next_line()) fail(kErrMacroEndMissing);
        if (ends_macro_definition(line_.text)) break;
        // Each stored line keeps one blank at its end; lines shorter than 2 characters
        // are left out.
        if (line_.text.size() >= 2) store([&] { def.body.push_back({line_.text + " ", 0}); });
    }
    store([&] { src_.macros.add(std::move(def)); });
}

// Pass 2: the MACRO line, then the definition's lines up to the one that ends it, are
// listed and not acted on.
void Run::skip_macro_definition() {
    list_line();
    line_listed_ = true;
    const bool skipped = line_skipped_;
    while (true) {
        if (!src_.next_line()) fail(kErrMacroEndMissing);
        const bool last = ends_macro_definition(line_.text);
        in_macro_definition_ = true;
        table_line_ = false;
        macro_call_line_ = false;
        line_skipped_ = true;
        list_line();
        if (last) break;
    }
    line_skipped_ = skipped;
}

void Run::start_macro_call() {
    if (src_.expansion_depth() >= kMaxMacroNesting) fail(kErrOutOfMemory);
    macro_call_line_ = true;
    // Arguments: the operand field's words between blanks, tabs and commas, each cut to 16
    // characters, upper case outside quotes; only %1 to %9 can be used.
    std::vector<std::string> args;
    const std::string& t = line_.text;
    std::size_t pos = p_.operand_begin;
    const std::size_t end = p_.code_end;
    while (pos < end && args.size() < 9) {
        while (pos < end && (is_blank(t[pos]) || t[pos] == ',')) ++pos;
        if (pos >= end) break;
        std::string arg;
        char quote = 0;
        for (; pos < end && (quote || (!is_blank(t[pos]) && t[pos] != ',')); ++pos) {
            const char c = t[pos];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            }
            const bool quoted = quote != 0 || c == '\'' || c == '"';
            arg += quoted ? c : upper(c);
        }
        if (arg.size() > kNameLimit) arg.resize(kNameLimit);
        args.push_back(std::move(arg));
    }
    store([&] { src_.start_expansion(static_cast<std::size_t>(p_.macro), std::move(args)); });
}

void Run::include_file() {
    const std::string name = quoted_text(p_.operand_begin, true);
    if (name.size() >= 33) fail(kErrIncludeNameLength);
    if (src_.open_files() >= kMaxOpenFiles) fail(kErrIncludeTooDeep);
    if (pass_ == 1 && ++include_lines_ >= 127) fail(kErrTooManyIncludes);
    const auto found = assembler::SourceStack::find_include_file(name, source_dir_);
    if (!found) fail(kErrIncludeNotFound);
    const std::string held = found->generic_string();
    const auto number = ++file_counter_;
    if (pass_ == 1 && out_.map() && out_.map()->add_file_name(held) != debuginfo::MapWriteError::none)
        fail(kErrTooManyIncludes);
    src_.open(*found, held, number);
    view_.show_current_file(shorten_path(upper_case(held)));
}

}  // namespace varnok::asmcf
