// registry.ini is shared by every program and may be damaged by any of them or by hand.
// A write through SharedSettings keeps every value the file held (or, for a damaged file,
// leaves the file alone), and writing the same value again leaves the file as it is.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ini_file.h"
#include "platform/shared_settings.h"
#include "fuzz_input.h"
#include "scratch_dir.h"

namespace {

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using varnok::IniFile;
    static const varnok::fuzz::ScratchDir dir("shared_settings");
    dir.clear();
    const auto file = dir.write(varnok::SharedSettings::file_name, data, size);
    const IniFile before = IniFile::load(file);
    varnok::SharedSettings registry(file);

    // Key paths as the programs write them, with and without the separators around them.
    const bool wrote = registry.write_string("\\Software\\Varnok\\Parallel Port\\", "LPT1", "0x378");
    const std::string after_first = read_all(file);
    if (before.load_status() == IniFile::LoadStatus::damaged) {
        if (wrote || after_first != varnok::fuzz::as_text(data, size)) std::abort();
        return 0;
    }
    if (!wrote || registry.read_string("software\\varnok\\parallel port", "lpt1", "") != "0x378") std::abort();
    const IniFile after = IniFile::load(file);
    for (const auto& s : before.sections())
        for (const auto& k : before.keys(s)) {
            const bool replaced =
                varnok::fuzz::same_name(s, "Software\\Varnok\\Parallel Port") && varnok::fuzz::same_name(k, "LPT1");
            if (!replaced && before.get(s, k) != after.get(s, k)) std::abort();
        }
    if (!registry.write_string("Software\\Varnok\\Parallel Port", "LPT1", "0x378")) std::abort();
    if (read_all(file) != after_first) std::abort();
    for (const auto& k : registry.value_names("Software\\Varnok\\Parallel Port"))
        (void)registry.read_int("Software\\Varnok\\Parallel Port", k, 0);
    return 0;
}
