#pragma once
// Cable firmware update: when identification first finds an interface in a program run, the
// image files beside the program are looked at; an image newer than the interface's firmware
// is read and checked whole, and then the update window asks whether to update. The update
// restarts a cable into its original (boot) firmware, erases the update block, programs it
// in 64-byte rows, reads it back, sets the valid-firmware marker, stores the CRC-8 checksum
// (and protects the block on a parallel cable) and restarts into the new firmware. The
// stand-alone programmer gets the image through its session, with a length and CRC-32
// record, and a newer FPGA design when the image carries one. Every step shows in one step
// line; a failure leaves a cable in its original firmware, from which the update may be
// tried again.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "probe/interface/firmware_image.h"
#include "probe/interface/port_types.h"

namespace varnok {

class SapLink;

// What the update needs of the packet layer of the open interface.
class FirmwareCable {
public:
    virtual ~FirmwareCable() = default;
    // One command: its bytes, the last one with the cable's time-out, then its reply words.
    virtual void put_byte(std::uint8_t b) = 0;
    virtual void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) = 0;
    virtual std::uint16_t receive_reply() = 0;
    // A command was not carried or not answered (the link-good count is 0).
    virtual bool link_failed() const = 0;
    virtual void set_link_counts(std::uint16_t handshake, std::uint16_t poll_divider) = 0;
    // Parallel cable: the byte the wake-up leaves on the data lines (0xAA starts the updated
    // firmware, 0 the original).
    virtual void set_wake_data(std::uint8_t data) = 0;
    // Interface identification (version, kind, the firmware it runs).
    virtual void detect_interface() = 0;
    // A word of cable memory, written until the transfer went through.
    virtual void write_word(std::uint16_t address, std::uint16_t value) = 0;
    // A high-speed cable (its own USB device: it leaves the bus while it restarts).
    virtual bool high_speed() const = 0;
    // While such a cable restarts no reply is expected; the attach settles by itself.
    virtual void set_reply_expected(bool) {}
    virtual void set_settle_delay_ms(std::uint32_t) {}
    virtual void process_messages() {}
    // The stand-alone programmer's session; null for the cables.
    virtual SapLink* programmer() { return nullptr; }
};

// What identification reports.
struct FirmwareCheckRequest {
    std::string pattern;       // "USBORVANEENS.???"
    std::string version_text;  // "4.08"
    int version_number = 0;    // 408
    TransportKind transport = TransportKind::usb_cable;
};

// The window's look, as the update sets it.
struct FirmwareUpdateDisplay {
    enum class Look : std::uint8_t { asking, running, succeeded, failed };
    Look look = Look::asking;
    std::string detected = "Interface hardware detected with old firmware. Update it now?";
    std::string current = "0.00";
    std::string update = "0.00";
    std::string original;  // "Original Firmware:" label, shown when known
    bool yes_no_visible = true;
    bool ok_visible = false;
    std::string step;  // the step line
};

class FirmwareUpdate;

class FirmwareUpdateView {
public:
    virtual ~FirmwareUpdateView() = default;
    // Shows the window modally: Yes runs `update.run()` (again after a failure), No closes.
    virtual void show_modal(FirmwareUpdate& update) = 0;
    // The look or the step line changed: repaint now.
    virtual void changed(const FirmwareUpdateDisplay&) {}
};

class FirmwareUpdate {
public:
    struct Setup {
        // Where image files are looked for, in order (the config folder, the shipped data).
        std::vector<std::filesystem::path> folders;
        Clock* clock = nullptr;  // null: system_clock()
        // Status lines outside the window (an image refused, no window to ask in).
        std::function<void(std::string_view)> status;
    };
    FirmwareUpdate(FirmwareCable& cable, FirmwareUpdateView* view, Setup setup);

    // Called once per program run when identification found a working interface.
    void check_interface_firmware(const FirmwareCheckRequest& request);

    // The newest image for the request: its file and version (0 when none).
    struct Found {
        std::filesystem::path file;
        int version = 0;
    };
    Found find_best_image(const FirmwareCheckRequest& request) const;

    // The update run (the window's Yes); true when every step succeeded.
    bool run();

    const FirmwareUpdateDisplay& display() const { return display_; }
    // Every step text of the last run, in order.
    const std::vector<std::string>& steps() const { return steps_; }
    const FirmwareImage* image() const { return image_ ? &*image_ : nullptr; }

private:
    class Failed {};

    void step(std::string text);
    void show();
    [[noreturn]] void fail(std::string text, bool boot = true);
    void failure_display(bool boot);
    void success_display();

    // Commands.
    void command(std::initializer_list<std::uint8_t> head, std::span<const std::uint8_t> data, std::uint32_t timeout_ms);
    std::uint16_t command_reply(std::initializer_list<std::uint8_t> head, std::span<const std::uint8_t> data,
                                std::uint32_t timeout_ms);
    std::uint16_t read_word(std::uint16_t address);
    void read_block(std::uint16_t address, std::span<std::uint8_t> out);
    std::uint16_t program(std::uint32_t address, std::span<const std::uint8_t> data);
    std::pair<std::uint16_t, std::uint16_t> firmware_version_words();

    void boot_and_detect(std::uint8_t wake);
    void restart_firmware(bool updated);
    bool switch_hs_cable_to_original();
    void wait_ms(std::uint32_t ms);
    std::string version_display_text();
    std::string rom_text(std::uint16_t address);

    bool usb() const { return kind_->usb_packets(); }
    bool parallel() const { return kind_->register_handshake(); }
    // The cables' flash is written by cable commands; a programmer takes its image through
    // its session.
    bool cable_memory() const { return kind_->cable_memory; }

    void connect();
    void erase();
    void prepare();
    void program_rows();
    void verify();
    void marker_and_checksum();
    void finish();
    void fpga();

    FirmwareCable& cable_;
    FirmwareUpdateView* view_;
    Setup setup_;
    Clock& clock_;
    const CableKind* kind_ = &cable_kind(TransportKind::usb_cable);
    FirmwareCheckRequest request_;
    Found best_;
    std::optional<FirmwareImage> image_;
    std::vector<std::uint8_t> buffer_;  // the 16 KB block as it is to be
    std::uint32_t programmer_total_ = 0;
    std::uint32_t programmer_crc_ = 0;
    std::uint8_t checksum_ = 0;
    FirmwareUpdateDisplay display_;
    std::vector<std::string> steps_;
};

}  // namespace varnok
