#pragma once
// What the port list and the programmer link need from the USB back ends (the FTDI-style
// cable library and the bulk-pipe device link): the device lists with their texts, opening a
// cable or a programmer, and the byte and frame operations. The USB back ends implement it;
// NoUsbInterfaces stands in while none is plugged in, and lists nothing.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace varnok {

class UsbInterfaces {
public:
    virtual ~UsbInterfaces() = default;

    // ---- lists (`scan_usb_devices`) ----
    // Enumerate again: FTDI-style cables first, then bulk-pipe cables, then programmers.
    virtual void refresh() = 0;
    // Numbered cables (at most 19) and their texts for k = 1..count; empty outside.
    virtual int cable_count() const = 0;
    virtual std::string cable_name(int k) const = 0;    // description
    virtual std::string cable_serial(int k) const = 0;  // serial or identification text
    // Numbered programmers (at most 19) and their identification texts, j = 1..count.
    virtual int programmer_count() const = 0;
    virtual std::string programmer_id_text(int j) const = 0;
    // Give the devices and the driver back so another program can use them (release_port).
    virtual void release_all() = 0;

    // ---- USB cable (`usb_open_device`, `usb_select_none`, byte operations) ----
    virtual bool open_cable(int k) = 0;
    virtual void select_none() = 0;
    virtual std::string open_cable_description() const = 0;
    virtual bool mini_cable() const = 0;
    virtual bool cable_write(std::span<const std::uint8_t> packet, std::chrono::milliseconds timeout) = 0;
    virtual std::size_t cable_rx_count() = 0;
    virtual std::size_t cable_read(std::span<std::uint8_t> buffer) = 0;
    virtual void cable_purge() = 0;
    virtual std::uint32_t cable_error_status() const = 0;
    // The open cable is an in-process device (platform answers_at_once): host waits that give
    // real hardware time to settle are left out.
    virtual bool cable_answers_at_once() const { return false; }

    // ---- stand-alone programmer on USB (framed payloads) ----
    virtual bool open_programmer(const std::string& id_text) = 0;
    virtual void close_programmer() = 0;
    virtual bool programmer_write_frame(std::span<const std::uint8_t> payload) = 0;
    virtual bool programmer_read_frame(std::vector<std::uint8_t>& payload,
                                       std::chrono::milliseconds timeout) = 0;
};

// No USB back end: empty lists, nothing opens, byte counts and status 0.
class NoUsbInterfaces final : public UsbInterfaces {
public:
    void refresh() override {}
    int cable_count() const override { return 0; }
    std::string cable_name(int) const override { return {}; }
    std::string cable_serial(int) const override { return {}; }
    int programmer_count() const override { return 0; }
    std::string programmer_id_text(int) const override { return {}; }
    void release_all() override {}
    bool open_cable(int) override { return false; }
    void select_none() override {}
    std::string open_cable_description() const override { return {}; }
    bool mini_cable() const override { return false; }
    bool cable_write(std::span<const std::uint8_t>, std::chrono::milliseconds) override { return false; }
    std::size_t cable_rx_count() override { return 0; }
    std::size_t cable_read(std::span<std::uint8_t>) override { return 0; }
    void cable_purge() override {}
    std::uint32_t cable_error_status() const override { return 0; }
    bool open_programmer(const std::string&) override { return false; }
    void close_programmer() override {}
    bool programmer_write_frame(std::span<const std::uint8_t>) override { return false; }
    bool programmer_read_frame(std::vector<std::uint8_t>& payload, std::chrono::milliseconds) override {
        payload.clear();
        return false;
    }
};

// The process-wide stand-in.
NoUsbInterfaces& no_usb_interfaces();

} // namespace varnok
