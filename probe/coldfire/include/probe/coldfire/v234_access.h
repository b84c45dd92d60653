#pragma once
// The ColdFire V2/V3/V4 accesses as checked packets on the parallel cable and the PCI card,
// or as one escape of the USB cable and the programmers: memory by byte, word and long (with
// the DUMP and FILL forms and their fallback), the data and address registers, control and
// debug-module registers, and the block transfers. Each access says whether it failed.
#include <cstdint>
#include <span>

#include "probe/coldfire/register_display.h"
#include "probe/coldfire/v234_packets.h"

namespace varnok::coldfire {

class Cfv234Access {
public:
    explicit Cfv234Access(Cfv234Packets& packets) : p_(packets) {}
    Cfv234Access(const Cfv234Access&) = delete;
    Cfv234Access& operator=(const Cfv234Access&) = delete;

    // The CPU window that register reads keep up to date (may be null).
    void set_display(CfRegisterDisplay* display) { display_ = display; }
    CfRegisterDisplay* display() const { return display_; }

    // ---- memory ----
    std::uint32_t cfz_read_data_long(std::uint32_t address) { return read("read_data_long", address, 4); }
    std::uint16_t cfz_read_data_word(std::uint32_t address) { return static_cast<std::uint16_t>(read("read_data_word", address, 2)); }
    std::uint8_t cfz_read_data_byte(std::uint32_t address) { return static_cast<std::uint8_t>(read("read_data_byte", address, 1)); }
    void cfz_write_data_long(std::uint32_t a, std::uint32_t v) { write("write_data_long", a, 4, v); }
    void cfz_write_data_word(std::uint32_t a, std::uint16_t v) { write("write_data_word", a, 2, v); }
    void cfz_write_data_byte(std::uint32_t a, std::uint8_t v) { write("write_data_byte", a, 1, v); }
    std::uint16_t cfz_read_prog_word(std::uint32_t a) { return static_cast<std::uint16_t>(read("read_prog_word", a, 2)); }
    void cfz_write_prog_word(std::uint32_t a, std::uint16_t v) { write("write_prog_word", a, 2, v); }
    // The element after the previous access (DUMP); the address serves the fallback and the
    // escape path.
    std::uint32_t cfz_read_next_long(std::uint32_t a) { return read_next("read_next_long", a, 4); }
    std::uint16_t cfz_read_next_word(std::uint32_t a) { return static_cast<std::uint16_t>(read_next("read_next_word", a, 2)); }
    std::uint8_t cfz_read_next_byte(std::uint32_t a) { return static_cast<std::uint8_t>(read_next("read_next_byte", a, 1)); }
    std::uint16_t cfz_read_next_prog_word(std::uint32_t a) {
        return static_cast<std::uint16_t>(read_next("read_next_prog_word", a, 2));
    }
    // The element after the previous access (FILL).
    void cfz_write_next_word(std::uint32_t a, std::uint16_t v) { write_next("write_next_word", a, 2, v); }
    void cfz_write_next_long(std::uint32_t a, std::uint32_t v) { write_next("write_next_long", a, 4, v); }

    // ---- registers ----
    std::uint32_t cfz_get_data_reg(unsigned n) { return get_register(false, n); }
    std::uint32_t cfz_get_add_reg(unsigned n) { return get_register(true, n); }
    void cfz_put_data_reg(unsigned n, std::uint32_t value) { put_register(false, n, value); }
    void cfz_put_add_reg(unsigned n, std::uint32_t value) { put_register(true, n, value); }
    std::uint32_t cfz_get_control(std::uint32_t number);
    void cfz_put_control(std::uint32_t number, std::uint32_t value);
    std::uint32_t cfz_read_debug_module(unsigned number);
    void cfz_write_debug_module(unsigned number, std::uint32_t value);

    // ---- blocks ----
    // One block of elements of one size: address and count multiples of it, count above 0
    // (otherwise nothing is read). The error bytes, when given, say which bytes failed.
    void cfz_read_long_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                             std::span<std::uint8_t> errors = {});
    void cfz_read_word_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                             std::span<std::uint8_t> errors = {});
    void cfz_read_byte_block(std::uint32_t address, std::uint32_t count, std::span<std::uint8_t> data,
                             std::span<std::uint8_t> errors = {});
    // count bytes from address, read by elements of `size`; false for a bad size or no buffer.
    bool cfz_get_data_block(std::uint32_t address, std::uint32_t count, unsigned size, std::uint8_t* data,
                            std::uint8_t* errors = nullptr);
    void cfz_put_data_byte_block(std::uint32_t address, std::span<const std::uint8_t> data);

private:
    // A checked transfer inside an access: an error marks the whole access failed, since the
    // packets after it no longer carry what the access meant.
    bool send(std::uint16_t word, bool wait_for_ready, bool& bad);
    std::uint32_t read(const char* name, std::uint32_t address, unsigned size);
    void write(const char* name, std::uint32_t address, unsigned size, std::uint32_t value);
    std::uint32_t read_next(const char* name, std::uint32_t address, unsigned size);
    void write_next(const char* name, std::uint32_t address, unsigned size, std::uint32_t value);
    std::uint32_t full_read(std::uint32_t address, unsigned size);
    void full_write(std::uint32_t address, unsigned size, std::uint32_t value);
    std::uint32_t get_register(bool address_register, unsigned n);
    void put_register(bool address_register, unsigned n, std::uint32_t value);
    void read_block(std::uint32_t address, std::uint32_t count, unsigned size, std::span<std::uint8_t> data,
                    std::span<std::uint8_t> errors);

    Cfv234Packets& p_;
    CfRegisterDisplay* display_ = nullptr;
};

} // namespace varnok::coldfire
