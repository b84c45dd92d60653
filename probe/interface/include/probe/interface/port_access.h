#pragma once
// Register access for the packet layer's parallel handshake: `port_in_byte` and
// `port_out_byte` on the open port's data, status and control addresses. An ordinary
// parallel port goes through PortIo (ppdev on Linux, or the simulator); the PCI interface card
// emulates the three registers on a 32-bit register of the card through a shadow word.
//
// The card's kernel driver has no Linux counterpart: `PciCardDriver` never finds a card, so
// ports 11-16 are never detected; the shadow logic above the driver is kept and tested.
#include <array>
#include <cstdint>

#include "platform/port_io.h"
#include "probe/interface/port_types.h"

namespace varnok {

// Operating-system class the cable layer asks about: Linux counts as the NT family, class 8
// ("anything else"), so the USB back ends are used and the 9x-only branches stay off.
inline constexpr std::uint8_t windows_version_class() { return 8; }
inline constexpr bool is_windows_nt() { return true; }

// 32-bit access to the mapped register regions (1-4) of a PCI card.
class PciRegionIo {
public:
    virtual ~PciRegionIo() = default;
    virtual bool mapped(int region) const = 0;
    virtual std::uint32_t read32(int region) = 0;
    virtual void write32(int region, std::uint32_t value) = 0;
};

// Status codes of the card driver.
namespace pci_status {
inline constexpr std::uint32_t ok = 1;
inline constexpr std::uint32_t request_failed = 33;
inline constexpr std::uint32_t access_failed = 36;
inline constexpr std::uint32_t not_open = 38;
inline constexpr std::uint32_t cannot_open = 39;
} // namespace pci_status

// The card driver's client. On Linux there is no driver: every open answers 39 and the
// BIOS parallel table is never available (the parallel ports come from PortIoProvider).
class PciCardDriver {
public:
    std::uint32_t vnkdrv_open_card(int card);
    std::uint32_t vnkdrv_access_request();
    std::uint32_t vnkdrv_bios_lpt(std::uint16_t& address, int n);
    std::uint32_t status() const { return status_; }
    bool driver_open() const { return driver_open_; }
    // Regions of the selected card: null when none is mapped.
    PciRegionIo* current_regions() const { return nullptr; }

private:
    std::uint32_t status_ = pci_status::not_open;
    bool driver_open_ = false;
};

class CablePortAccess {
public:
    // What is open: the claimed parallel port, or the card's registers; either may be null.
    void attach_port(PortIo* io);
    void attach_card(PciRegionIo* regions);
    void detach() { attach_port(nullptr); }

    // Addresses 0 to 64 are never touched: writes are dropped, reads give 255.
    std::uint8_t port_in_byte(std::uint16_t address);
    void port_out_byte(std::uint16_t address, std::uint8_t value);

    // Card shadow word: bits 0-7 data, bits 8-15 control XOR 0x0B; starts all ones.
    std::uint32_t pci_shadow() const { return shadow_; }
    void reset_pci_shadow() { shadow_ = 0xFFFFFFFFu; }

    // 32-bit access to the current regions; a region that is not mapped reads 0 and
    // ignores writes.
    void pci_write_region4(std::uint32_t value) { write_region(4, value); }
    std::uint32_t pci_read_region4() { return read_region(4); }
    void pci_write_region3(std::uint32_t value) { write_region(3, value); }
    std::uint32_t pci_read_region3() { return read_region(3); }
    std::uint32_t pci_read_region1() { return read_region(1); }

    bool card() const { return card_; }
    PortIo* parallel_port() const { return io_; }

private:
    void write_region(int region, std::uint32_t value);
    std::uint32_t read_region(int region);

    bool card_ = false;
    PortIo* io_ = nullptr;
    PciRegionIo* regions_ = nullptr;
    std::uint32_t shadow_ = 0xFFFFFFFFu;
};

} // namespace varnok
