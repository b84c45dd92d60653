#pragma once
// The six syntaxes of the editor windows: our assemblers' source lines (a lexer of our own
// over the engine's token spans), Pascal, C/C++, Java, HTML, and plain text (no lexer).
#include <Qsci/qscilexercustom.h>

#include <memory>

namespace varnok::editor::ui {

class AssemblyLexer final : public QsciLexerCustom {
    Q_OBJECT
public:
    explicit AssemblyLexer(QObject* parent = nullptr);
    const char* language() const override { return "VNK Assembly"; }
    QString description(int style) const override;
    void styleText(int start, int end) override;
};

// The lexer for parser 1 to 5 (owned by `parent`), or nothing for plain text (6) and others.
QsciLexer* make_lexer(int parser, QObject* parent);

}  // namespace varnok::editor::ui
