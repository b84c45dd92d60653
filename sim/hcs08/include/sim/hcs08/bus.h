#pragma once
// The 64 KiB address space of the simulated HCS08 as the CPU and the BDC see it.
//
// Reads and writes go through a table of 32-byte pages. A page that lies wholly inside one
// plain memory region carries a direct pointer, so RAM and flash reads cost one table load;
// everything else (registers, flash writes, pages shared by two regions, holes) takes the slow
// path, which looks the address up byte by byte and calls the region's handler.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace varnok::sim::hcs08 {

// A device behind a range of addresses (peripheral registers, the flash array's write side).
class IoHandler {
public:
    virtual ~IoHandler() = default;
    virtual std::uint8_t io_read(std::uint16_t address) = 0;
    virtual void io_write(std::uint16_t address, std::uint8_t value) = 0;
    // A read without side effects, for dumps and tests; defaults to the normal read.
    virtual std::uint8_t io_peek(std::uint16_t address) { return io_read(address); }
};

enum class RegionKind : std::uint8_t {
    Unimplemented, // reads give 0, writes are dropped, an opcode fetch is an illegal address
    Ram,           // plain read/write memory
    Rom,           // direct reads, writes go to the handler (flash arrays)
    Io,            // every access goes to the handler
};

class Bus {
public:
    static constexpr unsigned kPageShift = 5;
    static constexpr unsigned kPageSize = 1u << kPageShift;
    static constexpr unsigned kPages = 0x10000u >> kPageShift;

    Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Map [start, start + size) onto a region. `data` points at the byte that appears at
    // `start` and must outlive the bus. Later maps replace earlier ones where they overlap.
    void map_ram(std::uint16_t start, std::uint32_t size, std::uint8_t* data, std::string name = "RAM");
    void map_rom(std::uint16_t start, std::uint32_t size, std::uint8_t* data, IoHandler* writer,
                 std::string name = "flash");
    void map_io(std::uint16_t start, std::uint32_t size, IoHandler* handler, std::string name = "registers");
    void unmap(std::uint16_t start, std::uint32_t size);

    std::uint8_t read(std::uint16_t address) {
        const std::uint8_t* page = read_pages_[address >> kPageShift];
        if (page) [[likely]]
            return page[address & (kPageSize - 1)];
        return slow_read(address);
    }
    void write(std::uint16_t address, std::uint8_t value) {
        std::uint8_t* page = write_pages_[address >> kPageShift];
        if (page) [[likely]] {
            page[address & (kPageSize - 1)] = value;
            return;
        }
        slow_write(address, value);
    }
    // Read without side effects on registers.
    std::uint8_t peek(std::uint16_t address) const;
    // Store straight into RAM or flash storage, bypassing write handlers (loading images in tests).
    // Returns false for register and unimplemented addresses.
    bool poke(std::uint16_t address, std::uint8_t value);

    bool fast_fetch(std::uint16_t address) const { return read_pages_[address >> kPageShift] != nullptr; }
    RegionKind kind_at(std::uint16_t address) const;
    bool implemented(std::uint16_t address) const { return kind_at(address) != RegionKind::Unimplemented; }
    const std::string& region_name(std::uint16_t address) const;

    // Re-derive the fast page pointers after a region's backing storage moved (flash paging).
    void remap_rom(std::uint16_t start, std::uint32_t size, std::uint8_t* data);

private:
    struct Region {
        RegionKind kind = RegionKind::Unimplemented;
        std::uint16_t start = 0;
        std::uint32_t size = 0x10000;
        std::uint8_t* rw = nullptr;
        const std::uint8_t* ro = nullptr;
        IoHandler* handler = nullptr;
        std::string name = "unimplemented";
    };

    void assign(std::uint16_t start, std::uint32_t size, Region region);
    void rebuild_pages(unsigned first_page, unsigned last_page);
    const Region& region_of(std::uint16_t address) const { return regions_[region_index_[address]]; }
    std::uint8_t region_read(std::uint16_t address, bool side_effects) const;
    std::uint8_t slow_read(std::uint16_t address);
    void slow_write(std::uint16_t address, std::uint8_t value);

    std::array<const std::uint8_t*, kPages> read_pages_{};
    std::array<std::uint8_t*, kPages> write_pages_{};
    std::vector<Region> regions_;
    std::vector<std::uint16_t> region_index_; // one entry per address
};

} // namespace varnok::sim::hcs08
