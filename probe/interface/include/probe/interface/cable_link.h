#pragma once
// What a packet layer talks through once a port is open, whatever the target family: the
// parallel port's registers, a USB cable that takes whole packets and answers with status and
// reply bytes, or a stand-alone programmer session that carries a command stream and returns
// its reply. The cable stack opens a port and hands the matching link to the packet layer;
// tests and the simulator plug in their own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/port_io.h"
#include "probe/interface/port_types.h"

namespace varnok {

class PciRegionIo;
class SapLink;
class UsbCableBackends;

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
    // A high-speed cable (bulk-pipe back end): its own divider base and reset escape.
    virtual bool high_speed() const = 0;
    // A cable that can switch the target's power.
    virtual bool mini() const = 0;
    // The open cable's description (evaluation boards are told by their names).
    virtual std::string device_name() const = 0;
    // Largest run of packets one write may carry.
    virtual std::size_t max_transfer_bytes() const { return 1500; }
    // An in-process cable (the simulator): replies are there when write returns, and waits
    // that give a real cable or target time to settle can be left out.
    virtual bool answers_at_once() const { return false; }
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

// What is open now. Exactly the link its class travels on is set; with no port open the class
// is the last port's and nothing is set, so a packet layer reports that it cannot contact the
// interface.
struct CableLink {
    TransportKind transport = TransportKind::parallel;
    PortIo* port = nullptr;                  // a parallel port
    UsbCableLink* usb = nullptr;             // a USB cable
    ProgrammerSession* programmer = nullptr; // a stand-alone programmer
    PciRegionIo* pci = nullptr;              // the PCI card's registers
    const CableKind& kind() const { return cable_kind(transport); }
};

// Opens port n (1 to 119) and hands over the link to what is open.
class PortOpener {
public:
    virtual ~PortOpener() = default;
    virtual bool open_port_number(int port_number, CableLink& link) = 0;
};

// A transfer failed while a reconnection was already running: the reconnection starts over.
class LinkLost : public std::runtime_error {
public:
    LinkLost() : std::runtime_error("The link failed during reconnection.") {}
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
    bool answers_at_once() const override;

private:
    UsbCableBackends& usb_;
};

// The programmer link (serial, USB or Ethernet alike) as a programmer session.
class SapProgrammerSession final : public ProgrammerSession {
public:
    explicit SapProgrammerSession(SapLink& sap) : sap_(sap) {}
    bool transact(std::uint8_t packet_type, std::span<const std::uint8_t> stream,
                  std::vector<std::uint8_t>& reply) override;
    void set_reply_timeouts(std::chrono::milliseconds timeout) override;
    bool is_serial() const override;
    int check_device_id() override;
    void restart_device(std::chrono::milliseconds wait) override;
    int firmware_version(std::string& text) override;

private:
    SapLink& sap_;
};

} // namespace varnok
