/*
 * Routes byte-wide parallel-port accesses either to a real port's PortIo or to a 32-bit word in
 * region 4 of a PCI card, depending on which attach call came last. On the card path a write is
 * folded into a shadow word that is sent whole, and a status read is rebuilt from the region's
 * bits.
 */
#include "probe/interface/port_access.h"

namespace varnok {

std::uint32_t PciCardDriver::vnkdrv_open_card(int) {
    // No card driver exists on this platform.
    status_ = pci_status::cannot_open;
    return status_;
}

std::uint32_t PciCardDriver::vnkdrv_access_request() {
    status_ = driver_open_ ? pci_status::access_failed : pci_status::not_open;
    return status_;
}

std::uint32_t PciCardDriver::vnkdrv_bios_lpt(std::uint16_t& address, int) {
    address = 0;
    status_ = pci_status::not_open;
    return status_;
}

void CablePortAccess::attach_port(PortIo* io) {
    card_ = false;
    io_ = io;
    regions_ = nullptr;
}

void CablePortAccess::attach_card(PciRegionIo* regions) {
    card_ = true;
    io_ = nullptr;
    regions_ = regions;
}

void CablePortAccess::write_region(int region, std::uint32_t value) {
    if (regions_ && regions_->mapped(region)) regions_->write32(region, value);
}

std::uint32_t CablePortAccess::read_region(int region) {
    return regions_ && regions_->mapped(region) ? regions_->read32(region) : 0;
}

void CablePortAccess::port_out_byte(std::uint16_t address, std::uint8_t value) {
    // Addresses of 64 or below, such as the zero registers of a port that failed to open, go no
    // further.
    if (address <= 64) return;
    if (!card_) {
        if (io_) io_->out_byte(address, value);
        return;
    }
    switch (address & 3) {
    case 0: shadow_ = (shadow_ & ~0xFFu) | value; break;
    // The XOR makes a written 0x0B store 0 in bits 8-15, while the other bytes of the shadow
    // survive.
    case 2: shadow_ = (shadow_ & ~0xFF00u) | (static_cast<std::uint32_t>(value ^ 0x0B) << 8); break;
    default: break;
    }
    write_region(4, shadow_);
}

std::uint8_t CablePortAccess::port_in_byte(std::uint16_t address) {
    if (address <= 64) return 0xFF;
    if (!card_) return io_ ? io_->in_byte(address) : 0xFF;
    switch (address & 3) {
    case 1: {
        const std::uint32_t v = read_region(4);
        // Bits 31-28 become status bits 7-4 and bit 21 becomes bit 3, so 0xA0200000 reads as 0xA8.
        return static_cast<std::uint8_t>(((v >> 28) << 4) | (((v >> 21) & 1u) << 3));
    }
    case 2: return 0x0B;
    case 0: return static_cast<std::uint8_t>(shadow_ >> 8);
    default: return 0xFF;
    }
}

} // namespace varnok
