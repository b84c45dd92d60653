/*
 * Supplies the fixed description texts and two formatting helpers, one shortening a path and one
 * padding a count. They keep no state, and each call returns strings of its own.
 */
#include "assembler/hcs08/progress_view.h"

#include <string>

namespace varnok::asm08 {

std::string shorten_path(std::string_view path) {
    if (path.size() <= 24) return std::string(path);
    // The tail starts at the first separator within the last 22 characters.
    const std::size_t from = path.size() - 22;
    const std::size_t sep = path.find_first_of("\\/", from);
    if (sep == std::string_view::npos) return "..." + std::string(path.substr(path.size() - 1));
    return "..." + std::string(path.substr(sep));
}

std::string pad_count(std::uint32_t value) {
    std::string s = std::to_string(value);
    // Blanks go on the right, so 42 becomes "42" and six blanks. Values of nine or ten digits are
    // returned whole and exceed the width.
    if (s.size() < 8) s.append(8 - s.size(), ' ');
    return s;
}

DescriptionTexts description_texts() {
    DescriptionTexts t;
    t.caption = "QuorvelHCS08_Pro for Windows";
    t.version_line = "QuorvelHCS08_Pro - Version 1.00";
    t.maker = "Varnok, Inc.";
    t.intro = "To use QuorvelHCS08_Pro for Windows, modify the Command Line in the Program Item "
              "Properties as shown below:";
    // The letters in brackets and the option lines below describe the same set, so an option added
    // to one belongs in the other too.
    t.usage = "(drive):\\(path)...\\QuorvelHCS08_Pro.exe filename [A L S D C M I Q Tn Un E Bn Rn X ^]";
    t.where = "where:";
    // The defaults are plain text and set nothing. The radix of 16, for instance, repeats the
    // initial default_base_ in Run and has to follow it.
    t.options = {
        "filename  - required file name  (.ASM is the default extension)",
        "A  - Allow cAse sensitivity  (default=off)",
        "L  - generate Listing file  (default=off)",
        "S  - generate Motorola S19 object file  (default=off)",
        "D  - generate VNK Debug map file  (default=off)",
        "C  - show Cycle counts in listing file  (default=off)",
        "M  - expand Macros in listing file  (default=off)",
        "I  - option to expand Include files in listing file  (default=off)",
        "Q  - eliminate screen writes except on errors  (default=off)",
        "Tn - Truncate labels to n characters  (default=255)",
        "Un - trUncate map labels to n chars  (default=255)",
        "E  - allow assembly to continue with Errors  (default=off)",
        "Bn - de-taB source to n character boundaries  (default=1)",
        "Rn - set the default base  (Radix 2,8,10,16 default=16)",
        "X  - generate label cross(X) reference in .lst file",
        "^ - do not wait to display error but exit immediately",
    };
    t.example = "Example: C:\\VNK\\QuorvelHCS08_Pro.exe MYFILE S L D";
    t.note = "Note : running the assembler generates an error file with a .ERR extension (in the "
             "example above, MYFILE.ERR would be generated)";
    return t;
}

}  // namespace varnok::asm08
