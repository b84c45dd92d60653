/*
 * Shows and edits one document in a QScintilla control, with the text handled as raw bytes. Text
 * enters through set_bytes and is read back through bytes(), while most other methods send
 * Scintilla messages through send(). Lines and columns count from 1 for callers and from 0 inside
 * the control, and the methods convert between the two. The error line and the ten numbered
 * markers are remembered as Scintilla marker handles, so they follow their lines while text is
 * edited above them. Loading new text forgets both.
 */
#include "editor/ui/editor_view.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

#include "editor/ui/lexers.h"

namespace varnok::editor::ui {

namespace {

// Marker numbers 0 to 9 belong to the user's markers, so the error marks must stay above them.
constexpr int kErrorBackgroundMarker = 11;
constexpr int kErrorGlyphMarker = 12;
// Scintilla leaves indicators below 8 to lexers; from 8 on they are free for the application.
constexpr int kErrorTextIndicator = 8;
constexpr int kMarkerMargin = 1;

// Keys the main window's menus own: the editor control must leave them to the menus, so
// that the error-mark rules and the undo options apply.
const QKeyCombination kMenuKeys[] = {
    Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::Key_X,
    Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_V, Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_D,
    Qt::SHIFT | Qt::Key_Delete, Qt::CTRL | Qt::Key_Insert, Qt::SHIFT | Qt::Key_Insert, Qt::ALT | Qt::Key_Backspace,
};

}  // namespace

EditorView::EditorView(QWidget* parent) : QsciScintilla(parent) {
    setUtf8(true);
    setEolMode(QsciScintilla::EolUnix);
    setAutoIndent(true);
    setTabWidth(4);
    setIndentationsUseTabs(true);
    setEdgeMode(QsciScintilla::EdgeLine);
    setEdgeColumn(80);
    setSelectionBackgroundColor(QColor(0, 0, 128));
    setSelectionForegroundColor(Qt::white);
    setWrapMode(QsciScintilla::WrapNone);
    // The sideways scroll bar only when a line is wider than the window (not from a fixed
    // width of 2000 pixels whatever the text).
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
    setMarginType(0, QsciScintilla::NumberMargin);
    // The width is measured from this text, so six digits fit.
    setMarginWidth(0, "000000");
    setMarginType(kMarkerMargin, QsciScintilla::SymbolMargin);
    setMarginWidth(kMarkerMargin, 16);
    setMarginSensitivity(kMarkerMargin, false);

    for (int n = 0; n < 10; ++n) {
        // Adding the character code makes each marker draw its own digit: marker 3 shows "3".
        send(SCI_MARKERDEFINE, static_cast<unsigned long>(n), SC_MARK_CHARACTER + '0' + n);
        send(SCI_MARKERSETFORE, static_cast<unsigned long>(n), 0xFFFFFF);
        send(SCI_MARKERSETBACK, static_cast<unsigned long>(n), 0x800000);  // navy (blue, green, red)
    }
    send(SCI_MARKERDEFINE, kErrorBackgroundMarker, SC_MARK_BACKGROUND);
    send(SCI_MARKERSETBACK, kErrorBackgroundMarker, 0x000080);  // dark red
    send(SCI_MARKERDEFINE, kErrorGlyphMarker, SC_MARK_ARROW);
    send(SCI_MARKERSETBACK, kErrorGlyphMarker, 0x0000C0);
    send(SCI_MARKERSETFORE, kErrorGlyphMarker, 0x000080);
    // Bits 0 to 9 plus bit 12 give 0x13FF. Bit 11 is left out on purpose: a marker that no margin
    // shows colours the background of its whole line instead.
    setMarginMarkerMask(kMarkerMargin, 0x3FF | (1 << kErrorGlyphMarker));
    setMarginMarkerMask(0, 0);
    // Recolours the letters themselves, in white, so the text stays readable on the dark red line.
    send(SCI_INDICSETSTYLE, kErrorTextIndicator, INDIC_TEXTFORE);
    send(SCI_INDICSETFORE, kErrorTextIndicator, 0xFFFFFF);

    // A command can be bound to two keys. Only the one that matches is removed, so the command
    // stays reachable through its other key.
    for (QKeyCombination combination : kMenuKeys)
        if (const int key = combination.toCombined(); QsciCommand* c = standardCommands()->boundTo(key)) {
            if (c->key() == key) c->setKey(0);
            if (c->alternateKey() == key) c->setAlternateKey(0);
        }

    connect(this, &QsciScintilla::SCN_CHARADDED, this, [this](int) {
        // A group boundary after every typed character keeps each one its own undo step.
        if (!grouped_undo_) {
            send(SCI_BEGINUNDOACTION);
            send(SCI_ENDUNDOACTION);
        }
    });
    // This fires for each change of the text, including those made by set_bytes and replace_range,
    // not just for typing.
    connect(this, &QsciScintilla::textChanged, this, [this] { emit text_changed_by_user(this); });
}

EditorView::~EditorView() = default;

// SendScintilla is not const, so the cast lets const methods ask the control for values. The
// compiler therefore cannot stop a const method from sending a message that changes the text; they
// must keep to queries.
long EditorView::send(unsigned int message, unsigned long wparam, long lparam) const {
    return const_cast<EditorView*>(this)->SendScintilla(message, wparam, lparam);
}

// make_lexer can give null, and the view then shows plain text in its own font.
void EditorView::set_parser(int parser) {
    parser_ = parser;
    QsciLexer* old = lexer_;
    lexer_ = make_lexer(parser, this);
    if (lexer_) {
        lexer_->setDefaultFont(font_);
        lexer_->setFont(font_);
    }
    setLexer(lexer_);
    if (!lexer_) setFont(font_);
    // Deleted only after setLexer has moved the control to the new lexer, so it never holds a
    // pointer to a deleted one.
    delete old;
    // setLexer resets the margins' font; keep the marker colours.
    setMarginsFont(font_);
}

// The font is stored as well, because set_parser applies it to each lexer made later.
void EditorView::set_editor_font(const QFont& font) {
    font_ = font;
    setFont(font);
    setMarginsFont(font);
    if (lexer_) {
        lexer_->setDefaultFont(font);
        lexer_->setFont(font);
    }
}

void EditorView::set_bytes(std::string_view bytes) {
    // Recording is off while the text is loaded, so Undo cannot take the document back to the
    // previous or an empty text. It is switched on again before the buffer is emptied and the save
    // point set, which leaves the document unmodified.
    send(SCI_SETUNDOCOLLECTION, 0);
    send(SCI_CLEARALL);
    // Large files go in pieces; each piece is bytes as they are (NUL bytes included).
    constexpr std::size_t kPiece = 16u << 20;
    for (std::size_t done = 0; done < bytes.size(); done += kPiece) {
        // The last piece is whatever remains: 40 MiB go in as 16, 16 and 8.
        const std::size_t n = std::min(kPiece, bytes.size() - done);
        send(SCI_APPENDTEXT, static_cast<unsigned long>(n), reinterpret_cast<long>(bytes.data() + done));
    }
    send(SCI_SETUNDOCOLLECTION, 1);
    send(SCI_EMPTYUNDOBUFFER);
    send(SCI_SETSAVEPOINT);
    send(SCI_GOTOPOS, 0);
    // A file's own line ends are kept for new lines.
    const auto nl = bytes.find_first_of("\r\n");
    // The first line end found decides for the file: "a\r\nb\n" selects Windows ends. Text without
    // any keeps the mode already set. Existing line ends are not converted.
    if (nl != std::string_view::npos) {
        if (bytes[nl] == '\n') setEolMode(EolUnix);
        else if (nl + 1 < bytes.size() && bytes[nl + 1] == '\n') setEolMode(EolWindows);
        else setEolMode(EolMac);
    }
    // The handles belonged to the earlier text; -1 means no error line to clear_error_line and
    // error_line.
    error_handle_ = -1;
    markers_ = {};
}

// The view points into the control's own buffer and holds only until the text next changes; copy
// it to keep it longer. An empty document gives an empty view.
std::string_view EditorView::bytes() const {
    const auto* p = reinterpret_cast<const char*>(send(SCI_GETCHARACTERPOINTER));
    const long n = send(SCI_GETLENGTH);
    if (!p || n <= 0) return {};
    return {p, static_cast<std::size_t>(n)};
}

bool EditorView::is_modified() const { return send(SCI_GETMODIFY) != 0; }

// With keep_undo the user can still undo past the save, and the document then counts as modified
// again.
void EditorView::mark_saved(bool keep_undo) {
    if (!keep_undo) send(SCI_EMPTYUNDOBUFFER);
    send(SCI_SETSAVEPOINT);
}

// An empty document has one line, not none.
int EditorView::text_line_count() const { return static_cast<int>(send(SCI_GETLINECOUNT)); }

// The control counts displayed lines, which differ from text lines when lines are wrapped or
// hidden, hence the conversion.
int EditorView::top_text_line() const {
    return static_cast<int>(send(SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(send(SCI_GETFIRSTVISIBLELINE)))) + 1;
}

std::pair<int, int> EditorView::caret_position() const {
    const long pos = send(SCI_GETCURRENTPOS);
    const long line = send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
    // This column counts a tab by its width: after one leading tab of width 4 it is 4, and the
    // caller gets 5.
    const long column = send(SCI_GETCOLUMN, static_cast<unsigned long>(pos));
    return {static_cast<int>(line) + 1, static_cast<int>(column) + 1};
}

// Out-of-range lines go to the first or last line, and a column past the end of the line to its
// end.
void EditorView::go_to_position(int line, int column) {
    const int lines = text_line_count();
    const int line0 = std::clamp(line, 1, std::max(1, lines)) - 1;
    const long pos = send(SCI_FINDCOLUMN, static_cast<unsigned long>(line0), std::max(0, column - 1));
    const int visible = static_cast<int>(send(SCI_LINESONSCREEN));
    const int top = line0 - visible / 2;
    send(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(std::max(0, top)));
    // Comes after the scrolling: setting the selection brings the caret into view, and it is
    // already there.
    send(SCI_SETSEL, static_cast<unsigned long>(pos), pos);
}

DocumentStatus EditorView::status() const {
    DocumentStatus s;
    const auto [line, column] = caret_position();
    s.caret_line = line;
    s.caret_column = column;
    s.modified = is_modified();
    s.line_count = text_line_count();
    s.top_line = top_text_line();
    s.parser = parser_;
    s.overwrite = send(SCI_GETOVERTYPE) != 0;
    return s;
}

// Byte offsets into bytes(), not characters; the start is never after the end, whichever way the
// user selected.
std::pair<std::size_t, std::size_t> EditorView::selection_range() const {
    return {static_cast<std::size_t>(send(SCI_GETSELECTIONSTART)), static_cast<std::size_t>(send(SCI_GETSELECTIONEND))};
}

std::string EditorView::selected_bytes() const {
    const auto [start, end] = selection_range();
    const std::string_view all = bytes();
    if (start >= end || end > all.size()) return {};
    return std::string(all.substr(start, end - start));
}

// The caret ends up at `end`, and that is the position scrolled into view.
void EditorView::select_range(std::size_t start, std::size_t end) {
    send(SCI_SETSEL, static_cast<unsigned long>(start), static_cast<long>(end));
    send(SCI_SCROLLCARET);
}

// Works on Scintilla's target range, not on the selection. Offsets refer to the text as it is now,
// so several replacements should run from the last to the first, or be adjusted for each change in
// length.
void EditorView::replace_range(std::size_t start, std::size_t end, std::string_view text) {
    send(SCI_SETTARGETSTART, static_cast<unsigned long>(start));
    send(SCI_SETTARGETEND, static_cast<unsigned long>(end));
    send(SCI_REPLACETARGET, static_cast<unsigned long>(text.size()), reinterpret_cast<long>(text.data()));
}

// Scintilla counts nested groups, so each begin needs its own end; until then all edits stay in
// one undo step.
void EditorView::begin_undo_group() { send(SCI_BEGINUNDOACTION); }
void EditorView::end_undo_group() { send(SCI_ENDUNDOACTION); }

// Takes a line counted from 0, unlike most methods here, and expects it to exist.
std::size_t EditorView::line_start(int line0) const {
    return static_cast<std::size_t>(send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line0)));
}

// At most one error line exists at a time. A line out of range still clears the old mark and then
// sets none.
void EditorView::highlight_error_line(int line) {
    clear_error_line();
    if (line < 1 || line > text_line_count()) return;
    const int line0 = line - 1;
    // One handle is enough: clear_error_line finds the line through it and removes both markers
    // there.
    error_handle_ = static_cast<int>(send(SCI_MARKERADD, static_cast<unsigned long>(line0), kErrorBackgroundMarker));
    send(SCI_MARKERADD, static_cast<unsigned long>(line0), kErrorGlyphMarker);
    const std::size_t start = line_start(line0);
    const std::size_t end = static_cast<std::size_t>(send(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line0)));
    send(SCI_SETINDICATORCURRENT, kErrorTextIndicator);
    send(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start), static_cast<long>(end - start));
}

void EditorView::clear_error_line() {
    if (error_handle_ < 0) return;
    // Asks for the line by handle because edits may have moved it since it was marked.
    const long line0 = send(SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(error_handle_));
    if (line0 >= 0) {
        send(SCI_MARKERDELETE, static_cast<unsigned long>(line0), kErrorBackgroundMarker);
        send(SCI_MARKERDELETE, static_cast<unsigned long>(line0), kErrorGlyphMarker);
    }
    send(SCI_SETINDICATORCURRENT, kErrorTextIndicator);
    // Clears the whole document, as editing may have split or moved the white text away from the
    // marked line.
    send(SCI_INDICATORCLEARRANGE, 0, send(SCI_GETLENGTH));
    error_handle_ = -1;
    update();
}

std::optional<int> EditorView::error_line() const {
    if (error_handle_ < 0) return std::nullopt;
    const long line0 = send(SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(error_handle_));
    if (line0 < 0) return std::nullopt;
    return static_cast<int>(line0) + 1;
}

void EditorView::set_marker(int n, int line, int column) {
    if (n < 0 || n > 9 || line < 1 || line > text_line_count()) return;
    auto& m = markers_[static_cast<std::size_t>(n)];
    if (m) {
        const long at = send(SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(m->first));
        send(SCI_MARKERDELETEHANDLE, static_cast<unsigned long>(m->first));
        m.reset();
        // The control's toggle: a marker already on that line is removed.
        if (at == line - 1) return;
    }
    const int handle = static_cast<int>(send(SCI_MARKERADD, static_cast<unsigned long>(line - 1), n));
    // Only the handle follows edits; the column stays as given. If the control refuses the marker,
    // the slot stays empty.
    if (handle >= 0) m = std::pair{handle, column};
}

std::optional<std::pair<int, int>> EditorView::marker_position(int n) const {
    if (n < 0 || n > 9) return std::nullopt;
    const auto& m = markers_[static_cast<std::size_t>(n)];
    if (!m) return std::nullopt;
    const long line0 = send(SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(m->first));
    if (line0 < 0) return std::nullopt;
    return std::pair{static_cast<int>(line0) + 1, m->second};
}

void EditorView::toggle_marker_at_caret(int n) {
    const auto [line, column] = caret_position();
    set_marker(n, line, column);
}

void EditorView::go_to_marker(int n) {
    if (auto p = marker_position(n)) go_to_position(p->first, p->second);
}

void EditorView::clear_markers() {
    for (auto& m : markers_) {
        if (m) send(SCI_MARKERDELETEHANDLE, static_cast<unsigned long>(m->first));
        m.reset();
    }
}

void EditorView::set_edit_actions(QAction* cut, QAction* copy, QAction* paste) {
    cut_ = cut;
    copy_ = copy;
    paste_ = paste;
}

void EditorView::keyPressEvent(QKeyEvent* event) {
    emit key_pressed(this);
    QsciScintilla::keyPressEvent(event);
}

void EditorView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    auto add_edit = [&](QAction* main, const char* caption, const char* hint) {
        QAction* a = menu.addAction(caption);
        a->setStatusTip(hint);
        // The menu is built anew at each opening, so the entries show the state of the main
        // actions at that moment. An action that was not set gives a disabled entry.
        a->setEnabled(main && main->isEnabled());
        // Triggers the main window's own action instead of the control's command, so both ways of
        // editing behave alike.
        if (main) connect(a, &QAction::triggered, main, &QAction::trigger);
    };
    add_edit(cut_, "&Cut", "Cut selected text to clipboard");
    add_edit(copy_, "C&opy", "Copy selected text to clipboard");
    add_edit(paste_, "&Paste", "Paste text at cursor location");
    menu.addSeparator();
    QMenu* toggle = menu.addMenu("&Toggle Marker 0..9");
    QMenu* go = menu.addMenu("&Goto Marker 0..9");
    for (int n = 0; n < 10; ++n) {
        QAction* t = toggle->addAction(QString("Toggle Marker &%1").arg(n));
        t->setStatusTip(QString("Toggle marker %1 at current editor line").arg(n));
        connect(t, &QAction::triggered, this, [this, n] { toggle_marker_at_caret(n); });
        QAction* g = go->addAction(QString("Goto Marker &%1").arg(n));
        g->setStatusTip(QString("Goto marker %1").arg(n));
        // Only markers that are set and still have a line can be jumped to.
        g->setEnabled(marker_position(n).has_value());
        connect(g, &QAction::triggered, this, [this, n] { go_to_marker(n); });
    }
    QAction* clear = menu.addAction("Clear All Markers");
    clear->setStatusTip("Clear all markers");
    connect(clear, &QAction::triggered, this, [this] { clear_markers(); });
    menu.exec(event->globalPos());
}

}  // namespace varnok::editor::ui
