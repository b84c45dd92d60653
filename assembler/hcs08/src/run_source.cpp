// Where lines come from: files, includes and macro expansions; the line split into label,
// operation and operands; macros, conditional assembly and INCLUDE.
#include "base/kstring.h"
#include "platform/text.h"
#include "run.h"

namespace varnok::asm08 {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxOpenFiles = 11;       // the main file and 10 nested includes
constexpr std::size_t kMaxMacroNesting = 255;   // a recursive macro stops here

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The set a written operation may use. parse_line ends the word at the first other character and
// refuses the line unless that is a blank or the end of the code.
bool is_op_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// Directives whose operand is a name or text, never an expression.
bool is_raw_directive(std::string_view op) {
    return op == "INCLUDE" || op == "HEADER" || op == "SUBHEADER" || op == "MACRO" || op == "SET" ||
           op == "SETNOT" || op == "DEFINE" || op == "IF" || op == "IFDEF" || op == "IFNDEF" || op == "IFNOT";
}

// Data directives: the pattern shows at most three operands, all are read. The unit of
// their items; 0 for any other operation.
int data_unit(std::string_view op) {
    if (op == "DB" || op == "DC.B" || op == "FCB" || op == "FCC") return 1;
    if (op == "DW" || op == "DC.W" || op == "FDB") return 2;
    if (op == "DL" || op == "DC.L") return 4;
    return 0;
}

}  // namespace

void Run::reset_source_state() {
    src_.reset();
    conditions_.reset();
    // The main file is opened as number 1, and do_include increments this before use, so the first
    // include numbered in pass 2 gets 2.
    file_counter_ = 1;
    end_of_pass_ = false;
}

void Run::open_main_file() {
    const std::string name = main_path_.generic_string();
    src_.open(main_path_, name, 1);
    view_.show_current_file(shorten_path(upper_case(name)));
}

void Run::file_resumed(const assembler::SourceFile& file) {
    view_.show_current_file(shorten_path(upper_case(file.name)));
}

bool Run::next_source_line() {
    // Cleared with each line read, so pass_over_macro has to set it again after every call.
    macro_definition_line_ = false;
    return src_.next_line();
}

int Run::expansion_number() const { return line_.from_macro ? line_.expansion : -1; }

// Splits the current line without looking anything up. With quiet set, a malformed line is only
// marked ignore and raises no error; define_macro needs this because body lines may hold %1 to %9
// where a label or operation would stand.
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
    // Only the character that opened a constant closes it. In "DB ';' ; x" the semicolon at index
    // 4 is skipped and code_end becomes 7. An unclosed quote runs on to the end of the line.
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
        // A nonzero local_label gives the label's length directly, so no separator is searched
        // for. Its last five characters are left out of the name check: with a length of 8 only
        // the first three are tested.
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
        // One separator is stepped over, so "LOOP:NOP" gives the label LOOP and the operation NOP
        // with no blank between them.
        if (pos < code_end && (is_blank(t[pos]) || t[pos] == ':')) ++pos;
    } else if (is_blank(c0)) {
        pos = 0;
    } else if (c0 == '#' || c0 == '$' || c0 == '.' || c0 == '/') {
        // After a prefix the operation must start in the very next column; a prefix followed by a
        // blank, a comment or nothing is refused.
        if (t.size() < 2 || 1 >= code_end || is_blank(t[1])) return refuse(kErrUnrecognizedOperation);
        p.prefix = c0;
        pos = 1;
    } else {
        return refuse(kErrLabelChar);
    }
    while (pos < code_end && is_blank(t[pos])) ++pos;
    std::size_t j = pos;
    while (j < code_end && is_op_char(t[j])) ++j;
    // "LDA#5" is refused here because "#" touches the word. A line holding only blanks or a
    // comment passes with an empty operation.
    if (j < code_end && !is_blank(t[j])) return refuse(kErrUnrecognizedOperation);
    p.op_written = t.substr(pos, j - pos);
    p.op = upper_case(p.op_written);
    pos = j;
    while (pos < code_end && is_blank(t[pos])) ++pos;
    // Equal to code_end when the line has code but no operand.
    p.operand_begin = pos;
    return p;
}

// Turns the operation and the shape of its operands into a pattern and looks up its row. Macros
// are tried only when no row was found, so a matching instruction or directive wins over a macro
// of the same name.
void Run::resolve_operation(ParsedLine& p) {
    if (p.op.empty()) return;
    slots_.clear();
    // Cleared here so that the unit of an earlier data line does not carry over;
    // build_operand_pattern sets it again only for data directives.
    data_.unit = 0;
    if (is_raw_directive(p.op)) {
        // An operand that raw_operand finds empty must not add " ^", or the line would be looked
        // up as if it had one.
        const std::size_t end = raw_operand(p, true).empty() ? p.operand_begin : p.code_end;
        std::string pattern = p.op;
        if (end > p.operand_begin) pattern += " ^";
        p.row = find_pattern(pattern);
    } else if (is_operation_word(p.op)) {
        std::string pattern;
        build_operand_pattern(p, pattern, data_unit(p.op));
        p.row = find_pattern(pattern);
    }
    if (!p.row) {
        // The name is folded with the same limit of 255 as in define_macro; the two must agree or
        // a defined macro would not be found.
        if (auto m = src_.macros.find(fold_name(p.op_written, opt_.case_sensitive, 255))) p.macro = static_cast<int>(*m);
    }
}

// Writes the operand shapes after the operation and evaluates the expressions on the way: "STA
// $10,X" becomes "STA ^,X". Expressions land in slots_ in operand order, while register words get
// no slot. Items of data directives go to add_data_item instead.
void Run::build_operand_pattern(ParsedLine& p, std::string& pattern, int data_unit) {
    pattern = p.op;
    const bool list_directive = data_unit != 0;
    if (list_directive) {
        data_.unit = data_unit;
        data_.size = 0;
        data_.bytes.clear();
        data_.errors.clear();
    }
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
        // The name is not evaluated, but it still takes slot 0, so that later operands keep the
        // slot numbers that match their "^" marks.
        ExprSlot name_slot;
        name_slot.empty = q == pos;
        slots_.push_back(name_slot);
        pos = q;
        first = false;
        shapes = 1;
        if (!(pos < end && t[pos] == ',')) return;
        ++pos;
    }
    ExprSlot slot;
    while (true) {
        while (pos < end && is_blank(t[pos])) ++pos;
        std::size_t q = pos;
        while (q < end && !is_blank(t[q]) && t[q] != ',') ++q;
        // Register words are at most two characters long.
        const std::string word = q - pos <= 2 ? upper_case(std::string_view(t).substr(pos, q - pos)) : std::string();
        // Beyond three operands a data list still stores its items but no longer extends the
        // pattern: "DB 1,2,3,4,5" is looked up as "DB ^,^,^" with five items added. Other
        // operations show every operand, so a surplus one changes the pattern.
        const bool shown = !list_directive || shapes < 3;
        if (shown) pattern += first ? ' ' : ',';
        if (hcs08::is_register_word(word)) {
            if (shown) pattern += word;
            pos = q;
        } else {
            char mark = 0;
            // The mark is taken off before evaluation and kept in the pattern, so "#", "<" and ">"
            // can select different rows for the same expression.
            if (pos < end && (t[pos] == '#' || t[pos] == '<' || t[pos] == '>')) mark = t[pos++];
            pos = expressions_.evaluate(t, pos, end, ctx_, *this, slot);
            if (shown) {
                if (mark) pattern += mark;
                if (!slot.empty) pattern += '^';
            }
            if (list_directive) {
                add_data_item(slot);
            } else {
                // An empty expression adds no "^" but still takes a slot here.
                slots_.push_back(std::move(slot));
            }
        }
        ++shapes;
        first = false;
        // Only a comma continues the list. A trailing one, as in "DB 1,", runs the loop once more
        // with no text left, so it counts as a further operand.
        if (pos < end && t[pos] == ',') {
            ++pos;
            continue;
        }
        break;
    }
}

std::string Run::read_word(std::size_t pos, std::size_t end) const {
    return assembler::first_word(line_.text, pos, end);
}

std::string Run::raw_operand(const ParsedLine& p, bool semicolon_ends) const {
    const std::string& t = line_.text;
    std::size_t end = p.code_end;
    // The search for ";" pays no heed to quotes. In a file name such as it's.inc the apostrophe
    // opens a constant for parse_line, and code_end would then take in the trailing comment.
    if (semicolon_ends) {
        const std::size_t semi = t.find(';', p.operand_begin);
        end = semi != std::string::npos ? semi : t.size();
    }
    return assembler::operand_text(t, p.operand_begin, end, false);
}

// Up to 9 arguments: words up to a blank, tab or comma, the separator stepped over.
std::vector<std::string> Run::macro_arguments(std::size_t pos, std::size_t end) const {
    std::vector<std::string> args;
    const std::string& t = line_.text;
    while (pos < end && args.size() < 9) {
        while (pos < end && is_blank(t[pos])) ++pos;
        if (pos >= end) break;
        std::size_t q = pos;
        while (q < end && !is_blank(t[q]) && t[q] != ',') ++q;
        std::string arg = t.substr(pos, q - pos);
        if (!opt_.case_sensitive)
            for (char& c : arg) c = upper(c);
        args.push_back(std::move(arg));
        // Exactly one separator is skipped, so "1,,2" yields three arguments with the second
        // empty, while "1, 2" yields two because blanks before an argument are passed over.
        pos = q < end ? q + 1 : q;
    }
    return args;
}

void Run::start_macro_call(const ParsedLine& p) {
    if (src_.expansion_depth() >= kMaxMacroNesting) assembler_error(kErrMacroNesting);
    macro_call_line_ = true;
    grow(Store::macro_nesting, [&] {
        src_.start_expansion(static_cast<std::size_t>(p.macro), macro_arguments(p.operand_begin, p.code_end));
    });
}

// Reads the definition up to MACROEND and stores its lines. The macro is added only at the end, so
// a call to itself or to a macro defined later is stored as a plain line and resolved at
// expansion; that is how recursion reaches the nesting limit.
void Run::define_macro(const ParsedLine& p) {
    const std::string name = fold_name(read_word(p.operand_begin, p.code_end), opt_.case_sensitive, 255);
    // The body of a duplicate is still read through, so its lines are not taken for ordinary
    // source; it is then dropped and the first definition stays.
    const bool duplicate = src_.macros.find(name).has_value();
    if (duplicate) assembler_error(kErrMacroDefined);
    assembler::MacroDef def;
    def.name = name;
    while (true) {
        // The loop has no exit of its own at the end of the source, so it relies on this error not
        // returning.
        if (!next_source_line()) assembler_error(kErrMacroEndMissing);
        ParsedLine q = parse_line(true);
        if (q.op == "MACROEND") break;
        if (q.op == "INCLUDE") assembler_error(kErrIncludeInMacro);
        std::optional<std::size_t> called;
        if (!q.op.empty() && !is_operation_word(q.op))
            called = src_.macros.find(fold_name(q.op_written, opt_.case_sensitive, 255));
        if (!called) {
            // Group 0 marks the macro's own lines; copied bodies get 1 and up. Comments and lines
            // that parse_line refused also come here, because their operation is empty.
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
        const assembler::MacroDef& inner = src_.macros[*called];
        // The copy needs one group for the inner macro's own lines plus those nested in it. If
        // def.groups is 1 and inner.groups is 2, first_group is 2, the total becomes 4, and inner
        // groups 0, 1 and 2 turn into 2, 3 and 4.
        const std::uint16_t first_group = static_cast<std::uint16_t>(def.groups + 1);
        def.groups = static_cast<std::uint16_t>(def.groups + inner.groups + 1);
        // An argument may itself be a parameter of the new macro: called with %2, an inner "LDA
        // %1" is stored as "LDA %2" and filled in when the new macro is expanded.
        const std::vector<std::string> args = macro_arguments(q.operand_begin, q.code_end);
        for (const assembler::MacroLine& line : inner.body) {
            const std::string& body = line.text;
            std::string out;
            for (std::size_t i = 0; i < body.size(); ++i) {
                // Only %1 to %9 are replaced; "%0" or a "%" at the end of the line is copied
                // unchanged.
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
    if (!duplicate) grow(Store::macro_definitions, [&] { src_.macros.add(std::move(def)); });
}

void Run::pass_over_macro() {
    macro_definition_line_ = true;
    list_macro_line();
    while (true) {
        if (!next_source_line()) assembler_error(kErrMacroEndMissing);
        macro_definition_line_ = true;
        list_macro_line();
        // Pass 2 does not parse the definition: only a MACROEND in column 1 behind "#", "$",
        // "." or "/" ends it. One written after blanks ended it in pass 1, so such a source
        // runs out here with error 55.
        const std::string& t = line_.text;
        if (t.size() >= 9 && (t[0] == '#' || t[0] == '$' || t[0] == '.' || t[0] == '/') &&
            text::iequals(std::string_view(t).substr(1, 8), "MACROEND"))
            break;
    }
}

// Returns true when the line was a conditional directive and has been dealt with here, false when
// the caller still has to handle it.
bool Run::handle_conditional(const ParsedLine& p) {
    const std::string& op = p.op;
    const bool by_name = op == "IF" || op == "IFDEF" || op == "IFNDEF" || op == "IFNOT";
    const bool by_value = op == "IFCOND" || op == "IFNCOND";
    if (by_name || by_value) {
        bool look = false;
        // The block is entered before its condition is considered, so its ENDIF has a block to
        // leave even when look is false. In that case the condition is not evaluated and cannot
        // raise an error.
        grow(Store::condition_stack, [&] { look = conditions_.enter_block(); });
        if (!look) return true;
        if (by_name) {
            const std::string name = fold_name(read_word(p.operand_begin, p.code_end), opt_.case_sensitive, 255);
            const bool* value = conditions_.value(name);
            if (op == "IF" || op == "IFDEF") {
                // IFDEF tests the value and not mere presence: a name held as false is skipped
                // like an unknown one. IF differs only in reporting the unknown name.
                conditions_.set_skipping(value ? !*value : true);
                if (!value && op == "IF") assembler_error(kErrConditionNotFound);
            } else {
                // The reverse of the case above: an unknown name lets the block be assembled, and
                // only IFNOT reports it.
                conditions_.set_skipping(value ? *value : false);
                if (!value && op == "IFNOT") assembler_error(kErrConditionNotFound);
            }
        } else {
            ExprSlot slot;
            ctx_.location = line_address_;
            ctx_.pass = pass_;
            ctx_.base = default_base_;
            ctx_.expansion = expansion_number();
            expressions_.evaluate(line_.text, p.operand_begin, p.code_end, ctx_, *this, slot);
            if (slot.invalid) assembler_error(kErrConditionalExpression);
            // Any nonzero value counts as true, so a value of 2 assembles an IFCOND block and
            // skips an IFNCOND block.
            conditions_.set_skipping((op == "IFCOND") ? slot.value == 0 : slot.value != 0);
        }
        return true;
    }
    // Both words act alike; an operand after ELSEIF is not evaluated.
    if (op == "ELSE" || op == "ELSEIF") {
        conditions_.other_part();
        return true;
    }
    if (op == "ENDIF") {
        if (!conditions_.leave_block()) assembler_error(kErrUnbalancedIf);
        return true;
    }
    return false;
}

void Run::do_include(const ParsedLine& p) {
    const std::string name = raw_operand(p, true);
    // The count includes the main file, so the check comes before opening: with 11 files open,
    // another include is an error.
    if (src_.open_files() >= kMaxOpenFiles) assembler_error(kErrIncludeTooDeep);
    // Checked in pass 1 only, so a long name is not reported again in pass 2.
    if (pass_ == 1 && name.size() > 80) {
        concerned_name_ = name;
        assembler_error(kErrFileNameLength);
    }
    const auto found = assembler::SourceStack::find_include_file(name, include_dir_);
    if (!found) {
        concerned_name_ = name;
        assembler_error(kErrIncludeNotFound);
        return;
    }
    const std::string held = found->generic_string();
    std::uint8_t number = 1;
    if (!opt_.map_listing_lines) {
        if (pass_ == 1) {
            if (debuginfo::MapFileWriter* map = out_.map(); map && map->variant() == debuginfo::MapVariant::current) {
                if (map->add_file_name(held) == debuginfo::MapWriteError::too_many_files)
                    assembler_error(kErrMapFiles);
            }
        } else {
            // Each include met in pass 2 takes the next number, even if the same file was included
            // before. In pass 1, or with map_listing_lines set, the number stays 1.
            number = ++file_counter_;
        }
    }
    src_.open(*found, held, number);
    view_.show_current_file(shorten_path(upper_case(held)));
}

void Run::close_includes() { src_.close_includes(); }

}  // namespace varnok::asm08
