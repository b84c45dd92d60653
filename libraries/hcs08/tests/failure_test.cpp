// How the library fails: a lost link, an exception anywhere inside, arguments it cannot
// carry out. Every call of the C interface is run as a client runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "rig.h"

namespace varnok::tavrin::testing {
namespace {

std::string fixture(const std::string& name) { return std::string(TAVRIN_FIXTURES) + "/" + name; }

// One call of the C interface and whether it answered its failure value.
struct Call {
    // Only used in the assertion messages, to tell which entry of a list failed.
    const char* name;
    // Runs the call and returns true if it gave its failure value. A call without a result has
    // none to judge, so its lambda ends in ", true" and the tests judge it by the traffic, the
    // target's memory and check_cable_error().
    std::function<bool()> failed;
    // The call asks a USB cable for something (the power switches serve the programmer link
    // only; send8 only queues its byte).
    bool asks_usb_cable = true;
};

// Every call that talks to the target or the cable once a port is open (the ones that open
// or re-establish the link aside).
std::vector<Call> target_calls() {
    // The lambdas capture nothing, so one list serves any rig: the C functions act on whichever
    // library the current rig has installed. The tests run the entries in this order and expect
    // each to fail by itself, without relying on the one before.
    return {
        {"read_voltage", [] { return read_voltage() == 0; }},
        {"drive_bgnd_low", [] { return drive_bgnd_low(), true; }},
        {"drive_bgnd_tristate", [] { return drive_bgnd_tristate(), true; }},
        {"set_speed_no_reset", [] { return set_speed_no_reset() == 0; }},
        {"read_bdc_frequency", [] { return read_bdc_frequency() == 0; }},
        {"do_sync_and_set_io_delay_cnt", [] { return do_sync_and_set_io_delay_cnt(10) == 0; }},
        {"go_to_background", [] { return go_to_background() == 0; }},
        {"resume", [] { return resume(), true; }},
        {"single_step", [] { return single_step(), true; }},
        {"test_for_freeze", [] { return test_for_freeze() == 0; }},
        {"read_status", [] { return read_status() == 0; }},
        {"write_control", [] { return write_control(0x80), true; }},
        {"read_data_byte", [] { return read_data_byte(0x0080) == 0; }},
        {"read_data_word", [] { return read_data_word(0x0080) == 0; }},
        {"read_data_long", [] { return read_data_long(0x0080) == 0; }},
        {"write_data_byte", [] { return write_data_byte(0x0080, 1), true; }},
        {"write_data_word", [] { return write_data_word(0x0080, 1), true; }},
        {"write_data_long", [] { return write_data_long(0x0080, 1), true; }},
        {"get_data_byte_block",
         [] {
             // A block read has no result to check, so the buffer is filled with 0xEE first. The
             // call counts as failed only if all 16 bytes are still 0xEE; a partly filled or
             // zeroed buffer counts as an answer.
             std::uint8_t b[16];
             std::memset(b, 0xEE, sizeof b);
             get_data_byte_block(0x0080, sizeof b, b);
             for (std::uint8_t v : b)
                 if (v != 0xEE) return false;
             return true;
         }},
        {"put_data_byte_block",
         [] {
             const std::uint8_t b[16] = {1, 2, 3};
             return put_data_byte_block(0x0080, sizeof b, b), true;
         }},
        {"get_cpu_values",
         [] {
             // The same idea as for the block read: all six registers start as 0xAA patterns, and
             // a failed read must leave every one as it was. Storing zeros on failure would make
             // this entry return false.
             std::uint16_t pc = 0xAAAA, sp = 0xAAAA;
             std::uint8_t h = 0xAA, x = 0xAA, a = 0xAA, ccr = 0xAA;
             get_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
             return pc == 0xAAAA && sp == 0xAAAA && h == 0xAA && x == 0xAA && a == 0xAA && ccr == 0xAA;
         }},
        {"put_cpu_values",
         [] {
             std::uint16_t pc = 0x0200, sp = 0x107F;
             std::uint8_t h = 0, x = 0, a = 0, ccr = 0;
             return put_cpu_values(&pc, &sp, &h, &x, &a, &ccr), true;
         }},
        {"read_breakpoint", [] { return read_breakpoint() == 0; }},
        {"write_breakpoint", [] { return write_breakpoint(0x1234), true; }},
        {"load_srec_file", [] { return load_srec_file(fixture("program.s19").c_str(), 0) == 0; }},
        {"load_bin_file", [] { return load_bin_file(fixture("three.bin").c_str(), 0x0101) == 0; }},
        {"send8", [] { return send8(0xE4), true; }, false},
        {"send_cmd_longtimeout", [] { return send_cmd_longtimeout(0xE4), true; }},
        {"recv16", [] { return recv16() == 0; }},
        {"hs_good", [] { return hs_good() == 0; }},
        {"vortrapromax_turn_power_on", [] { return vortrapromax_turn_power_on(1), true; }, false},
        {"vortrapromax_turn_power_off", [] { return vortrapromax_turn_power_off(), true; }, false},
    };
}

// Breaks a working link once, then runs the whole list while the cable could answer again. The
// failure has to be remembered by the library itself, and only reset_cable() ends it here.
TEST(LinkFailure, EveryTargetCallFailsWithoutTrafficUntilTheCableIsReset) {
    LibraryRig rig;
    ASSERT_TRUE(rig.connect_usb());
    // Compares with the simulated target's own memory, so the link is known to work before it is
    // broken. Without this, the failures below could come from a connection that was never made.
    ASSERT_EQ(read_data_byte(0x0080), rig.target().peek(0x0080));

    rig.faults().dead = true;
    // The first call on the dead cable is the one that discovers the loss and sets the flag; the
    // loop below relies on that state.
    EXPECT_EQ(read_data_word(0x0080), 0);
    EXPECT_EQ(check_cable_error(), 1);
    // Taken after the failing read and before the list runs, so the comparison at the end covers
    // just the write and load calls in the list.
    const auto memory = rig.memory();
    rig.faults().dead = false;  // the cable would answer now: the library must not ask it
    for (const Call& call : target_calls()) {
        // Sampled anew for each call, so a failure names the call that caused it. The count covers
        // USB writes and programmer requests, so a request sent to the cable shows up even if its
        // reply were ignored.
        const auto before = rig.traffic();
        EXPECT_TRUE(call.failed()) << call.name << " answered as if the link were good";
        EXPECT_EQ(rig.traffic(), before) << call.name << " reached the cable";
        // No call in the list may clear the flag, otherwise the calls after it would be let
        // through to the cable.
        EXPECT_EQ(check_cable_error(), 1) << call.name;
    }
    EXPECT_EQ(rig.memory(), memory);

    reset_cable();
    EXPECT_EQ(check_cable_error(), 0);
    // A write followed by a read back shows that traffic really flows again, not merely that the
    // flag was cleared.
    write_data_byte(0x0080, 0x5C);
    EXPECT_EQ(read_data_byte(0x0080), 0x5C);
    EXPECT_EQ(check_cable_error(), 0);
}

TEST(LinkFailure, ForcingBackgroundOrOpeningAgainAlsoRecovers) {
    // Each entry is a complete way back from a lost link. Forcing background is enough alone,
    // while the three ways of opening are followed by reset_cable(), the same order connect_usb()
    // uses.
    const std::vector<std::pair<const char*, std::function<void()>>> recoveries = {
        {"force_background_mode", [] { EXPECT_EQ(force_background_mode(), 1); }},
        {"open_port", [] {
             EXPECT_EQ(open_port(3, 1), 1);
             reset_cable();
         }},
        {"init_port", [] {
             // init_port() returns nothing, so its success shows only in the checks made after
             // recover().
             init_port(21);
             reset_cable();
         }},
        {"init_port_usb", [] {
             EXPECT_EQ(init_port_usb(1), 1);
             reset_cable();
         }},
    };
    for (const auto& [name, recover] : recoveries) {
        // A new rig for each recovery, so none profits from the link an earlier one repaired.
        LibraryRig rig;
        ASSERT_TRUE(rig.connect_usb());
        // Set only after connecting, so that the fault hits read_status() and not the connection
        // itself.
        rig.faults().drop_replies = 1;
        EXPECT_EQ(read_status(), 0) << name;
        EXPECT_EQ(check_cable_error(), 1) << name;
        recover();
        EXPECT_EQ(check_cable_error(), 0) << name;
        // Also run after the entry that is itself force_background_mode, so there a second call in
        // a row must succeed too. The write and read back then prove the target can be reached.
        EXPECT_EQ(force_background_mode(), 1) << name;
        write_data_byte(0x0081, 0x77);
        EXPECT_EQ(read_data_byte(0x0081), 0x77) << name;
    }
}

// Covers the two states without an open port: a library just loaded, and one whose port was
// closed. In both, the flag already reads 1 before any target call is made.
TEST(LinkFailure, AtLoadAndAfterCloseNothingReachesACable) {
    LibraryRig rig;
    EXPECT_EQ(check_cable_error(), 1);
    for (const Call& call : target_calls()) EXPECT_TRUE(call.failed()) << call.name;
    EXPECT_EQ(rig.traffic(), 0u);
    ASSERT_TRUE(rig.connect_usb());
    close_port();
    EXPECT_EQ(check_cable_error(), 1);
    // Taken after close_port(), so whatever connecting and closing sent is not counted against the
    // calls. The first half can compare with 0 because nothing had been opened yet.
    const auto before = rig.traffic();
    for (const Call& call : target_calls()) EXPECT_TRUE(call.failed()) << call.name;
    EXPECT_EQ(rig.traffic(), before);
}

// A USB link that throws from every call.
class ThrowingLink final : public UsbCableLink {
public:
    explicit ThrowingLink(std::function<void()> raise) : raise_(std::move(raise)) {}
    // raise_() throws, so the value after the comma is never returned; it only gives the
    // expression the type the function needs. The other overrides with a result use the same form.
    bool write(std::span<const std::uint8_t>, std::chrono::milliseconds) override { return raise_(), false; }
    std::size_t rx_count() override { return raise_(), 0; }
    std::size_t read(std::span<std::uint8_t>) override { return raise_(), 0; }
    void purge() override { raise_(); }
    std::uint32_t error_status() const override { return raise_(), 1; }
    // The three queries about the cable's identity answer with fixed values; the exceptions come
    // from the transfer, purge and status calls.
    bool high_speed() const override { return false; }
    bool mini() const override { return false; }
    std::string device_name() const override { return "THROWS"; }

private:
    std::function<void()> raise_;
};

// One entry per kind of exception the library has to stop. The int matters most: it is not derived
// from std::exception, so only a catch-all handler holds it. The list is a function-local static,
// so the returned reference stays valid for the loops that use it.
const std::vector<std::pair<const char*, std::function<void()>>>& raisers() {
    static const std::vector<std::pair<const char*, std::function<void()>>> r = {
        {"runtime_error", [] { throw std::runtime_error("inside"); }},
        {"bad_alloc", [] { throw std::bad_alloc(); }},
        {"CommandException", [] { throw CommandException("inside"); }},
        {"int", [] { throw 42; }},
    };
    return r;
}

TEST(Exceptions, NoneLeavesTheLibraryFromATargetCall) {
    std::vector<Call> calls = target_calls();
    // These two are missing from target_calls() because they re-establish a link, but they must
    // hold exceptions back as well. reset_cable() returns nothing, so its failure is read from the
    // flag.
    calls.push_back({"reset_cable", [] { return reset_cable(), check_cable_error() == 1; }});
    calls.push_back({"force_background_mode", [] { return force_background_mode() == 0; }});
    for (const auto& [what, raise] : raisers()) {
        LibraryRig rig;
        ASSERT_TRUE(rig.connect_usb());
        ThrowingLink link(raise);
        CableLink usb;
        usb.transport = TransportKind::usb_cable;
        usb.usb = &link;
        for (const Call& call : calls) {
            // Both steps are repeated before every call. The call before has normally left the
            // link marked as failed, and a failed link is refused without traffic, so the throwing
            // link would never be reached and the test would pass without testing anything.
            rig.bdm().set_link(usb);
            rig.parts().codec().mark_link_good();
            // Starts as false, so if an exception does escape, the assignment never happens and
            // the next check fails as well.
            bool failed = false;
            EXPECT_NO_THROW(failed = call.failed()) << call.name << " let " << what << " out";
            EXPECT_TRUE(failed) << call.name << " with " << what;
            // Calls that need not ask the USB cable for anything may return without meeting the
            // exception, so for them the flag is not checked.
            if (call.asks_usb_cable) { EXPECT_EQ(check_cable_error(), 1) << call.name << " with " << what; }
        }
    }
}

// The FTDI-style device list throws, so scanning the ports throws.
class ThrowingFtdi final : public FtdiProvider {
public:
    explicit ThrowingFtdi(std::function<void()> raise) : raise_(std::move(raise)) {}
    std::vector<FtdiDeviceInfo> list_devices() override { return raise_(), std::vector<FtdiDeviceInfo>{}; }
    OpenResult<FtdiDevice> open_by_serial(const std::string&) override { return raise_(), OpenResult<FtdiDevice>{}; }
    OpenResult<FtdiDevice> open_by_index(int) override { return raise_(), OpenResult<FtdiDevice>{}; }

private:
    std::function<void()> raise_;
};

TEST(Exceptions, NoneLeavesTheLibraryFromEnumeratingOrOpening) {
    for (const auto& [what, raise] : raisers()) {
        // Declared before the rig, so they are destroyed after it: the library holds a pointer to
        // this provider until the rig takes it down. The rig swaps in only this provider and keeps
        // the simulator's other devices.
        ThrowingFtdi ftdi(raise);
        DeviceProviders devices;
        devices.ftdi = &ftdi;
        LibraryRig rig(board(), devices);
        // What counts as failure differs by call. The descriptor calls need only return text
        // without the cable's name, so they may still give some other string. The two query calls
        // must also set the flag, since a count of 0 alone could mean that no device was found.
        const std::vector<Call> calls = {
            {"get_enumerated_number_of_ports", [] { return get_enumerated_number_of_ports(3) == 0; }},
            {"get_port_descriptor", [] { return std::string(get_port_descriptor(3, 1)).find("USB1 : VNK") == std::string::npos; }},
            {"get_port_descriptor_short", [] { return std::string(get_port_descriptor_short(3, 1)).find("VNK") == std::string::npos; }},
            {"reenumerate_all_port_types", [] { return reenumerate_all_port_types() == 0; }},
            {"query_number_of_usb_devices", [] { return query_number_of_usb_devices() == 0 && check_cable_error() == 1; }},
            {"query_number_of_parallel_ports", [] { return query_number_of_parallel_ports() == 0 && check_cable_error() == 1; }},
            {"open_port", [] { return open_port(3, 1) == 0; }},
            {"init_port", [] { return init_port(21), check_cable_error() == 1; }},
            {"init_port_usb", [] { return init_port_usb(1) == 0; }},
            {"get_usb_port_device_serial_number", [] { return get_usb_port_device_serial_number(1)[0] == '\0'; }},
        };
        for (const Call& call : calls) {
            bool failed = false;
            EXPECT_NO_THROW(failed = call.failed()) << call.name << " let " << what << " out";
            EXPECT_TRUE(failed) << call.name << " with " << what;
        }
    }
}

// ---------------------------------------------------------------- refused arguments

std::filesystem::path temp_file(const std::string& name, const std::string& bytes) {
    // The process id keeps test runs going on at the same time from overwriting each other's
    // files. The stream below is a temporary, closed at the end of its statement, so the file is
    // complete before its path is returned.
    const auto path = std::filesystem::temp_directory_path() / ("tavrin_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Arguments that can be rejected without asking the target. Unlike a lost link, a refusal sets the
// flag for that call only, and the next good call clears it.
TEST(BadInput, RefusedWithoutTrafficAndTheLinkStaysGood) {
    LibraryRig rig;
    ASSERT_TRUE(rig.connect_usb());
    // Target of the block reads and source of the block writes. It stays all zero if no refused
    // read stores into it, which is checked at the end.
    std::uint8_t buffer[32] = {};
    std::uint16_t pc = 0, sp = 0;
    std::uint8_t h = 0, x = 0, a = 0, ccr = 0;
    // Values sit just past the limits: a word at 0xFFFF would need 0x10000, and a long at 0xFFFD
    // would end there too. The huge ones catch wrap-around: in 32 bits 0x0080 + 0xFFFFFFFF gives
    // 0x7F, so a check of the end address alone would accept it. The block of 0x10000 bytes from 0
    // would end exactly at 0xFFFF and is still refused, for its length.
    const std::vector<Call> calls = {
        {"byte above 16 bits", [] { return read_data_byte(0x10000) == 0; }},
        {"word across 0xFFFF", [] { return read_data_word(0xFFFF) == 0; }},
        {"long across 0xFFFF", [] { return read_data_long(0xFFFD) == 0; }},
        {"long far above", [] { return read_data_long(0xFFFFFFFF) == 0; }},
        {"write byte above", [] { return write_data_byte(0x12345, 1), true; }},
        {"write word across", [] { return write_data_word(0xFFFF, 1), true; }},
        {"write long across", [] { return write_data_long(0xFFFE, 1), true; }},
        {"read block of 0", [&] { return get_data_byte_block(0x0080, 0, buffer), true; }},
        {"read block of 65536", [&] { return get_data_byte_block(0x0000, 0x10000, buffer), true; }},
        {"read block of 4 G", [&] { return get_data_byte_block(0x0080, 0xFFFFFFFF, buffer), true; }},
        {"read block past 0xFFFF", [&] { return get_data_byte_block(0xFFF0, 0x20, buffer), true; }},
        {"read block above 16 bits", [&] { return get_data_byte_block(0x10080, 4, buffer), true; }},
        {"read block to null", [] { return get_data_byte_block(0x0080, 4, nullptr), true; }},
        {"write block of 0", [&] { return put_data_byte_block(0x0080, 0, buffer), true; }},
        {"write block past 0xFFFF", [&] { return put_data_byte_block(0xFFFF, 2, buffer), true; }},
        {"write block from null", [] { return put_data_byte_block(0x0080, 4, nullptr), true; }},
        {"registers to a null", [&] { return get_cpu_values(&pc, &sp, &h, nullptr, &a, &ccr), true; }},
        {"registers from a null", [&] { return put_cpu_values(&pc, nullptr, &h, &x, &a, &ccr), true; }},
        {"port 0", [] { return init_port(0), true; }},
        {"port 120", [] { return init_port(120), true; }},
        {"USB cable 0", [] { return init_port_usb(0) == 0; }},
        {"USB cable 20", [] { return init_port_usb(20) == 0; }},
        {"load from a null path", [] { return load_srec_file(nullptr, 0) == 0; }},
        {"binary load from a null path", [] { return load_bin_file(nullptr, 0x0080) == 0; }},
    };
    const auto memory = rig.memory();
    for (const Call& call : calls) {
        const auto before = rig.traffic();
        EXPECT_TRUE(call.failed()) << call.name;
        EXPECT_EQ(rig.traffic(), before) << call.name << " reached the cable";
        // Most of these calls return nothing, so the flag is the client's only sign that the
        // request was not carried out.
        EXPECT_EQ(check_cable_error(), 1) << call.name << " was not reported";
        // The link is as good as before: the next call works and clears the report.
        EXPECT_EQ(test_for_freeze(), 1) << call.name;
        EXPECT_EQ(check_cable_error(), 0) << call.name;
    }
    EXPECT_EQ(rig.memory(), memory);
    EXPECT_EQ(std::memcmp(buffer, std::array<std::uint8_t, 32>{}.data(), sizeof buffer), 0);
}

// A file is checked completely before the first byte is sent, so a bad one leaves no half-loaded
// program. The signs are a result of 0, no traffic and unchanged memory.
TEST(BadInput, FilesThatCannotLoadChangeNothing) {
    LibraryRig rig;
    ASSERT_TRUE(rig.connect_usb());
    const auto folder = std::filesystem::temp_directory_path();
    const auto empty = temp_file("empty.bin", "");
    // Both records are well formed, with correct checksums, so the load can fail only for want of
    // data.
    const auto header_only = temp_file("header.s19", "S00600004844521B\nS9030000FC\n");
    // The count 05 covers two address bytes, two data bytes and the checksum, and 94 would be the
    // right checksum for AA BB. The X is therefore the only thing wrong.
    const auto not_hex = temp_file("nothex.s19", "S1050100AXBB94\n");
    // The count promises seven bytes but only four follow: 01 00 AA BB.
    const auto short_line = temp_file("short.s19", "S1070100AABB\n");
    // 0x10001 bytes is one more than the 64 KB address space, so it cannot fit even from address
    // 0.
    const auto big = temp_file("big.bin", std::string(0x10001, '\x5A'));
    const struct {
        const char* name;
        std::function<std::uint8_t()> load;
    } cases[] = {
        {"no such file", [] { return load_srec_file("/nonexistent/none.s19", 0); }},
        {"a folder", [&] { return load_srec_file(folder.c_str(), 0); }},
        {"damaged checksum", [] { return load_srec_file(fixture("damaged.s19").c_str(), 0); }},
        {"S2 above 0xFFFF", [] { return load_srec_file(fixture("paged.s19").c_str(), 0); }},
        {"offset past 0xFFFF", [] { return load_srec_file(fixture("program.s19").c_str(), 0xFE00); }},
        {"offset below 0", [] { return load_srec_file(fixture("program.s19").c_str(), -0x0201); }},
        {"hex digit", [&] { return load_srec_file(not_hex.c_str(), 0); }},
        {"line shorter than its count", [&] { return load_srec_file(short_line.c_str(), 0); }},
        {"no data record", [&] { return load_srec_file(header_only.c_str(), 0); }},
        {"binary no such file", [] { return load_bin_file("/nonexistent/none.bin", 0x0080); }},
        {"empty binary", [&] { return load_bin_file(empty.c_str(), 0x0080); }},
        {"binary past 0xFFFF", [] { return load_bin_file(fixture("three.bin").c_str(), 0xFFFE); }},
        {"binary below 0", [] { return load_bin_file(fixture("three.bin").c_str(), -1); }},
        {"binary above 64 KB", [&] { return load_bin_file(big.c_str(), 0); }},
    };
    const auto memory = rig.memory();
    for (const auto& c : cases) {
        const auto before = rig.traffic();
        EXPECT_EQ(c.load(), 0) << c.name;
        EXPECT_EQ(rig.traffic(), before) << c.name << " reached the cable";
        // An unusable file is reported by the result alone and leaves the flag at 0, whereas a
        // null path, among the refused arguments above, sets it.
        EXPECT_EQ(check_cable_error(), 0) << c.name << " failed the link";
    }
    EXPECT_EQ(rig.memory(), memory);
    // Reached even when checks above have failed, since EXPECT does not leave the test and the one
    // ASSERT comes before the files are made.
    for (const auto& f : {empty, header_only, not_hex, short_line, big}) std::filesystem::remove(f);
}

}  // namespace
}  // namespace varnok::tavrin::testing
