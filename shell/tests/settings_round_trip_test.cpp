// Settings and desktop files of every kind, read and saved twenty times from hand-damaged
// starting points: after the first save the file keeps its size, and every value the first
// read could see is still there (unless the program itself writes that key).
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "base/kstring.h"
#include "platform/ini_file.h"
#include "platform/shared_settings.h"
#include "shell/dialogs.h"
#include "shell/desktop.h"
#include "settings_fixture.h"

namespace varnok::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;  // "..."s keeps the 0 bytes

struct Damaged {
    const char* what;
    std::string text;
};

std::vector<Damaged> damaged_inputs() {
    // Three values of a megabyte each, and a thousand short keys.
    std::string big = "[BIG]\n";
    for (int i = 0; i < 1000; ++i) big += "KEY" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big += "LONG" + std::to_string(i) + "=" + std::string(1024 * 1024, static_cast<char>('a' + i)) + "\n";
    return {
        {"comment line before a section line without its ]", "[4\n;\nZ="},
        {"section line without its ]", "[MAINWIN]\nMAINWIN_LEFT=1\n[CPU\nCPU_LEFT=4\nCPU_TOP=5\n"},
        {"brackets out of balance", "]A[\nk=v\n[[B]]\nx=1\n[C]]\ny=2\n[\nz=3\n[]\nw=4\n"},
        {"comments everywhere", ";first\n\n[A] ; after the name\n;before a key\nk=1 ; part of the value\n#hash\n;at the end"},
        {"repeated keys and sections", "[A]\r\nk=first\r\nK = second\r\n[other]\r\nk=o\r\n[a]\r\nk=third\r\nj=x\r\n"},
        {"quotes and blanks", "[S]\nPadded=\"  spaced  \"\nQuoted=\"\"x\"\"\nEmpty=\n=novalue\njunk\n\x1a"},
        {"byte-order mark", "\xEF\xBB\xBF[SCREENTYPE\nFILENAME=X\n"},
        {"binary noise", "[A]\nk=1\n\0\x01\x02\x80\xFF garbage"s},
        {"empty", ""},
        {"3 MB", big},
    };
}

class SettingsRoundTrip : public SettingsFixture {
protected:
    void SetUp() override {
        // The shipped settings file and default desktops.
        const char* shipped = std::getenv("VARNOK_DATA_DIR");
        ASSERT_NE(shipped, nullptr);
        for (const char* f : {"BREVIKHCS08.DEF", "BREVIK1024.DSK", "BREVIK1280.DSK"})
            fs::copy_file(fs::path(shipped) / f, root / "data" / f, fs::copy_options::overwrite_existing);
    }

    // Runs `round` twenty times on `file` (written with `text` first; four times for the
    // 3 MB text, where a file that grew with each save shows it as well): the size after
    // every round equals the size after the first, and every value of the damaged text is
    // still readable unless `written` says the round writes it.
    void check(const Damaged& d, const fs::path& file, const std::function<void(int)>& round,
               const std::function<bool(const std::string&, const std::string&)>& written) {
        SCOPED_TRACE(d.what);
        write(fs::relative(file, root).string(), d.text);
        const IniFile before = IniFile::parse(d.text);
        std::uintmax_t first = 0;
        const int rounds = d.text.size() > 1024 * 1024 ? 4 : 20;
        for (int n = 1; n <= rounds; ++n) {
            round(n);
            const auto size = fs::file_size(file);
            if (n == 1) first = size;
            ASSERT_EQ(size, first) << "round " << n;
        }
        if (before.load_status() == IniFile::LoadStatus::damaged) return;
        const IniFile after = IniFile::load(file);
        for (const auto& s : before.sections())
            for (const auto& k : before.keys(s))
                if (!written(s, k)) {
                    EXPECT_EQ(after.get(s, k), before.get(s, k)) << "[" << s << "] " << k;
                }
    }
};

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

bool same_name(std::string a, std::string b) { return upper_case(a) == upper_case(b); }

TEST_F(SettingsRoundTrip, SettingsFilesSettleAfterTheFirstSave) {
    const fs::path file = root / "prog" / "SETTINGS.INI";
    for (const auto& d : damaged_inputs()) {
        check(d, file, [&](int n) {
            IniFile ini = IniFile::load(file);
            ini.write_string("ROUNDS", "LAST", "r" + two_digits(n));
            const bool saved = ini.save();
            // A damaged file is never written over.
            EXPECT_EQ(saved, ini.load_status() != IniFile::LoadStatus::damaged);
        }, [](const std::string& s, const std::string&) { return same_name(s, "ROUNDS"); });
        if (IniFile::parse(d.text).load_status() == IniFile::LoadStatus::damaged) {
            EXPECT_EQ(read("prog/SETTINGS.INI"), d.text);
        }
    }
}

TEST_F(SettingsRoundTrip, SharedRegistrySettlesAfterTheFirstSave) {
    const fs::path file = root / "prog" / SharedSettings::file_name;
    for (const auto& d : damaged_inputs()) {
        check(d, file, [&](int n) {
            SharedSettings registry(file);
            registry.write_string("Software\\Varnok\\Rounds", "Last", "r" + two_digits(n));
        }, [](const std::string& s, const std::string&) { return same_name(s, "Software\\Varnok\\Rounds"); });
    }
}

TEST_F(SettingsRoundTrip, DesktopFileSettlesAfterTheFirstStart) {
    const fs::path file = root / "prog" / "BREVIKHCS08.dsk";
    const IniFile defaults = IniFile::load(root / "data" / "BREVIK1024.DSK");
    const std::set<std::string> layouts = {"CPU"};
    for (const auto& d : damaged_inputs()) {
        ScriptedDialogs dialogs;
        check(d, file, [&](int n) {
            // A start refreshes the desktop from the defaults; the end saves the layouts.
            std::string name = "BREVIKHCS08.dsk";
            load_default_desktop(state, dialogs, name, {1024, 768, 96},
                                 {"BREVIKHCS08 - HCS08 In-Circuit Debugger", "BREVIKHCS08.DEF"});
            IniAccess access(state);
            for (const auto& w : layouts) {
                WindowLayout l;
                access.read_window_layout(name, w, l);
                l.data1 = n % 2;  // changes every round, at the same width
                access.write_window_layout(name, w, l, {1024, 768, 96});
            }
        }, [&](const std::string& s, const std::string& k) {
            return layouts.count(upper_case(s)) > 0 || same_name(s, "VIDEO MODE") || defaults.has_key(s, k);
        });
        // A damaged desktop is kept beside the new one, as it was.
        if (IniFile::parse(d.text).load_status() == IniFile::LoadStatus::damaged) {
            EXPECT_EQ(read("prog/BREVIKHCS08.dsk.bad"), d.text);
        }
        fs::remove(root / "prog" / "BREVIKHCS08.dsk.bad");
    }
}

}  // namespace
}  // namespace varnok::testing
