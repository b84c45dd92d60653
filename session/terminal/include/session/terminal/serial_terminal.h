#pragma once
// The terminal window's serial port and screen: COMn opened with the set-up the serial
// commands stored, bytes from the line fed to the screen (its reports answered), keys sent
// back. COMn is the device the serial provider puts there, else the one registry.ini's
// "Serial Ports" section names, else /dev/ttyS<n-1>. The port stays open between runs until
// SERIALOFF or the end of the program.
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial_port.h"
#include "platform/shared_settings.h"
#include "session/target_commands/session_services.h"
#include "session/terminal/terminal_screen.h"

namespace varnok {

class SerialTerminal final : public TerminalPort {
public:
    // The provider and the registry (may be null) must outlive the terminal.
    SerialTerminal(SerialPortProvider& provider, const SharedSettings* registry);
    ~SerialTerminal() override;
    SerialTerminal(const SerialTerminal&) = delete;
    SerialTerminal& operator=(const SerialTerminal&) = delete;

    // ---- TerminalPort ----
    bool is_open() const override { return port_ != nullptr; }
    Result open(const SerialSetup& setup) override;
    Result close() override;

    // What arrived on the line goes to the screen; true when anything came. A line that
    // failed (the device went away) closes the port, with the reason in `error`.
    bool poll(std::string* error = nullptr);
    // Bytes typed in the window; false (the port closed, reason in `error`) when the line
    // failed.
    bool send(std::string_view bytes, std::string* error = nullptr);

    TerminalScreen& screen() { return screen_; }
    const TerminalScreen& screen() const { return screen_; }
    const SerialSetup& setup() const { return setup_; }
    // The device COM<setup.com> stood for when it was opened last.
    const std::string& device() const { return device_; }
    // "COM1 : 9600".
    std::string caption() const;

private:
    bool line_failed(std::string* error);

    SerialPortProvider& provider_;
    const SharedSettings* registry_;
    std::unique_ptr<SerialPort> port_;
    SerialSetup setup_;
    std::string device_;
    TerminalScreen screen_;
};

// The serial settings a set-up asks for: E even, M mark, O odd, S space, any other letter
// no parity.
SerialSettings serial_settings(const SerialSetup& setup);

}  // namespace varnok
