#pragma once
// Everything behind the grapher's window, built in one place for the programs and the
// tests: the USB driver, the cable device access, the library binder, the demonstration
// board's serial port and the window's session.
#include <filesystem>
#include <string>

#include "grapher/demo_serial.h"
#include "grapher/grapher_session.h"
#include "grapher/usb_cable.h"
#include "grapher/usb_driver.h"
#include "grapher/user_prompts.h"
#include "libraries/client/target_library.h"

namespace varnok::grapher {

struct GrapherOptions {
    GrapherVariant variant = GrapherVariant::zindel;
    UserPrompts* prompts = nullptr;              // required
    std::string firmware_library;                // with its folder
    SerialPortProvider* serial = nullptr;        // default: the platform's
    const SharedSettings* registry = nullptr;    // COMn mapping
    Clock* clock = nullptr;                      // default: the system clock
    UsbDriverLibrary::Locator usb_locator = {};  // default: the platform's USB back end
};

// The firmware-update library beside the program.
std::string firmware_library_beside(const std::filesystem::path& program_dir);

class GrapherStack {
public:
    explicit GrapherStack(const GrapherOptions& options);

    GrapherSession& session() { return session_; }
    DemoSerialPort& demo() { return demo_; }
    UsbCableAccess& usb() { return usb_; }
    TargetLibraryBinder& binder() { return binder_; }

private:
    UsbDriverLibrary driver_;
    UsbCableAccess usb_;
    TargetLibraryBinder binder_;
    DemoSerialPort demo_;
    GrapherSession session_;
};

}  // namespace varnok::grapher
