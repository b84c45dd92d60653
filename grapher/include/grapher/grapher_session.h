#pragma once
// What the grapher's one window does, without the window: the port and baud choice, open
// and close, the 1 ms receive tick that moves characters into the terminal and the data
// lines, typed characters going back to the board, and the texts the window shows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "grapher/data_lines.h"
#include "grapher/demo_serial.h"
#include "grapher/terminal_model.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/shared_settings.h"

namespace varnok::grapher {

inline constexpr std::array<std::string_view, 9> kPortItems = {"COM1", "COM2", "COM3", "COM4", "COM5",
                                                               "COM6", "COM7", "COM8", "USB COM"};
inline constexpr std::array<std::uint32_t, 8> kBaudRates = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
inline constexpr int kUsbPortIndex = 8;
inline constexpr int kDefaultBaudIndex = 7;
inline constexpr int kUsbPortNumber = 9;

inline constexpr std::string_view kStatusAttempting = "Attempting to open port ...";
inline constexpr std::string_view kStatusOpen = "Open.";
inline constexpr std::string_view kStatusUsbFailed = "Failed to Open. Plug DEMO board into PC via USB cable.";
inline constexpr std::string_view kStatusUsbLost = "The DEMO board went away. Plug it in again and reopen the port.";

struct Rgb {
    std::uint8_t r, g, b;
};

// Texts, colours and links of one build.
struct GrapherIdentity {
    std::string_view caption;
    std::string_view link_text;
    std::string_view link_url;
    std::string_view maker_url;
    std::string_view chip_maker_url;
    std::array<std::string_view, kChannels> channel_names;  // scope channels 0 to 3
    std::array<std::string_view, kChannels> bar_labels;     // under XBar, YBar, ZBar, PotBar
};
const GrapherIdentity& grapher_identity(GrapherVariant variant);
// Channel and bar colours, 0 to 3.
inline constexpr std::array<Rgb, kChannels> kChannelColours = {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0x18, 0x00, 0xC1},
                                                               Rgb{0xFF, 0x80, 0x00}};

// Effective baud of an open: the request capped at 115200 and put on the 115200 divisor grid.
std::uint32_t effective_baud(std::uint32_t baud);

class GrapherSession {
public:
    struct Services {
        SerialPortProvider& serial;
        const SharedSettings* registry;  // maps COMn to devices; null: COMn is /dev/ttyS<n-1>
        DemoSerialPort& demo;
        Clock& clock;
    };
    GrapherSession(GrapherVariant variant, Services services);
    ~GrapherSession();
    GrapherSession(const GrapherSession&) = delete;
    GrapherSession& operator=(const GrapherSession&) = delete;

    const GrapherIdentity& identity() const { return identity_; }

    // Window state: the selections (-1 none) and what the controls show.
    int port_index = kUsbPortIndex;
    int baud_index = kDefaultBaudIndex;
    bool start_enabled() const { return start_enabled_; }
    bool close_enabled() const { return close_enabled_; }
    bool boxes_enabled() const { return boxes_enabled_; }
    const std::string& status() const { return status_; }
    bool port_open() const { return port_open_; }
    std::string char_count_text() const;

    // Handlers of the window.
    void form_show();
    void form_close();
    void start_clicked();
    void close_clicked();
    // The receive tick: moves what arrived into the terminal and the data lines.
    void tick();
    void key_press(char ch);

    // `OpenComPort`: port 1 to 8 COM1 to COM8, 9 the USB serial port.
    bool open_com_port(int port, std::uint32_t baud, char parity, bool rts_dtr, std::size_t out_size,
                       std::size_t in_size, int stop_bits, int data_bits);

    DataLineModel& lines() { return lines_; }
    const DataLineModel& lines() const { return lines_; }
    TerminalModel& terminal() { return terminal_; }
    const TerminalModel& terminal() const { return terminal_; }
    // The device COMn stands for.
    std::string com_device(int n) const;

    // "Let the window repaint" while an open is under way.
    std::function<void()> repaint;

    // Most bytes one tick takes from each port, so a flood never holds the window.
    static constexpr std::size_t kTickBudget = 64 * 1024;
    static constexpr auto kCloseSettle = std::chrono::milliseconds(200);
    static constexpr auto kHangupProbeInterval = std::chrono::milliseconds(50);
    // Long enough that the port looks at the line at all (it waits in whole milliseconds);
    // waited only while nothing arrives.
    static constexpr auto kHangupProbeWait = std::chrono::milliseconds(3);

private:
    void feed(char c);
    void close_ports();
    void lose_port(std::string status);
    void to_closed_state();

    const GrapherIdentity& identity_;
    Services services_;
    DataLineModel lines_;
    TerminalModel terminal_;
    std::unique_ptr<SerialPort> com_;
    int com_number_ = 0;
    bool usb_port_ = false;
    bool port_open_ = false;
    bool start_enabled_ = true;
    bool close_enabled_ = false;
    bool boxes_enabled_ = true;
    bool shown_ = false;
    std::string status_;
    std::string warning_;
    // Nothing until the first probe: "long ago" is not the clock's zero (a virtual clock's
    // start, or the steady clock's boot).
    std::optional<std::chrono::nanoseconds> last_probe_;
};

}  // namespace varnok::grapher
