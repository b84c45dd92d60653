/*
 * Describes the HCS08 programs to the shared program code as one ProgramFamily value. The windowed
 * and script identities differ only in title, desktop file and settings file, and both kinds of
 * program get their session from the same factory.
 */
#include "programmer/hcs08/ui/program_family.h"

#include "programmer/hcs08/programmer_session.h"

namespace varnok::programmer::hcs08::ui {

namespace {

ProgramIdentity identity(std::string_view title, std::string_view desktop, std::string_view chooser) {
    ProgramIdentity p;
    p.title = std::string(title);
    p.version = std::string(kProgrammerVersion);
    p.startup_title = "Tolvan08SZ Programmer";
    p.desktop_file = std::string(desktop);
    p.settings_file = std::string(chooser);
    p.about_purpose = "HCS08 flash programmer";
    return p;
}

} // namespace

programmer::ui::ProgramFamily program_family() {
    programmer::ui::ProgramFamily f;
    f.windowed = identity(kWindowedTitle, kWindowedDesktop, kWindowedChooser);
    f.script = identity(kScriptTitle, kScriptDesktop, kScriptChooser);
    // Captures nothing, so it stays callable after this function returns; the setup is moved into
    // the session.
    f.make_session = [](SessionState& state, ProgrammerSetup setup) -> std::unique_ptr<ProgramSession> {
        return std::make_unique<ProgrammerSession>(state, std::move(setup));
    };
    return f;
}

} // namespace varnok::programmer::hcs08::ui
