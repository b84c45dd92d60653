#pragma once
// An editor window's editing control: QScintilla holding the file's bytes as they are (any
// encoding, NUL bytes included), with the window's file name, the disk watch, the ten
// markers, the error-line mark and the positions the project desktop stores.
#include <Qsci/qsciscintilla.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/document.h"
#include "editor/frame.h"

class QAction;
class QsciLexer;

namespace varnok::editor::ui {

class EditorView final : public QsciScintilla {
    Q_OBJECT
public:
    explicit EditorView(QWidget* parent = nullptr);
    ~EditorView() override;

    const std::string& file_name() const { return file_name_; }
    void set_file_name(std::string name) { file_name_ = std::move(name); }
    DiskWatch& disk() { return disk_; }

    // Parser 1 to 6 (assembly, Pascal, C/C++, Java, HTML, plain text).
    int parser() const { return parser_; }
    void set_parser(int parser);
    void set_editor_font(const QFont& font);

    // Replace the text by `bytes` without undo history; the text counts as unmodified.
    void set_bytes(std::string_view bytes);
    // The text as the control holds it (valid until the next change).
    std::string_view bytes() const;

    bool is_modified() const;
    // The text was saved: the present state is the unmodified one. Without "Undo after save"
    // the undo history is emptied as well.
    void mark_saved(bool keep_undo);
    // "Grouped undo" off: every typed character is its own undo step.
    void set_grouped_undo(bool grouped) { grouped_undo_ = grouped; }

    // Positions: text lines and columns from 1.
    int text_line_count() const;
    int top_text_line() const;
    std::pair<int, int> caret_position() const;
    // Caret to the line and column, the line scrolled to the middle of the window.
    void go_to_position(int line, int column);
    DocumentStatus status() const;

    // Byte positions of the selection, and selecting a byte range (scrolled into view).
    std::pair<std::size_t, std::size_t> selection_range() const;
    std::string selected_bytes() const;
    void select_range(std::size_t start, std::size_t end);
    // Replace a byte range (one undo step unless inside an undo group).
    void replace_range(std::size_t start, std::size_t end, std::string_view text);
    void begin_undo_group();
    void end_undo_group();

    // The error line: the line's background dark red, its text white and a glyph in the
    // margin; the mark moves with the line when lines are inserted or deleted above it.
    void highlight_error_line(int line);
    void clear_error_line();
    std::optional<int> error_line() const;

    // Markers 0 to 9 at a line and column.
    void set_marker(int n, int line, int column);
    std::optional<std::pair<int, int>> marker_position(int n) const;
    void toggle_marker_at_caret(int n);
    void go_to_marker(int n);
    void clear_markers();

    // Bounds the window had in the normal state (kept while it is maximised or minimised).
    QRect restored_bounds;

    // The three edit commands of the main window the pop-up menu offers.
    void set_edit_actions(QAction* cut, QAction* copy, QAction* paste);

signals:
    void key_pressed(EditorView* view);
    void text_changed_by_user(EditorView* view);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    long send(unsigned int message, unsigned long wparam = 0, long lparam = 0) const;
    std::size_t line_start(int line0) const;

    std::string file_name_;
    DiskWatch disk_;
    int parser_ = 1;
    QFont font_;
    QsciLexer* lexer_ = nullptr;
    bool grouped_undo_ = true;
    int error_handle_ = -1;
    std::array<std::optional<std::pair<int, int>>, 10> markers_;  // handle, column
    QAction* cut_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
};

}  // namespace varnok::editor::ui
