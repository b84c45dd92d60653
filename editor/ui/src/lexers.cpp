/*
 * Colours source text: a custom lexer for assembly and a factory that turns a parser number into a
 * lexer. The values of AsmStyle tie the parts together, as the constructor gives them colours,
 * description names them and styleText sends them to the editor. assembly_spans splits a line;
 * styleText turns its spans into runs without gaps.
 */
#include "editor/ui/lexers.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>

#include <string_view>

#include "editor/syntax.h"

namespace varnok::editor::ui {

namespace {

// Has to agree with the cases in description, which name styles 0 to 6.
constexpr int kStyleCount = 7;

int style_of(AsmStyle s) { return static_cast<int>(s); }

}  // namespace

AssemblyLexer::AssemblyLexer(QObject* parent) : QsciLexerCustom(parent) {
    setDefaultColor(Qt::black);
    setColor(Qt::black, style_of(AsmStyle::text));
    setColor(QColor(0, 128, 0), style_of(AsmStyle::comment));
    setColor(QColor(128, 0, 128), style_of(AsmStyle::label));
    setColor(QColor(0, 0, 128), style_of(AsmStyle::operation));
    setColor(QColor(0, 128, 128), style_of(AsmStyle::number));
    setColor(QColor(128, 0, 0), style_of(AsmStyle::string));
    setColor(Qt::black, style_of(AsmStyle::operand));
}

// By QScintilla's convention an empty text means that the style does not exist, so numbers from
// kStyleCount up return one.
QString AssemblyLexer::description(int style) const {
    switch (style) {
    case 0: return "Default";
    case 1: return "Comment";
    case 2: return "Label";
    case 3: return "Operation";
    case 4: return "Number";
    case 5: return "String";
    case 6: return "Operand";
    default: return style < kStyleCount ? QString("Style %1").arg(style) : QString();
    }
}

void AssemblyLexer::styleText(int start, int end) {
    QsciScintilla* ed = editor();
    if (!ed || end <= start) return;
    const long length = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const char* text = reinterpret_cast<const char*>(ed->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    if (!text) return;
    // Lines are styled whole: start at the first line's start.
    const long first_line = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    long pos = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(first_line));
    const long stop = std::min<long>(end, length);
    startStyling(static_cast<int>(pos));
    while (pos < stop) {
        // The line end is sought up to length, not stop, so a line that the requested range cuts
        // in half is still split as a whole.
        long eol = pos;
        while (eol < length && text[eol] != '\n' && text[eol] != '\r') ++eol;
        const std::string_view line(text + pos, static_cast<std::size_t>(eol - pos));
        std::size_t done = 0;
        for (const AsmSpan& span : assembly_spans(line)) {
            // Bytes between spans get style 0. After a span at 4 of length 3, a span at 9 leaves a
            // gap of 9 - 7 = 2 bytes.
            if (span.start > done) setStyling(static_cast<int>(span.start - done), 0);
            setStyling(static_cast<int>(span.length), style_of(span.style));
            done = span.start + span.length;
        }
        long next = eol;
        if (next < length && text[next] == '\r') ++next;
        if (next < length && text[next] == '\n') ++next;
        // Covers the tail of the line and its line end. setStyling moves on by the given length,
        // so the runs of a line must add up to all its bytes, or the colours of later lines would
        // shift. Ten bytes with CR LF and spans up to 8 leave 12 - 8 = 4.
        const long rest = next - pos - static_cast<long>(done);
        if (rest > 0) setStyling(static_cast<int>(rest), 0);
        pos = next;
    }
}

// The parent owns the new lexer. Numbers outside 1 to 5 give null, so callers must expect it.
QsciLexer* make_lexer(int parser, QObject* parent) {
    switch (parser) {
    case 1: return new AssemblyLexer(parent);
    case 2: return new QsciLexerPascal(parent);
    case 3: return new QsciLexerCPP(parent);
    case 4: return new QsciLexerJava(parent);
    case 5: return new QsciLexerHTML(parent);
    default: return nullptr;
    }
}

}  // namespace varnok::editor::ui
