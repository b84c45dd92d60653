#pragma once
// What the ColdFire cable layer needs from the interface that is open: a USB cable that
// takes whole packets and answers with bytes, or a stand-alone programmer session that
// carries a command stream and returns its reply. Adapters put the interface layer's USB back
// ends and programmer link behind them; tests and benchmarks plug in their own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace varnok {
class UsbInterfaces;
class SapLink;
} // namespace varnok

namespace varnok::coldfire {

class CableUsbIo {
public:
    virtual ~CableUsbIo() = default;
    // One packet (0xAA 0x55 length payload); false when the back end could not send it.
    virtual bool write(std::span<const std::uint8_t> packet, std::chrono::milliseconds timeout) = 0;
    virtual std::size_t rx_count() = 0;
    virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
    virtual void purge() = 0;
    // Non-zero after a failed back-end call.
    virtual std::uint32_t error_status() const = 0;
    // The bulk-pipe (WinDriver-style) back end carries the cable: `UsbBackend` 1.
    virtual bool windriver() const = 0;
    // The open cable's description (boards are told by it).
    virtual std::string description() const = 0;
};

class CableProgrammerIo {
public:
    virtual ~CableProgrammerIo() = default;
    // One request; the reply bytes in `reply`. False when the session failed.
    virtual bool transact(std::uint8_t type, std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& reply) = 0;
    // The reply time-outs of the serial, Ethernet and USB sessions alike.
    virtual void set_reply_timeouts(std::chrono::milliseconds timeout) = 0;
    virtual bool is_serial() const = 0;
    // 0 when the device answered its identification.
    virtual int check_device_id() = 0;
    virtual void restart_device(std::chrono::milliseconds wait) = 0;
    // 0 and the text ("6.25") on success.
    virtual int firmware_version(std::string& text) = 0;
};

// The interface layer's USB back ends (UsbInterfaces) as a cable; the caller says whether
// the bulk-pipe back end carries the open cable.
class UsbInterfacesCableIo final : public CableUsbIo {
public:
    UsbInterfacesCableIo(UsbInterfaces& usb, bool windriver) : usb_(usb), windriver_(windriver) {}
    bool write(std::span<const std::uint8_t> packet, std::chrono::milliseconds timeout) override;
    std::size_t rx_count() override;
    std::size_t read(std::span<std::uint8_t> buffer) override;
    void purge() override;
    std::uint32_t error_status() const override;
    bool windriver() const override { return windriver_; }
    std::string description() const override;

private:
    UsbInterfaces& usb_;
    bool windriver_;
};

// The interface layer's stand-alone programmer link as a programmer session.
class SapLinkProgrammerIo final : public CableProgrammerIo {
public:
    explicit SapLinkProgrammerIo(SapLink& link) : link_(link) {}
    bool transact(std::uint8_t type, std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& reply) override;
    void set_reply_timeouts(std::chrono::milliseconds timeout) override;
    bool is_serial() const override;
    int check_device_id() override;
    void restart_device(std::chrono::milliseconds wait) override;
    int firmware_version(std::string& text) override;

private:
    SapLink& link_;
};

} // namespace varnok::coldfire
