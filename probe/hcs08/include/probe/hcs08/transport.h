#pragma once
// The byte links the background-debug packet layer talks to, one per `InterfaceKind`:
// the parallel port's registers (platform PortIo), a USB cable that takes whole packets and
// answers with status and reply bytes, and a stand-alone programmer session that carries a
// command stream and returns its reply. The port list opens a port and hands the matching
// link to the layer; tests and the simulator plug in their own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/port_io.h"
#include "probe/interface/port_types.h"

namespace varnok {
class UsbInterfaces;
class UsbCableBackends;
}

namespace varnok::hcs08::bdm {

// A USB cable: packets out (0xAA 0x55 length payload, one or several in a row), bytes back.
class UsbCableLink {
public:
    virtual ~UsbCableLink() = default;
    // Send one or more whole packets; false when the back end could not send them.
    virtual bool write(std::span<const std::uint8_t> packets, std::chrono::milliseconds timeout) = 0;
    // Bytes waiting to be read.
    virtual std::size_t rx_count() = 0;
    // Read up to buffer.size() bytes (waiting under the back end's own read time-out).
    virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
    // Drop pending input.
    virtual void purge() = 0;
    // Non-zero after a failed back-end call.
    virtual std::uint32_t error_status() const = 0;
    // A high-speed cable (bulk-pipe back end): 120 MHz divider base and its own reset escape.
    virtual bool high_speed() const = 0;
    // A cable that can switch the target's power.
    virtual bool mini() const = 0;
    // The open cable's description (evaluation boards are told by their names).
    virtual std::string device_name() const = 0;
    // Largest run of packets one write may carry.
    virtual std::size_t max_transfer_bytes() const { return 1500; }
};

// A stand-alone programmer session (serial, USB or Ethernet).
class ProgrammerSession {
public:
    virtual ~ProgrammerSession() = default;
    // One request of `packet_type` carrying `stream`; the reply bytes in `reply`. False when
    // the session failed (no reply, time-out, bad frame).
    virtual bool transact(std::uint8_t packet_type, std::span<const std::uint8_t> stream,
                          std::vector<std::uint8_t>& reply) = 0;
    // Reply time-outs of the serial, Ethernet and USB sessions alike.
    virtual void set_reply_timeouts(std::chrono::milliseconds timeout) = 0;
    virtual bool is_serial() const = 0;
    // 0 when the device answered its identification.
    virtual int check_device_id() = 0;
    virtual void restart_device(std::chrono::milliseconds wait) = 0;
    // 0 and the text ("6.25") on success.
    virtual int firmware_version(std::string& text) = 0;
};

// What is open now. Exactly the link of `kind` must be set.
struct CableLink {
    InterfaceKind kind = InterfaceKind::parallel;
    PortIo* port = nullptr;                  // kind parallel
    UsbCableLink* usb = nullptr;             // kind usb_cable
    ProgrammerSession* programmer = nullptr; // kind programmer
    bool pci_card = false;                   // the parallel registers belong to the PCI card
};

// The USB back ends of probe/usb as a cable link.
class UsbBackendsCableLink final : public UsbCableLink {
public:
    explicit UsbBackendsCableLink(UsbCableBackends& backends) : usb_(backends) {}
    bool write(std::span<const std::uint8_t> packets, std::chrono::milliseconds timeout) override;
    std::size_t rx_count() override;
    std::size_t read(std::span<std::uint8_t> buffer) override;
    void purge() override;
    std::uint32_t error_status() const override;
    bool high_speed() const override;
    bool mini() const override;
    std::string device_name() const override;
    std::size_t max_transfer_bytes() const override;

private:
    UsbCableBackends& usb_;
};

// Any implementation of the interface layer's UsbInterfaces; the caller says whether the
// open cable is a high-speed one.
class UsbInterfacesCableLink final : public UsbCableLink {
public:
    UsbInterfacesCableLink(UsbInterfaces& usb, bool high_speed) : usb_(usb), high_speed_(high_speed) {}
    bool write(std::span<const std::uint8_t> packets, std::chrono::milliseconds timeout) override;
    std::size_t rx_count() override;
    std::size_t read(std::span<std::uint8_t> buffer) override;
    void purge() override;
    std::uint32_t error_status() const override;
    bool high_speed() const override { return high_speed_; }
    bool mini() const override;
    std::string device_name() const override;
    std::size_t max_transfer_bytes() const override { return high_speed_ ? 1276 : 1500; }

private:
    UsbInterfaces& usb_;
    bool high_speed_;
};

} // namespace varnok::hcs08::bdm
