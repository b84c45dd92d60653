/*
 * Builds the rows of a symbol grid for one kind of list and turns a chosen row into a command
 * line. fill() walks the source's records in order, accepts() picks those that belong to the kind,
 * and cells() makes their four texts. Row 0 is the header, so row_command() starts at row 1. After
 * a load, cf_fill_symbol_lists_after_load() fills or resets the lists that do not depend on the
 * PC.
 */
#include "windows/coldfire/symbol_lists.h"
#include "platform/text.h"

#include <exception>

namespace varnok::coldfire {

namespace {

std::string hex_address(std::uint32_t v) { return "$" + text::hex(v, 8); }

std::string trim(std::string_view s) { return std::string(text::trim(s)); }

// Groups the load types whose attribute numbers accepts() and cells() treat alike.
bool dwarf_numbered(CfLoadType t) { return t == CfLoadType::kElf || t == CfLoadType::kImageCraft; }

} // namespace

CfSymbolListModel::CfSymbolListModel(CfSymbolListKind kind, std::size_t name_limit)
    : kind_(kind), name_limit_(name_limit) {
    header_form();
}

std::string_view CfSymbolListModel::caption() const {
    switch (kind_) {
    case CfSymbolListKind::kAll: return "List All Variables";
    case CfSymbolListKind::kGlobal: return "List Global Variables";
    case CfSymbolListKind::kLocal: return "List Local Variables";
    case CfSymbolListKind::kRegister: return "List Register Variables";
    case CfSymbolListKind::kFunctions: return "List All Functions";
    }
    return {};
}

std::string_view CfSymbolListModel::button_caption() const {
    return kind_ == CfSymbolListKind::kFunctions ? "&Show function" : "&Add to Variables Window";
}

// Leaves the header and one blank row; fill() writes its first record into that blank row.
void CfSymbolListModel::header_form() {
    rows_.assign(1, Row{"Name", "Address", "Scope", "Description"});
    rows_.emplace_back();
}

bool CfSymbolListModel::accepts(const CfSymbolRecord& r, CfLoadType type, std::uint32_t pc) const {
    switch (kind_) {
    case CfSymbolListKind::kAll: return true;
    case CfSymbolListKind::kGlobal: return r.attribute == 8;
    // Attribute 10 counts as a register only for kIeee695; elsewhere the same number is left out
    // of this list.
    case CfSymbolListKind::kRegister: return r.attribute == 2 || (type == CfLoadType::kIeee695 && r.attribute == 10);
    case CfSymbolListKind::kFunctions: return r.attribute == 4;
    case CfSymbolListKind::kLocal: {
        const bool local = r.attribute == 1 || (dwarf_numbered(type) && (r.attribute == 98 || r.attribute == 99));
        // Scopes compare as signed addresses; a scope ending at the PC holds it.
        const auto signed_pc = static_cast<std::int32_t>(pc);
        // Both ends are inclusive. Being signed, a start of 0xFFFFFFF0 reads as -16, so a scope
        // from there to 0x10 holds PC 0.
        return local && static_cast<std::int32_t>(r.scope_start) <= signed_pc &&
               static_cast<std::int32_t>(r.scope_end) >= signed_pc;
    }
    }
    return false;
}

CfSymbolListModel::Row CfSymbolListModel::cells(const CfSymbolSource& source, const CfSymbolRecord& r,
                                                CfLoadType type) const {
    Row row;
    row[0] = std::string(r.name);
    const std::string address = hex_address(r.address);
    // For a symbol held in a register, the address field carries the register number.
    const std::string register_text = "Register " + source.register_name(r.address);
    bool described = true;
    switch (kind_) {
    case CfSymbolListKind::kRegister: row[1] = register_text; break;
    case CfSymbolListKind::kAll:
        if (dwarf_numbered(type)) {
            if (r.attribute == 0 || r.attribute == 1 || r.attribute == 4 || r.attribute == 8) row[1] = address;
            else if (r.attribute == 2) row[1] = register_text;
        } else if (type == CfLoadType::kIeee695) {
            switch (r.attribute) {
            case 0: case 3: case 4: case 8: case 16: case 19: row[1] = address; break;
            case 2: case 10: row[1] = register_text; break;
            default: break;
            }
        } else {
            // Under kAll, other load types get a name and scope, but neither address nor
            // description.
            described = false;
        }
        break;
    default: row[1] = address; break;
    }
    row[2] = hex_address(r.scope_start) + "-" + hex_address(r.scope_end);
    if (described) {
        const std::string type_text = trim(source.type_name(r.type_number));
        const std::string attribute_text = trim(source.attribute_name(r.attribute));
        // The comma is added only when both texts exist; otherwise the one present stands alone.
        row[3] = type_text.empty() || attribute_text.empty() ? type_text + attribute_text
                                                             : type_text + ", " + attribute_text;
    }
    return row;
}

// Rebuilds the list from scratch. If the source throws, the partly built rows are discarded and
// the result is false, so a caller sees either a finished list or just the header form.
bool CfSymbolListModel::fill(const CfSymbolSource& source, std::uint32_t pc) {
    header_form();
    try {
        const CfLoadType type = source.load_type();
        const std::size_t count = source.record_count();
        std::size_t names = 0;
        std::string current;
        bool first = true;
        for (std::size_t i = 0; i < count; ++i) {
            const CfSymbolRecord r = source.record(i);
            // The limit counts runs of equal names, not records, and includes names that accepts()
            // later rejects. With limit 2 and names a, a, b, c, both a records and b are examined
            // and the loop stops at c. The first flag is needed because an empty first name would
            // equal the initial current.
            if (first || r.name != current) {
                if (names == name_limit_) break;
                ++names;
                current = std::string(r.name);
                first = false;
            }
            if (!accepts(r, type, pc)) continue;
            // The last row is always the blank one: it is filled, then a new blank is appended.
            rows_.back() = cells(source, r, type);
            rows_.emplace_back();
        }
    } catch (const std::exception&) {
        header_form();
        return false;
    }
    // One accepted record makes three rows, and the spare blank goes. With none, the header and
    // blank row remain.
    if (rows_.size() > 2) rows_.pop_back();
    return true;
}

std::optional<std::string> CfSymbolListModel::row_command(int row) const {
    // The negative test must precede the cast; the header row gives no command.
    if (row < 1 || static_cast<std::size_t>(row) >= rows_.size()) return std::nullopt;
    const Row& r = rows_[static_cast<std::size_t>(row)];
    if (trim(r[0]).empty()) return std::nullopt;
    if (kind_ == CfSymbolListKind::kFunctions) {
        if (trim(r[1]).empty()) return std::nullopt;
        // The address cell already has its dollar sign, as in "showcode $000000B6".
        return "showcode " + r[1];
    }
    return "var " + r[0];
}

std::optional<std::string> CfSymbolListModel::double_click(int column, int row) const {
    if (column < 0 || column > 3) return std::nullopt;
    return row_command(row);
}

std::array<int, 4> CfSymbolListModel::column_widths(int grid_width) {
    // Multiplying first keeps precision and the division rounds down: 333 gives 99, 66, 99 and
    // 133.
    return {grid_width * 30 / 100, grid_width * 20 / 100, grid_width * 30 / 100, grid_width * 40 / 100};
}

void cf_fill_symbol_lists_after_load(bool load_ok, const CfSymbolSource& source, CfSymbolListModel& all,
                                     CfSymbolListModel& global, CfSymbolListModel& registers,
                                     CfSymbolListModel& functions) {
    CfSymbolListModel* lists[] = {&all, &global, &registers, &functions};
    // After a failed load the source is not queried at all: kNone makes listed false, which also
    // skips record_count() below.
    const CfLoadType type = load_ok ? source.load_type() : CfLoadType::kNone;
    const bool listed = type == CfLoadType::kIeee695 || type == CfLoadType::kElf || type == CfLoadType::kImageCraft;
    for (CfSymbolListModel* list : lists) {
        if (!listed || source.record_count() == 0) {
            list->header_form();
            continue;
        }
        // The result can be ignored because a failed fill has already reset its list.
        list->fill(source);
    }
}

} // namespace varnok::coldfire
