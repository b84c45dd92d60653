#pragma once
// State and steps of one assembler run (internal to the library).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/common/conditions.h"
#include "assembler/common/listing.h"
#include "assembler/common/object_records.h"
#include "assembler/common/outputs.h"
#include "assembler/common/source.h"
#include "assembler/hcs08/assembler.h"
#include "assembler/hcs08/expression.h"
#include "assembler/hcs08/messages.h"
#include "assembler/hcs08/pattern_table.h"
#include "debuginfo/map_writer.h"

namespace varnok::asm08 {

// Thrown after an error that ends the run has been reported.
struct RunAborted {
    int number;
};

using assembler::IoFault;

// Where a name in the current line resolved to a macro-local label: the listing shows the
// name with the suffix.
struct LocalNameUse {
    std::size_t end = 0;  // position just after the name in the line text
    std::string suffix;   // ":" and the expansion number
};

struct Segment {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t limit = 0xFFFF;
    char kind = 'A';
    std::string name;
    bool overflow_reported = false;  // a line of pass 2 already said it runs past the limit
};

// The items of a data directive line, taken as they are read, so that a line of millions
// of items costs its bytes and no more: their size (both passes), their bytes (pass 2) and
// the value errors, reported once every item has been read.
struct DataItems {
    int unit = 0;  // 1, 2 or 4; 0 while the line is no data directive
    std::int64_t size = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> errors;  // error numbers, in item order
};

struct ParsedLine {
    bool ignore = false;        // comment line, or a line whose label or prefix was refused
    bool has_label = false;
    std::string label;
    char prefix = 0;
    std::string op;             // operation word, upper case
    std::string op_written;     // operation word as written
    std::size_t operand_begin = 0;
    std::size_t code_end = 0;   // where the comment starts
    const PatternRow* row = nullptr;
    int macro = -1;
};

class Run final : public ExpressionHost, assembler::SourceHost, assembler::ListingSink {
public:
    Run(ProgressView& view, const RunHooks& hooks);
    RunResult execute(std::span<const std::string> args);

    // ExpressionHost
    const Symbol* find_symbol(const std::string& name) override;
    void report(int error_number) override { assembler_error(error_number); }
    void local_name_used(std::size_t end, std::string_view suffix) override;

    // SourceHost
    void source_error(int number) override { assembler_error(number); }
    void file_resumed(const assembler::SourceFile& file) override;
    void line_counted() override;
    // ListingSink
    void write_listing_line(std::string_view line) override;

private:
    // driver and errors (run_driver.cpp)
    RunResult::Outcome run_steps(std::span<const std::string> args);
    void start_outputs();
    void finish_outputs(bool success);
    void assembler_error(int number);
    void assembler_error(int number, MessageKind kind);
    [[noreturn]] void abort_run(int number, const std::string& detail);
    void listing_write_failed();
    void poll_user_abort();
    void show_line_counts();
    bool open_error_file();
    std::filesystem::path error_file_path() const;
    void write_error_line(std::string_view line);
    void end_with_io_error(const IoFault& fault);
    void show_failure(std::string_view status, std::string_view detail);
    // Runs `add`, which grows `store`; running out of memory there (or the test hook
    // refusing it) reports that store's error, which ends the run.
    template <class Add>
    void grow(Store store, Add&& add) {
        bool refused = false;
        try {
            if (hooks_.refuse_memory && hooks_.refuse_memory(store)) throw std::bad_alloc();
            add();
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        if (refused) assembler_error(out_of_memory_error(store));
    }
    static int out_of_memory_error(Store store);
    std::string located_prefix(MessageKind kind) const;

    // source lines, macros, conditions, includes (run_source.cpp)
    void reset_source_state();
    void open_main_file();
    bool next_source_line();
    ParsedLine parse_line(bool quiet);
    void resolve_operation(ParsedLine& p);
    void build_operand_pattern(ParsedLine& p, std::string& pattern, int data_unit);
    bool inside_macro() const;
    void start_macro_call(const ParsedLine& p);
    void define_macro(const ParsedLine& p);
    void pass_over_macro();
    bool handle_conditional(const ParsedLine& p);
    void do_include(const ParsedLine& p);
    void close_includes();
    std::string read_word(std::size_t pos, std::size_t end) const;
    std::string raw_operand(const ParsedLine& p, bool semicolon_ends) const;
    int expansion_number() const;
    std::vector<std::string> macro_arguments(std::size_t pos, std::size_t end) const;

    // passes, directives, encoding (run_pass.cpp)
    void assemble_passes();
    void run_pass(int pass);
    void process_line();
    void enter_symbol(const std::string& name);
    void size_or_encode(const ParsedLine& p);
    void size_instruction(const PatternRow& row);
    void choose_size(std::uint8_t choice);
    void encode_instruction(const PatternRow& row);
    std::int32_t slot_value(int k, int undefined_error);
    void put_value(std::int32_t value, int bytes, int error_if_not_fit);
    void handle_directive(const ParsedLine& p);
    void add_data_item(const ExprSlot& s);
    void data_directive();
    std::int32_t data_value(const ExprSlot& s, int unit);
    void fill_directive(const ParsedLine& p);
    void new_location(std::int64_t address);
    void close_segment();
    void org_directive(const ParsedLine& p);
    void segment_directive(const ParsedLine& p);
    void space_directive(std::int64_t multiplier);
    void check_memory_use();
    bool line_fits_segment();
    void emit_line_bytes();

    // listing and MAP (run_listing.cpp)
    void list_text(std::string_view text, int indent);
    void list_page_header();
    void list_source_line(const ParsedLine& p);
    void show_local_names();
    void list_macro_line();
    void list_symbol_table();
    void list_error_lines(std::string_view error_line, std::string_view located, bool fatal);
    void write_map_entry(const ParsedLine& p);

    ProgressView& view_;
    RunHooks hooks_;
    Options opt_;
    std::string start_location_;  // the source as named, for the console line of a start error
    std::string first_arg_;
    std::string main_name_;
    std::filesystem::path main_path_;
    std::filesystem::path include_dir_;
    std::filesystem::path base_path_;  // main path without extension, for the outputs

    // errors
    std::ofstream err_;
    bool err_open_ = false;    // creation was tried (once per run)
    bool err_failed_ = false;  // creating or writing the error file failed
    int error_count_ = 0;
    std::string first_error_file_;
    std::uint32_t first_error_line_ = 0;
    std::string concerned_name_;  // for texts ending in "="
    std::string last_detail_;     // the message line shown for the error that ended the run
    // Which output file could not be created or written, and why (a line under the error).
    std::string io_reason_;

    // outputs
    assembler::AssemblyOutputs out_;
    bool map_entries_on_ = false;

    // source state
    int pass_ = 1;
    assembler::SourceRules source_rules_;
    assembler::SourceStack src_;
    assembler::SourceLine& line_;
    bool macro_definition_line_ = false;  // listed by list_macro_line instead
    std::uint8_t file_counter_ = 1;
    bool end_of_pass_ = false;
    assembler::Conditions conditions_{true};

    // symbols and expressions
    SymbolTable symbols_;
    Expressions expressions_;
    ExprContext ctx_;
    std::vector<ExprSlot> slots_;
    DataItems data_;
    bool record_xref_ = false;
    char xref_mark_ = ' ';
    bool label_entered_ = false;
    std::vector<LocalNameUse> local_names_;

    // location and segments
    // The location counter runs on past 32 bits so that a line carrying it beyond is seen;
    // addresses are its low 32 bits.
    std::int64_t lc_ = 0;
    std::int32_t line_address_ = 0;
    std::vector<Segment> segments_;
    std::size_t current_segment_ = 0;
    std::vector<std::uint8_t> size_choices_;
    std::size_t choice_index_ = 0;
    int default_base_ = 16;

    // per-line results of pass 2
    std::vector<std::uint8_t> bytes_;
    std::int64_t reserved_ = 0;
    std::int64_t repeat_ = 0;       // extra repetitions of a fill unit
    bool fill_line_ = false;
    bool macro_call_line_ = false;
    bool equ_line_ = false;
    bool instruction_line_ = false;
    int line_cycles_ = 0;

    // listing
    bool listing_on_ = false;
    assembler::ListingPager pager_;
    bool page_width_set_ = false;
    bool header_set_ = false;
    std::uint32_t source_line_number_ = 1;
    std::uint32_t printed_listing_line_ = 0;
    bool line_printed_ = false;
    bool line_skipped_ = false;  // the line lies in a block being skipped
    std::string title_;
    bool cycle_adder_on_ = false;
    std::uint32_t cycle_total_ = 0;
};

}  // namespace varnok::asm08
