#pragma once
// Services of the program that some shared target commands drive: the terminal window's
// serial port (SERIAL, SERIALON, SERIALOFF) and the UDP remote control (SYNCH). The program
// hands them out through its TargetSessionUi; a program without them hands out none.
#include <cstdint>
#include <string>

namespace varnok {

// The terminal window's serial set-up that SERIAL checks and stores.
struct SerialSetup {
    int com = 0;  // 0: not set up, else the COM number
    std::uint32_t baud = 0;
    char parity = 'N';  // E, N or O as SERIAL takes them; SERIALON also knows M and S
    int data_bits = 8;
    int stop_bits = 1;
};

// The terminal window's serial port.
class TerminalPort {
public:
    struct Result {
        bool ok = true;
        bool open_error = false;  // the port could not be opened (else: another port error)
        std::string message;      // why, for the status line
    };
    virtual ~TerminalPort() = default;
    virtual bool is_open() const = 0;
    // Opens COM<setup.com>; on failure the port is closed again and the result says why.
    virtual Result open(const SerialSetup& setup) = 0;
    // Closes the port when it is open (closed afterwards whatever the result says).
    virtual Result close() = 0;
};

// The UDP remote control.
class RemoteControl {
public:
    virtual ~RemoteControl() = default;
    // The port SYNCH listens on when it names none.
    virtual std::uint16_t default_port() const = 0;
    // Replaces the listening client by one on `port`; the form shown or hidden. False, with
    // the reason in `error`, when the port could not be opened.
    virtual bool open_udp_test_port(std::uint16_t port, bool show_form, std::string& error) = 0;
};

}  // namespace varnok
