#pragma once
// Who a program is: the names the user and the other programs of the set see and the files
// it keeps its desktop and defaults in. Each program passes its own into the shared shell,
// so no shared library carries one program's names.
#include <string>

namespace varnok {

struct ProgramIdentity {
    std::string title;          // window captions, the About box, VERSION
    std::string version;        // "Version 1.46"
    std::string startup_title;  // the application title while the windows are created
    std::string desktop_file;   // the user's desktop file
    std::string settings_file;  // the default settings file that names the default desktops
    std::string startup_macro;  // played at start unless started with RUNNING
    std::string about_purpose;  // the About box's two lines about the program
    std::string about_detail;
};

}  // namespace varnok
