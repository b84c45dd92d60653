#pragma once
// State and steps of one Quorvel32w run (internal to the library).
#include <array>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assembler/coldfire/assembler.h"
#include "assembler/coldfire/instruction_table.h"
#include "assembler/coldfire/messages.h"
#include "assembler/common/conditions.h"
#include "assembler/common/expression.h"
#include "assembler/common/listing.h"
#include "assembler/common/outputs.h"
#include "assembler/common/source.h"
#include "cpu/coldfire/encoder.h"
#include "cpu/coldfire/operands.h"

namespace varnok::asmcf {

// Thrown by fail(): the line that set the error code is not looked at any further.
struct LineStop {};

using coldfire::CfOperand;

struct ParsedLine {
    bool comment = false;
    bool has_label = false;
    std::string label;
    const OpcodeEntry* row = nullptr;
    int macro = -1;
    bool has_operation = false;     // a mnemonic was written
    char size = 0;                  // 'B', 'W' or 'L' as chosen (written or default)
    bool size_written = false;
    std::size_t operand_begin = 0;
    std::size_t code_end = 0;       // where a ";" comment starts

    // Ready for the next line (the label keeps its storage).
    void reset() {
        comment = has_label = has_operation = size_written = false;
        label.clear();
        row = nullptr;
        macro = -1;
        size = 0;
        operand_begin = code_end = 0;
    }
};

struct Symbol {
    std::int32_t value = 0;
};

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class Run final : assembler::ExpressionHost, assembler::SourceHost, assembler::ListingSink, coldfire::CfValueReader {
public:
    Run(ProgressView& view, const RunHooks& hooks);
    RunResult execute(std::span<const std::string> args);

private:
    // ExpressionHost
    bool find_symbol(std::string_view name, assembler::FoundSymbol& found) override;
    void report(int number, std::string_view detail) override;
    // SourceHost
    void source_error(int number) override { fail(number); }
    void file_resumed(const assembler::SourceFile& file) override;
    void line_counted() override;
    // ListingSink
    void write_listing_line(std::string_view line) override;

    // driver and results (run_driver.cpp)
    RunResult missing_source(const std::string& name);
    RunResult io_error(RunResult result);
    EngineResult assemble_source();
    bool write_result_file(const EngineResult& r, const std::string& main_name);
    void start_outputs();
    void close_outputs(bool success);
    // Sets the error code (the first one stays) and stops looking at the line.
    [[noreturn]] void fail(int code, std::string_view detail = {});
    void set_error(int code, std::string_view detail = {});
    // Runs `add`, which stores something for the run; running out of memory there (or
    // the test hook refusing it) is error 27.
    template <class Add>
    void store(Add&& add) {
        bool refused = false;
        try {
            if (hooks_.refuse_memory && hooks_.refuse_memory()) throw std::bad_alloc();
            add();
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        if (refused) fail(kErrOutOfMemory);
    }

    // passes (run_pass.cpp)
    void run_pass(int pass);
    void reset_pass();
    bool read_line();
    void process_line();
    void finish_line();
    void define_label(const std::string& name);
    void directive();
    void data_directive(int unit);
    void new_location(std::int64_t address);
    std::optional<std::int32_t> single_value(std::size_t pos, std::size_t end);

    // source lines, macros, conditions, includes (run_source.cpp)
    void parse_line();
    void define_macro();
    void skip_macro_definition();
    bool ends_macro_definition(std::string_view text) const;
    void start_macro_call();
    void include_file();
    std::string quoted_text(std::size_t pos, bool name) const;
    std::string first_word(std::size_t pos, std::size_t end) const;

    // operands and encoding (run_operands.cpp, run_encode.cpp)
    void parse_operands();
    std::size_t evaluate_at(std::size_t pos, std::size_t end, CfOperand& o);
    // CfValueReader: an operand's expression, evaluated where the operand parser meets it.
    std::size_t value_end(std::size_t pos) override;
    void evaluate(std::size_t b, std::size_t e, CfOperand& o) override;
    void encode_instruction();
    int form_error(const coldfire::CfOpcodeRow& first_row) const;
    std::int64_t needed(const CfOperand& o);
    bool absolute_long(const CfOperand& o);
    std::uint8_t sizing_choice(std::uint8_t pass1_choice);
    friend class AsmEncodeHost;

    // listing and MAP (run_listing.cpp)
    void list_line();
    void list_symbol_table();
    void write_map_entry();
    std::string page_line(int page, std::size_t width) const;

    ProgressView& view_;
    RunHooks hooks_;
    Options opt_;
    std::string main_name_;  // as written, with the default extension
    std::string io_fault_;   // the file an I/O error was met on and why, for the console
    std::filesystem::path main_path_;
    std::filesystem::path source_dir_;
    std::filesystem::path base_path_;

    // errors
    int error_code_ = 0;
    std::string detail_;
    EngineResult error_;
    bool aborted_ = false;

    // outputs
    assembler::AssemblyOutputs out_;

    // source
    int pass_ = 1;
    assembler::SourceRules source_rules_;
    assembler::SourceStack src_;
    assembler::SourceLine& line_;
    assembler::Conditions conditions_{false};
    std::size_t condition_count_ = 0;
    std::uint8_t file_counter_ = 1;
    int include_lines_ = 0;  // INCLUDE lines met in pass 1
    bool in_macro_definition_ = false;

    // the current line
    ParsedLine p_;
    std::string mnemonic_;
    std::array<CfOperand, 5> ops_{};
    int operand_count_ = 0;
    CfOperand evaluated_;  // the expression value_end read last
    std::size_t evaluated_at_ = 0;
    std::uint8_t bytes_[64]{};
    std::size_t byte_count_ = 0;
    std::int64_t reserved_ = 0;
    bool macro_call_line_ = false;
    bool line_skipped_ = false;
    bool table_line_ = false;
    bool line_listed_ = false;  // listed before the lines of its macro definition
    std::string label_text_;

    // symbols and expressions
    std::unordered_map<std::string, Symbol, NameHash, std::equal_to<>> symbols_;
    assembler::ExpressionEvaluator expressions_;
    assembler::ExprContext ctx_;

    // location and sizes
    std::int32_t lc_ = 0;
    std::int32_t line_address_ = 0;
    int base_ = 16;
    bool sizing_ = false;
    std::vector<std::uint8_t> size_choices_;
    std::size_t choice_index_ = 0;

    // listing
    bool listing_on_ = false;
    assembler::ListingPager pager_;
    std::string page_text_;
    bool header_set_ = false;
    std::uint32_t listing_number_ = 1;
    std::string list_buffer_;
};

}  // namespace varnok::asmcf
