#pragma once
// The five symbol list windows' models: a four-column grid (Name, Address, Scope, Description)
// filled from the symbol store of the loaded debug information, and the debugger command a
// chosen row runs. The store is reached through CfSymbolSource, which the session implements
// over the debug-information library.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::coldfire {

// The load file type of the debug information (as the loader numbers it).
enum class CfLoadType : std::uint8_t { kNone = 0, kSrecMap = 1, kIeee695 = 2, kElf = 3, kImageCraft = 4 };

struct CfSymbolRecord {
    std::string_view name;
    std::uint8_t attribute = 0;
    std::int32_t type_number = 0;
    std::uint32_t scope_start = 0;
    std::uint32_t scope_end = 0;
    std::uint32_t address = 0;  // or the register number of a register variable
};

// The symbol store in its name-sorted list form, and the texts the cells need.
class CfSymbolSource {
public:
    virtual ~CfSymbolSource() = default;
    virtual CfLoadType load_type() const = 0;
    // Records in name order, the records of one name next to each other.
    virtual std::size_t record_count() const = 0;
    virtual CfSymbolRecord record(std::size_t index) const = 0;
    // debug_type_name of the type record found for the number; empty when there is none.
    virtual std::string type_name(std::int32_t type_number) const = 0;
    // symbol_attribute_name for the load type.
    virtual std::string attribute_name(std::uint8_t attribute) const = 0;
    // ieee695_register_name: "D0"-"D7", "A0"-"A7".
    virtual std::string register_name(std::uint32_t number) const = 0;
};

enum class CfSymbolListKind : std::uint8_t { kAll, kGlobal, kLocal, kRegister, kFunctions };

inline constexpr std::size_t kV1SymbolNameLimit = 750;
inline constexpr std::size_t kV234SymbolNameLimit = 2500;

class CfSymbolListModel {
public:
    using Row = std::array<std::string, 4>;

    explicit CfSymbolListModel(CfSymbolListKind kind, std::size_t name_limit = kV1SymbolNameLimit);

    CfSymbolListKind kind() const { return kind_; }
    std::string_view caption() const;         // "List All Variables", ...
    std::string_view button_caption() const;  // "&Add to Variables Window" / "&Show function"
    static constexpr std::string_view kDoneCaption = "&Done";

    // Grid rows; row 0 is the fixed header "Name", "Address", "Scope", "Description".
    const std::vector<Row>& rows() const { return rows_; }

    // cf_list_*_header: the header and one empty row.
    void header_form();
    // cf_list_*: fills from the store; `pc` scopes the local list. False (and the header form)
    // when reading the store failed.
    bool fill(const CfSymbolSource& source, std::uint32_t pc = 0);

    // The command line of data row `row` ("var " + name, or "showcode " + address); empty for
    // the header, rows outside the grid and rows without the cells the command needs.
    std::optional<std::string> row_command(int row) const;
    // StringGrid1DblClick at a cell (column, row); -1 means outside the cells.
    std::optional<std::string> double_click(int column, int row) const;

    // cf_symbol_list_set_widths: 30, 20, 30 and 40 percent of the grid width.
    static std::array<int, 4> column_widths(int grid_width);

private:
    bool accepts(const CfSymbolRecord& r, CfLoadType type, std::uint32_t pc) const;
    Row cells(const CfSymbolSource& source, const CfSymbolRecord& r, CfLoadType type) const;

    CfSymbolListKind kind_;
    std::size_t name_limit_;
    std::vector<Row> rows_;
};

// What the loader does after a load: with a good load of IEEE-695, ELF or ImageCraft
// information the all, global, register and function lists are filled in that order (a list
// whose fill fails gets its header form); otherwise all four get their header form.
void cf_fill_symbol_lists_after_load(bool load_ok, const CfSymbolSource& source, CfSymbolListModel& all,
                                     CfSymbolListModel& global, CfSymbolListModel& registers,
                                     CfSymbolListModel& functions);

} // namespace varnok::coldfire
