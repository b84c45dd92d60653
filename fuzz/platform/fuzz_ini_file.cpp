// Settings files are edited by hand and left half-written by crashes. Whatever one holds,
// reading and saving it settles after the first save (the saved text reads and saves to
// itself), every value the first read saw reads the same afterwards, and a value written
// reads back as written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"
#include "fuzz_input.h"
#include "scratch_dir.h"

namespace {

using varnok::IniFile;

// Every section but `except` holds the same keys and values in both.
void same_values(const IniFile& a, const IniFile& b, std::string_view except = {}) {
    auto sections = [&](const IniFile& f) {
        std::vector<std::string> out;
        for (auto& s : f.sections())
            if (except.empty() || !varnok::fuzz::same_name(s, except)) out.push_back(s);
        return out;
    };
    if (sections(a) != sections(b)) std::abort();
    for (const auto& s : sections(a)) {
        if (a.keys(s) != b.keys(s)) std::abort();
        for (const auto& k : a.keys(s))
            if (a.get(s, k) != b.get(s, k)) std::abort();
    }
    // Keys before the first section line.
    for (const auto& k : a.keys(""))
        if (a.get("", k) != b.get("", k)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = varnok::fuzz::as_text(data, size);
    const IniFile first = IniFile::parse(text);
    if (first.load_status() == IniFile::LoadStatus::damaged) {
        // Never written over: its content would be lost.
        static const varnok::fuzz::ScratchDir dir("ini_file");
        if (first.save_as(dir.path() / "x.ini")) std::abort();
        return 0;
    }
    const std::string saved = first.to_string();
    // Saving never multiplies a file: each line comes out at most once, in one form.
    if (saved.size() > 2 * text.size() + 2) std::abort();
    const IniFile second = IniFile::parse(saved);
    if (second.load_status() == IniFile::LoadStatus::damaged) std::abort();
    if (second.to_string() != saved) std::abort();
    same_values(first, second);

    // A value written (any bytes a user may type, cut at the first 0 byte as a C string
    // would be) reads back as written, apart from line breaks and control bytes, which
    // become blanks; and the file stays readable.
    IniFile edited = IniFile::parse(text);
    const std::string value(text.substr(0, std::min<std::size_t>(text.find('\0'), 200)));
    edited.write_string("Fuzz Section", "Value", value);
    edited.write_string("Fuzz Section", "Value", value);  // the second write changes nothing
    const IniFile reread = IniFile::parse(edited.to_string());
    if (reread.load_status() == IniFile::LoadStatus::damaged) std::abort();
    const auto got = reread.get("fuzz section", "value");
    if (!got || got->size() != value.size()) std::abort();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        const bool blanked = c < 0x20 && c != '\t';
        if (blanked ? (*got)[i] != ' ' : (*got)[i] != value[i]) std::abort();
    }
    same_values(first, reread, "Fuzz Section");
    return 0;
}
