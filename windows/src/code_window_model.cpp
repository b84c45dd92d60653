/*
 * Fills the rows of a code window with disassembly or source lines, and turns each row into marker
 * text, a colour and a glyph. RefreshView picks the view after a stop: source goes through
 * run_source_command and load_source, disassembly through clear_listing and fill_rows. Both views
 * store their lines in rows_, so source_shown_ has to agree with what rows_ holds at that moment.
 * The force flag in shared_ belongs to more than one window, and a stopped refresh uses it up.
 * Most menu choices leave as command lines through WindowActions instead of changing the target
 * here.
 */
#include "windows/code_window_model.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/kstring.h"
#include "windows/source_text.h"

namespace varnok::ui {

namespace {

// Four characters of PC, breakpoint and counter state, then 'S' or a blank. marker builds them,
// row_draw reads them by position, and the text of the row starts right after them.
constexpr std::size_t kMarkerWidth = 5;

std::string window_prefix(int number) { return "Code Window " + std::to_string(number); }

} // namespace

// Binary mode hands the line ends to split_source_lines as they are on disk. An empty file gives
// an empty string, not nullopt, because inserting nothing marks the output stream as failed and
// not the input.
std::optional<std::string> CodeWindowHost::read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

std::vector<ColorRole> code_window_color_roles(int window) {
    const std::string n = window_prefix(window);
    // Ten numbers are set aside per window: window 1 uses 10 to 13, window 2 uses 20 to 23.
    const auto index = [window](int k) { return static_cast<std::uint16_t>(window * 10 + k); };
    return {
        {n + " - Normal Code", kColorBlackValue, kSystemWindow, index(0), ColorKind::both},
        {n + " - Program Counter", kColorWhite, kColorNavy, index(1), ColorKind::both},
        {n + " - Breakpoint", kColorWhite, kColorRedValue, index(2), ColorKind::both},
        {n + " - Selected", kColorWhite, kSystemActiveCaption, index(3), ColorKind::both},
    };
}

// The pair is the left and right half of the glyph. Numbers 4 to 7 are 0 to 3 for a row with an
// address, as row_draw adds 4: a breakpoint row goes from 1 to 5 and gains the run_plus half.
// Number 3 has no picture and falls to the default.
GlyphPicture glyph_picture(int glyph) {
    using enum GlyphHalf;
    switch (glyph) {
    case 0:
    case 4: return {pc_arrow, breakpoint_mark};
    case 1: return {empty, breakpoint_mark};
    case 2: return {pc_arrow, empty};
    case 5: return {run_plus, breakpoint_mark};
    case 6: return {pc_arrow, breakpoint_plus};
    case 7: return {run_plus, breakpoint_plus};
    case 8: return {source_box, breakpoint_mark};
    case 9: return {source_box, breakpoint_plus};
    default: return {empty, empty};
    }
}

std::string_view code_menu_caption(CodeMenuItem item) {
    switch (item) {
    case CodeMenuItem::toggle_breakpoint: return "Toggle &Breakpoint at Cursor";
    case CodeMenuItem::set_pc: return "Set &PC at Cursor";
    case CodeMenuItem::gotil: return "&Gotil Address at Cursor";
    case CodeMenuItem::set_base_address: return "&Set Base Address";
    case CodeMenuItem::base_to_pc: return "Set Base &Address to PC";
    case CodeMenuItem::base_to_cursor: return "Set Base Address to &Cursor";
    case CodeMenuItem::select_module: return "Select Source &Module";
    case CodeMenuItem::show_disassembly: return "Show &Disassembly";
    case CodeMenuItem::show_source: return "Show &Source/Disassembly";
    case CodeMenuItem::help: return "&Help...";
    }
    return "";
}

std::string code_hint_word(std::string_view text, int column) {
    static const CharSet delimiters = make_char_set(" !\"#'()+,-/:;<=>\\^{}");
    // "->" (a member through a pointer) belongs to the word: stand-ins that no delimiter
    // matches take its place for the search.
    std::string t(text);
    // Testing i + 1 against the size keeps an empty text from underflowing. Each arrow is replaced
    // by two characters, so the text keeps its length and the column still points at the same
    // place.
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == '-' && t[i + 1] == '>') {
            t[i] = '\x01';
            t[i + 1] = '\x02';
        }
    // A negative column would turn into a huge position in the cast below.
    if (column < 1) return {};
    std::string word = word_at_position(static_cast<std::size_t>(column), t, delimiters);
    for (char& c : word) {
        if (c == '\x01') c = '-';
        else if (c == '\x02') c = '>';
    }
    return word;
}

CodeWindowModel::CodeWindowModel(int number, CodeWindowHost& host, WindowActions& actions, CodeWindowShared& shared,
                                 WindowMetrics metrics)
    : number_(number), host_(host), actions_(actions), shared_(shared), metrics_(metrics) {
    // The length of a disassembly is not known in advance, so the scroll range is a fixed number
    // of rows and fill_rows lists them as they come into view.
    scroll_.set_row_count(kDisassemblyRowCount);
}

void CodeWindowModel::changed() {
    if (on_changed) on_changed();
}

// ---- size, scrolling and selection ----

void CodeWindowModel::set_metrics(const WindowMetrics& metrics) { metrics_ = metrics; }

// Only the sizes change here. Rows that a taller window uncovers are listed by the next scroll or
// refresh, and until then they are drawn blank.
void CodeWindowModel::set_client_size(int width, int height) {
    columns_ = metrics_.columns_for(width);
    scroll_.set_visible_rows(metrics_.rows_for(height));
}

void CodeWindowModel::set_top_row(std::int64_t row) {
    scroll_.set_top_row(row);
    // Source lines are all loaded at once, so scrolling has to list further rows for disassembly
    // alone.
    if (!source_shown_ && stopped_view()) fill_rows();
    changed();
}

void CodeWindowModel::select_row(std::int64_t row) {
    // The limit is the scroll range, not the rows listed so far. A selected row may therefore have
    // no entry in rows_ yet, and row_address then gives no address for it.
    if (row < 0 || row >= scroll_.row_count()) return;
    selected_ = row;
    changed();
}

void CodeWindowModel::clear_selection() {
    if (!selected_) return;
    selected_.reset();
    changed();
}

// ---- refresh ----

void CodeWindowModel::repaint_once_while_running() {
    // The flag stays set until a refresh finds the target stopped again, so repeated refreshes
    // during one run paint the blanked rows once.
    if (repainted_while_running_) return;
    repainted_while_running_ = true;
    changed();
}

void CodeWindowModel::RefreshView() {
    if (host_.application_closing()) return;
    if (!stopped_view()) {
        repaint_once_while_running();
        return;
    }
    repainted_while_running_ = false;
    // Cleared on each stopped refresh, so a source file that was missing before is looked for
    // again.
    source_not_found_ = false;
    const std::uint32_t pc = host_.pc();
    // A window that is not held at a base follows the PC when it moved since the last
    // refresh; a refresh for any other reason leaves the user's scroll position alone.
    const bool pc_moved = !last_pc_ || *last_pc_ != pc;
    last_pc_ = pc;
    // The address to show: the PC, unless the window is held at a base and no forced refresh is
    // pending. With base 0x1000 locked and the PC at 0x2000, a plain refresh takes 0x1000 and a
    // forced one 0x2000.
    const std::uint32_t c = !base_locked_ || shared_.force_refresh ? pc : base_address_;
    const bool with_source = host_.debug_info_loaded() && display_mode_ == 1;

    // Source is already on screen, so the least disturbing command is chosen: repaint unless a
    // base, a PC that moved, another module or the force flag asks for a jump.
    if (with_source && source_shown_) {
        if (const auto line = host_.source_line(c)) {
            SourceCommand command = SourceCommand::repaint;
            if (shared_.force_refresh) {
                base_locked_ = false;
                pc_line_ = line->line;
                wanted_module_ = line->module;
                command = SourceCommand::goto_pc_line;
            } else if (base_locked_) {
                wanted_module_ = line->module;
                goto_line_ = line->line;
                command = SourceCommand::goto_line;
            } else {
                pc_line_ = line->line;
                if (pc_moved || wanted_module_ != line->module) {
                    wanted_module_ = line->module;
                    command = SourceCommand::goto_pc_line;
                }
            }
            run_source_command(command);
            shared_.force_refresh = false;
            // The file could not be read, so the window falls back to disassembly at the PC.
            if (source_not_found_) leave_source();
            return;
        }
        // The address has no source line. With source_shown_ already false, code_window_invalidate
        // only forgets the module, and clear_listing is what removes the source rows before the
        // disassembly below is listed.
        source_shown_ = false;
        code_window_invalidate();
        clear_listing();
    } else if (with_source) {
        // Source mode is on but disassembly is showing. The window returns to source as soon as
        // the address has a line again.
        if (const auto line = host_.source_line(c)) {
            wanted_module_ = line->module;
            // Set ahead of the load; run_source_command takes it back when the file is not found.
            source_shown_ = true;
            SourceCommand command = SourceCommand::goto_line;
            if (shared_.force_refresh || !base_locked_) {
                pc_line_ = line->line;
                command = SourceCommand::goto_pc_line;
            } else {
                goto_line_ = line->line;
            }
            run_source_command(command);
            shared_.force_refresh = false;
            if (source_not_found_) leave_source();
            return;
        }
    }
    // Source can still be shown here when the debug information is gone or the mode is not source.
    // The steps below would append disassembly to rows that hold source lines.
    if (source_shown_) return;
    // A window never listed starts where a cleared one does (the force flag of the start
    // may have gone to the other window).
    if (shared_.force_refresh || rows_.empty()) clear_listing();
    shared_.force_refresh = false;
    fill_rows();
    // The listing only grows forward from its start address, so a PC that left the view needs a
    // new listing that starts there. A PC that moved within the view keeps the listing, and only
    // its marker moves.
    if (!base_locked_ && pc_moved && !pc_in_view(pc)) {
        clear_listing();
        fill_rows();
    }
    fill_disassembly();
}

void CodeWindowModel::ShowAddress(std::uint32_t address) {
    // A base asked for now outranks a follow-the-PC refresh still pending from earlier.
    shared_.force_refresh = false;
    // The base is locked before clear_listing, which reads it to choose the start address. Had the
    // force flag stayed set, clear_listing would have dropped the lock again.
    base_locked_ = true;
    base_address_ = address;
    // With source shown, RefreshView looks up the line of the base itself and scrolls to it.
    if (!source_shown_) clear_listing();
    RefreshView();
}

// Brings the window back to the PC and releases its base. While the target runs, RefreshView
// returns early and the flag waits for the next stop.
void CodeWindowModel::RefreshForced() {
    shared_.force_refresh = true;
    RefreshView();
}

void CodeWindowModel::code_window_invalidate() {
    // With no module loaded, the next source command reads the file again even when the wanted
    // module is the same as before.
    loaded_module_ = kNoModule;
    if (source_shown_) {
        // The rows are source lines; the next refresh must not take them for disassembly.
        rows_.clear();
        source_addresses_.clear();
    }
    source_shown_ = false;
}

// Restarts the disassembly at the base or the PC, with the view at the top. The rows stay empty
// until fill_rows runs.
void CodeWindowModel::clear_listing() {
    // The lock has to go first, because the start address below depends on it.
    if (shared_.force_refresh) base_locked_ = false;
    shared_.force_refresh = false;
    start_address_ = host_.instruction_start(base_locked_ ? base_address_ : host_.pc());
    first_column_ = 1;
    scroll_.set_row_count(kDisassemblyRowCount);
    selected_.reset();
    scroll_.set_top_row(0);
    rows_.clear();
    source_addresses_.clear();
}

// Appends rows until the visible part is covered. With top row 40, 20 visible rows and 45 rows
// listed, 60 are wanted and 15 are added. An instruction's address is known only after the one
// before it, so a jump far down also lists everything in between.
void CodeWindowModel::fill_rows() {
    const std::int64_t wanted = std::min<std::int64_t>(scroll_.top_row() + scroll_.visible_rows(), scroll_.row_count());
    if (static_cast<std::int64_t>(rows_.size()) >= wanted) return;
    // An empty list restarts at the start address; otherwise listing goes on from where the last
    // call stopped.
    if (rows_.empty()) next_address_ = start_address_;
    host_.begin_listing_reads(number_);
    // The reads go back to normal even when a read throws (a link given up).
    struct End {
        CodeWindowHost& host;
        int window;
        ~End() { host.end_listing_reads(window); }
    } end{host_, number_};
    const bool sources = host_.debug_info_loaded();
    while (static_cast<std::int64_t>(rows_.size()) < wanted) {
        Row row;
        // Taken before the call below, since the loop relies on disassemble moving next_address_
        // on to the next instruction.
        row.address = next_address_;
        host_.disassemble(next_address_, row.text);
        row.has_source = sources && host_.source_line(row.address).has_value();
        rows_.push_back(std::move(row));
    }
}

// Compares the start addresses of the visible rows, so a PC in the middle of a listed instruction
// counts as out of view. When the top row lies beyond the listed rows, the loop does not run and
// the answer is false.
bool CodeWindowModel::pc_in_view(std::uint32_t pc) const {
    const auto first = static_cast<std::size_t>(scroll_.top_row());
    const std::size_t last = std::min(rows_.size(), first + static_cast<std::size_t>(scroll_.visible_rows()));
    for (std::size_t i = first; i < last; ++i)
        if (rows_[i].address == pc) return true;
    return false;
}

void CodeWindowModel::fill_disassembly() {
    // In source mode the caption says Source even while disassembly is listed; the file name is
    // added only by set_source_caption.
    caption_ = window_prefix(number_) + (display_mode_ == 0 ? " : Disassembly" : " : Source");
    fill_rows();
    changed();
}

void CodeWindowModel::discard_listing() {
    // Empty rows make the next RefreshView start a new listing. Source rows stay, as they come
    // from a file and not from the target.
    if (!source_shown_) rows_.clear();
}

// Replaces source by a disassembly at the PC.
void CodeWindowModel::leave_source() {
    if (!stopped_view()) {
        repaint_once_while_running();
        return;
    }
    source_shown_ = false;
    code_window_invalidate();
    rows_.clear();
    scroll_.set_top_row(0);
    // Makes clear_listing release a held base, so that the listing starts at the PC; clear_listing
    // then resets the flag.
    shared_.force_refresh = true;
    clear_listing();
    fill_disassembly();
}

void CodeWindowModel::run_source_command(SourceCommand command) {
    if (!stopped_view()) {
        repaint_once_while_running();
        return;
    }
    // The file is read only when the module changes, so steps within one module reuse the rows.
    if (loaded_module_ != wanted_module_) load_source();
    if (source_not_found_) {
        source_shown_ = false;
        return;
    }
    switch (command) {
    case SourceCommand::goto_line: bring_into_view(goto_line_); break;
    case SourceCommand::goto_pc_line: {
        const std::int64_t top = scroll_.top_row();
        if (pc_line_ >= top + 2 && pc_line_ <= top + scroll_.visible_rows()) {
            set_source_caption();
            changed();
        } else {
            bring_into_view(pc_line_);
        }
        break;
    }
    case SourceCommand::repaint:
        set_source_caption();
        changed();
        break;
    }
}

// On failure only the flag is set, and the old rows and loaded module stay for the caller to deal
// with.
void CodeWindowModel::load_source() {
    const auto path = host_.find_module_file(wanted_module_);
    const auto bytes = path ? host_.read_file(*path) : std::nullopt;
    if (!bytes) {
        source_not_found_ = true;
        return;
    }
    rows_.clear();
    for (auto& line : split_source_lines(*bytes)) rows_.push_back(Row{std::move(line)});
    // -2 means the address of the line has not been asked for yet, so the lookup is put off until
    // row_address needs it.
    source_addresses_.assign(rows_.size(), -2);
    loaded_module_ = wanted_module_;
    source_not_found_ = false;
    first_column_ = 1;
    selected_.reset();
    scroll_.set_row_count(static_cast<std::int64_t>(rows_.size()));
}

void CodeWindowModel::bring_into_view(int line) {
    const std::int64_t count = static_cast<std::int64_t>(rows_.size());
    const int visible = scroll_.visible_rows();
    if (line <= 1) scroll_.set_top_row(0);
    else if (line <= count - visible + 1) scroll_.set_top_row(line - 2);
    else scroll_.set_top_row(count - visible + 1);  // the scroll limit holds the last line at the bottom
    set_source_caption();
    changed();
}

void CodeWindowModel::set_source_caption() {
    caption_ = window_prefix(number_) + " : Source (" + lower_case(host_.module_file_name(loaded_module_)) + ")";
}

// ---- rows ----

std::optional<std::uint32_t> CodeWindowModel::row_address(std::int64_t row) {
    if (row < 0 || row >= static_cast<std::int64_t>(rows_.size())) return std::nullopt;
    const auto i = static_cast<std::size_t>(row);
    if (!source_shown_) return rows_[i].address;
    if (i >= source_addresses_.size()) return std::nullopt;
    // The answer is kept, with -1 for a line that has no code, so the host is asked once per line.
    // The 64-bit slots hold any 32-bit address beside the two negative marks.
    if (source_addresses_[i] == -2) {
        const auto a = host_.line_address(CodeLine{loaded_module_, static_cast<int>(row) + 1});
        source_addresses_[i] = a ? static_cast<std::int64_t>(*a) : -1;
    }
    if (source_addresses_[i] < 0) return std::nullopt;
    return static_cast<std::uint32_t>(source_addresses_[i]);
}

std::optional<std::uint32_t> CodeWindowModel::code_window_line_address(std::int64_t row) { return row_address(row); }

std::optional<std::uint32_t> CodeWindowModel::code_window_cursor_address() {
    if (!selected_) return std::nullopt;
    return row_address(*selected_);
}

// A row with the PC and a breakpoint reads "-B->", the PC alone "--->", a breakpoint alone "<B->",
// a counter alone "<-C>", and a breakpoint with a counter "<BC>". A row without an address is
// blank. row_draw depends on these positions.
std::string CodeWindowModel::marker(std::int64_t row) {
    const auto address = row_address(row);
    if (!address) return std::string(kMarkerWidth, ' ');
    // A PC part way through the code of a source line differs from the address of the line, so the
    // line number is compared as well.
    const bool pc_row = *address == host_.pc() || (source_shown_ && row + 1 == pc_line_);
    const bool breakpoint =
        host_.breakpoint_at(*address) ||
        (source_shown_ && host_.breakpoint_at_line(CodeLine{loaded_module_, static_cast<int>(row) + 1}));
    const bool counter = host_.counter_at(*address);
    std::string m;
    if (breakpoint || counter) {
        m += pc_row ? '-' : '<';
        m += breakpoint && counter ? "BC>" : breakpoint ? "B->" : "-C>";
    } else {
        m += pc_row ? "--->" : "    ";
    }
    // The index is in range, because row_address gave an address for this row.
    m += !source_shown_ && rows_[static_cast<std::size_t>(row)].has_source ? 'S' : ' ';
    return m;
}

// The result is exactly the marker width plus the visible columns long, also while running or for
// a row not listed yet. Callers index and cut it without checking the length.
std::string CodeWindowModel::get_discode_Listbox_string(std::int64_t row) {
    const auto width = static_cast<std::size_t>(columns_);
    if (!stopped_view()) return std::string(kMarkerWidth + width, ' ');
    std::string out = marker(row);
    if (row >= 0 && row < static_cast<std::int64_t>(rows_.size())) {
        const std::string& text = rows_[static_cast<std::size_t>(row)].text;
        // Columns count from 1: with first column 9, the text starts at index 8.
        const auto from = static_cast<std::size_t>(first_column_ - 1);
        if (from < text.size()) out.append(text, from, width);
    }
    out.resize(kMarkerWidth + width, ' ');
    return out;
}

// Colour and glyph are read back from the marker text. The PC outranks a breakpoint, and a
// breakpoint outranks the selection. A row with only a counter has '-' in second place and is
// drawn like a plain row.
CodeRowDraw CodeWindowModel::row_draw(std::int64_t row) {
    CodeRowDraw d;
    const std::string text = get_discode_Listbox_string(row);
    if (text[0] == '-') {
        d.color = CodeColor::program_counter;
        d.glyph = text[1] == 'B' ? 0 : 2;
    } else if (text[1] == 'B') {
        d.color = CodeColor::breakpoint;
        d.glyph = text[4] == 'S' ? 8 : 1;
    } else {
        d.glyph = text[4] == 'S' ? 9 : 3;
        d.color = selected_ && *selected_ == row ? CodeColor::selected : CodeColor::normal;
    }
    d.text = text.substr(kMarkerWidth);
    if (!stopped_view()) return d;
    const auto address = row_address(row);
    if (host_.profile_filled()) {
        const auto count = address ? host_.profile_count(*address) : std::nullopt;
        // A count of 7 shows as "(0007) ". A zero, a missing count or a row without an address
        // shows "( -- ) ", which is just as wide, so the texts stay aligned up to 9999.
        d.text = (count && *count != 0 ? "(" + pad_left_with(std::to_string(*count), '0', 4) + ") " : "( -- ) ") +
                 d.text;
    }
    // Moves 0 to 3 on to 4 to 7, so a PC row goes from 2 to 6. Glyphs 8 and 9 already stand for
    // rows with source and stay.
    if (d.glyph < 4 && address) d.glyph += 4;
    return d;
}

std::vector<std::string> CodeWindowModel::snapshot_lines() {
    std::vector<std::string> lines{caption_ + " - SNAPSHOT"};
    for (int r = 0; r < scroll_.visible_rows(); ++r) lines.push_back(get_discode_Listbox_string(scroll_.top_row() + r));
    return lines;
}

// ---- menu, mouse and keys ----

std::vector<CodeMenuEntry> CodeWindowModel::menu_entries() const {
    // The first disassembly row never offers the cursor items.
    const bool cursor = selected_ && (source_shown_ || *selected_ > 0);
    return {
        {CodeMenuItem::toggle_breakpoint, cursor},
        {CodeMenuItem::set_pc, cursor},
        {CodeMenuItem::gotil, cursor},
        {CodeMenuItem::set_base_address},
        {CodeMenuItem::base_to_pc},
        {CodeMenuItem::base_to_cursor},
        {CodeMenuItem::select_module, display_mode_ == 1},
        {CodeMenuItem::show_disassembly, true, display_mode_ == 0, true},
        {CodeMenuItem::show_source, true, display_mode_ == 1, true},
        {CodeMenuItem::help},
    };
}

std::string_view CodeWindowModel::mode_menu_caption() const {
    return code_menu_caption(display_mode_ == 0 ? CodeMenuItem::show_disassembly : CodeMenuItem::show_source);
}

// The prefix ends in a blank that separates the command from the hexadecimal address. Without a
// selected row, or on a line without code, the error is reported and no command runs.
void CodeWindowModel::cursor_command(std::string_view prefix) {
    const auto address = code_window_cursor_address();
    if (!address) {
        actions_.report_error(ErrorMessage::no_object_code_for_line);
        return;
    }
    actions_.execute_command(std::string(prefix) + long_to_hex(*address));
}

void CodeWindowModel::menu(CodeMenuItem item) {
    switch (item) {
    case CodeMenuItem::toggle_breakpoint: cursor_command("Br "); return;
    case CodeMenuItem::set_pc: cursor_command("PC "); return;
    case CodeMenuItem::gotil: cursor_command("Gotil "); return;
    case CodeMenuItem::set_base_address: {
        const auto answer = actions_.input_box("Window Base Address", "New Address");
        // Cancel sends nothing. The window number joins the keyword, so this command moves one
        // window.
        if (answer) actions_.execute_command("showcode" + std::to_string(number_) + " " + trim_blanks(*answer));
        return;
    }
    case CodeMenuItem::base_to_pc: actions_.execute_command("Showpc" + std::to_string(number_)); return;
    // No window number follows the keyword here, so the command sets the base of both windows.
    case CodeMenuItem::base_to_cursor: cursor_command("showcode "); return;
    case CodeMenuItem::select_module: select_source_module(); return;
    case CodeMenuItem::show_disassembly: show_mode(0); return;
    case CodeMenuItem::show_source: show_mode(1); return;
    case CodeMenuItem::help:
        if (!actions_.open_help("Code_Window")) actions_.status_line("Error opening Help File");
        return;
    }
}

void CodeWindowModel::set_display_mode(int mode) { show_mode(mode == 1 ? 1 : 0); }

void CodeWindowModel::show_mode(int mode) {
    // Stored first, because leave_source builds its caption from the mode.
    display_mode_ = mode;
    if (mode == 0 && source_shown_) leave_source();
    else if (listed()) RefreshView();  // the desktop's mode is set before the target is connected
    changed();
}

void CodeWindowModel::select_source_module() {
    const auto module = host_.choose_source_module(number_);
    if (!module) return;
    wanted_module_ = *module;
    goto_line_ = 1;
    // No row has line number 0, so a module opened by hand does not mark a line left over from
    // another file as the PC line.
    pc_line_ = 0;
    source_shown_ = true;
    run_source_command(SourceCommand::goto_line);
    selected_.reset();
    if (source_not_found_) {
        actions_.status_line("Code Window : Couldn't find source code file.");
        // Also drops the failed choice: the window goes back to disassembly at the PC.
        leave_source();
    } else {
        changed();
    }
}

// The left half of the glyph runs to the address and the right half toggles a breakpoint. With a
// width of 40, x 0 to 19 is the left part, 21 to 39 the right, and 20 does nothing. Both act on
// the selected row, so the click must have selected it already.
void CodeWindowModel::double_click(int x) {
    if (!stopped_view()) return;
    const int half = metrics_.glyph_width / 2;
    if (x < half) menu(CodeMenuItem::gotil);
    else if (x > half && x < metrics_.glyph_width) menu(CodeMenuItem::toggle_breakpoint);
}

std::int64_t CodeWindowModel::row_count_now() const { return scroll_.row_count(); }

void CodeWindowModel::key(CodeKey key) {
    switch (key) {
    case CodeKey::home: first_column_ = 1; break;
    case CodeKey::left: first_column_ = std::max(1, first_column_ - 1); break;
    case CodeKey::right:
        // Source stops scrolling when the last visible column is 255: with 80 columns the first
        // column goes up to 176. Disassembly has no such limit.
        if (!source_shown_ || first_column_ < 256 - columns_) ++first_column_;
        break;
    case CodeKey::end: {
        if (!selected_) return;
        std::string line;
        if (source_shown_) {
            if (*selected_ < static_cast<std::int64_t>(rows_.size())) line = rows_[static_cast<std::size_t>(*selected_)].text;
        } else if (const auto address = row_address(*selected_); address && stopped_view()) {
            // A copy, so that disassembling this one row does not move next_address_, from which
            // fill_rows goes on.
            std::uint32_t a = *address;
            host_.begin_listing_reads(number_);
            host_.disassemble(a, line);
            host_.end_listing_reads(number_);
        }
        const int length = static_cast<int>(trim_trailing(line).size());
        // Shows the end of the line at the right edge: 100 characters in 80 columns give first
        // column 21. A line that fits starts at column 1.
        first_column_ = length > columns_ ? length - columns_ + 1 : 1;
        break;
    }
    case CodeKey::up:
    case CodeKey::down:
    case CodeKey::page_up:
    case CodeKey::page_down: {
        // At least one row, so the page keys still move in a window too low to show a full row.
        const std::int64_t page = std::max(1, scroll_.visible_rows());
        const std::int64_t step = key == CodeKey::up ? -1 : key == CodeKey::down ? 1 : key == CodeKey::page_up ? -page : page;
        // Without a selection the movement counts from the top row, so the first press of down
        // selects the row below it.
        const std::int64_t from = selected_ ? *selected_ : scroll_.top_row();
        const std::int64_t to = std::clamp<std::int64_t>(from + step, 0, std::max<std::int64_t>(0, row_count_now() - 1));
        selected_ = to;
        if (scroll_.make_visible(to) && !source_shown_ && stopped_view()) fill_rows();
        break;
    }
    }
    changed();
}

std::string CodeWindowModel::hint_text(int x, std::optional<std::int64_t> row) {
    const int half = metrics_.glyph_width / 2;
    if (x < half) return "Double click to Gotil Address at cursor";
    if (x < metrics_.glyph_width) return "Double click to Toggle Breakpoint";
    if (!row || !stopped_view()) return {};
    // The word is looked up in the text as scrolled and without its marker, so the column matches
    // what is under the mouse.
    const std::string text = get_discode_Listbox_string(*row).substr(kMarkerWidth);
    const std::string word = code_hint_word(text, metrics_.column_at(x));
    if (word.empty()) return {};
    return host_.word_hint(word).value_or(std::string());
}

} // namespace varnok::ui
