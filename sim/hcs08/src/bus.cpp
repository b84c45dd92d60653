/*
 * Maps the 64 KiB address space onto RAM, flash and I/O regions. region_index_ names the region of
 * each address, and assign fills it in for the map functions. From it rebuild_pages derives direct
 * pointers for pages that lie wholly in one memory region; pages without a pointer are served by
 * slow_read and slow_write. Both tables must change together, or the pointers would disagree with
 * the map.
 */
#include "sim/hcs08/bus.h"

#include <stdexcept>

namespace varnok::sim::hcs08 {

// Index 0 is a default Region covering the whole space, so an address has a region before anything
// is mapped.
Bus::Bus() : regions_(1), region_index_(0x10000, 0) {}

void Bus::assign(std::uint16_t start, std::uint32_t size, Region region) {
    if (size == 0)
        return;
    // A region may end exactly at the top: 0xFF00 with size 0x100 passes, with size 0x101 it
    // throws.
    if (start + size > 0x10000u)
        throw std::invalid_argument("memory region runs past 0xFFFF");
    region.start = start;
    region.size = size;
    // Regions are appended and the newest wins where they overlap. An older one keeps its start,
    // so offsets into what is left of it stay right.
    regions_.push_back(std::move(region));
    const auto index = static_cast<std::uint16_t>(regions_.size() - 1);
    for (std::uint32_t a = start; a < start + size; ++a)
        region_index_[a] = index;
    rebuild_pages(start >> kPageShift, (start + size - 1) >> kPageShift);
}

void Bus::rebuild_pages(unsigned first_page, unsigned last_page) {
    for (unsigned page = first_page; page <= last_page; ++page) {
        const std::uint32_t base = page << kPageShift;
        const std::uint16_t index = region_index_[base];
        bool uniform = true;
        for (std::uint32_t a = base + 1; a < base + kPageSize; ++a) {
            if (region_index_[a] != index) {
                uniform = false;
                break;
            }
        }
        const Region& r = regions_[index];
        read_pages_[page] = nullptr;
        write_pages_[page] = nullptr;
        // A page shared by two regions keeps null pointers, as one pointer could not serve both.
        if (!uniform)
            continue;
        // The data pointer belongs to r.start, not to the page: a region at 0x1000 has offset
        // 0x200 for a page at 0x1200.
        const std::uint32_t offset = base - r.start;
        if (r.kind == RegionKind::Ram) {
            read_pages_[page] = r.rw + offset;
            write_pages_[page] = r.rw + offset;
        } else if (r.kind == RegionKind::Rom) {
            // No write pointer for flash, so that writes go to the handler.
            read_pages_[page] = r.ro + offset;
        }
    }
}

void Bus::map_ram(std::uint16_t start, std::uint32_t size, std::uint8_t* data, std::string name) {
    Region r;
    r.kind = RegionKind::Ram;
    r.rw = data;
    r.ro = data;
    r.name = std::move(name);
    assign(start, size, std::move(r));
}

void Bus::map_rom(std::uint16_t start, std::uint32_t size, std::uint8_t* data, IoHandler* writer,
                  std::string name) {
    Region r;
    r.kind = RegionKind::Rom;
    r.rw = data;
    r.ro = data;
    r.handler = writer;
    r.name = std::move(name);
    assign(start, size, std::move(r));
}

void Bus::map_io(std::uint16_t start, std::uint32_t size, IoHandler* handler, std::string name) {
    Region r;
    r.kind = RegionKind::Io;
    r.handler = handler;
    r.name = std::move(name);
    assign(start, size, std::move(r));
}

void Bus::unmap(std::uint16_t start, std::uint32_t size) { assign(start, size, Region{}); }

// Start and size must match an existing window exactly. The page pointers are rebuilt as they
// would otherwise still lead to the old data.
void Bus::remap_rom(std::uint16_t start, std::uint32_t size, std::uint8_t* data) {
    for (auto& r : regions_) {
        if (r.kind == RegionKind::Rom && r.start == start && r.size == size) {
            r.rw = data;
            r.ro = data;
            rebuild_pages(start >> kPageShift, (start + size - 1) >> kPageShift);
            return;
        }
    }
    throw std::invalid_argument("remap_rom: no such flash window");
}

RegionKind Bus::kind_at(std::uint16_t address) const { return region_of(address).kind; }

const std::string& Bus::region_name(std::uint16_t address) const { return region_of(address).name; }

// Memory reads alike either way; a register is read (with whatever that sets off) or peeked.
std::uint8_t Bus::region_read(std::uint16_t address, bool side_effects) const {
    const Region& r = region_of(address);
    switch (r.kind) {
    case RegionKind::Ram:
        return r.rw[address - r.start];
    case RegionKind::Rom:
        return r.ro[address - r.start];
    case RegionKind::Io:
        return side_effects ? r.handler->io_read(address) : r.handler->io_peek(address);
    case RegionKind::Unimplemented:
        break;
    }
    return 0;
}

std::uint8_t Bus::slow_read(std::uint16_t address) { return region_read(address, true); }

void Bus::slow_write(std::uint16_t address, std::uint8_t value) {
    const Region& r = region_of(address);
    switch (r.kind) {
    case RegionKind::Ram:
        r.rw[address - r.start] = value;
        return;
    case RegionKind::Rom:
    case RegionKind::Io:
        // A flash region may have no handler; the write is then dropped.
        if (r.handler)
            r.handler->io_write(address, value);
        return;
    case RegionKind::Unimplemented:
        return;
    }
}

std::uint8_t Bus::peek(std::uint16_t address) const { return region_read(address, false); }

// Changes RAM or flash contents directly, past the flash handler. I/O and unimplemented addresses
// are refused with false.
bool Bus::poke(std::uint16_t address, std::uint8_t value) {
    const Region& r = region_of(address);
    if (r.kind != RegionKind::Ram && r.kind != RegionKind::Rom)
        return false;
    r.rw[address - r.start] = value;
    return true;
}

} // namespace varnok::sim::hcs08
