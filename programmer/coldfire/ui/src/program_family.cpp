/*
 * Turns one flag into the complete family record: names for the windowed and the script program,
 * and a factory the shared code can call later to build the matching session.
 */
#include "programmer/coldfire/ui/program_family.h"

#include "programmer/coldfire/cf_session.h"

namespace varnok::programmer::coldfire::ui {

namespace {

// The flag picks only the version and purpose; the file names come from the caller, so both builds
// of one program use the same desktop file.
ProgramIdentity identity(std::string_view title, bool v234, std::string_view desktop, std::string_view chooser) {
    ProgramIdentity p;
    p.title = std::string(title);
    p.version = std::string(v234 ? kV234Version : kV1Version);
    p.startup_title = "Tolvan08SZ Programmer";
    p.desktop_file = std::string(desktop);
    p.settings_file = std::string(chooser);
    p.about_purpose = v234 ? "ColdFire V2/V3/V4 flash programmer" : "ColdFire V1 flash programmer";
    return p;
}

} // namespace

programmer::ui::ProgramFamily program_family(bool v234) {
    programmer::ui::ProgramFamily f;
    f.windowed = identity(kWindowedTitle, v234, kWindowedDesktop, kWindowedChooser);
    f.script = identity(kScriptTitle, v234, kScriptDesktop, kScriptChooser);
    f.choose_inactive_rows = true;
    const cf::CfFamily family = v234 ? cf::CfFamily::v234 : cf::CfFamily::v1;
    // Captures the family by value, since the stored function outlives this call and its locals.
    f.make_session = [family](SessionState& state, ProgrammerSetup setup) -> std::unique_ptr<ProgramSession> {
        return std::make_unique<CfProgrammerSession>(state, std::move(setup), family);
    };
    return f;
}

} // namespace varnok::programmer::coldfire::ui
