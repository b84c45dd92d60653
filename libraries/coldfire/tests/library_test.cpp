// The library driven from inside, through its C functions, over simulated parts of the
// tests' own: the settings routing between host and file, the host routines' texts, the
// frames (failure values, warning lines, the lock and its re-entry, two threads), register
// codes, the target state, the clock trim and the trace file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "library.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "register_codes.h"
#include "sim/coldfire/simulator.h"
#include "tavrin_cfz.h"
#include "testing/temp_dir.h"

namespace varnok::tavrin_cfz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace simcf = sim::coldfire;

// ---------------------------------------------------------------- host routines that record

struct Recorder {
    // Held by the record functions, clear and heard while they touch the members. Tests that
    // compare the lists directly do so without it, after the library call that filled them has
    // returned.
    std::mutex mutex;
    std::vector<std::string> messages;
    std::vector<std::string> reads;   // "SECTION/key"
    std::vector<std::string> writes;  // "SECTION/key=value"
    // The text that stood in the buffer when the read routine was entered, at the same index as
    // the key's entry in reads.
    std::vector<std::string> defaults;
    std::vector<std::pair<std::string, std::string>> answers;  // "SECTION/key" -> text
    std::function<void()> during_read;                         // runs inside the read routine
    bool unterminated = false;                                 // fill the whole buffer, no NUL

    // Drops the scripted answers and the hook as well as the records. The constructor of Rig calls
    // this, so a test has to set answers, during_read or unterminated after it has built its Rig.
    void clear() {
        const std::lock_guard<std::mutex> held(mutex);
        messages.clear();
        reads.clear();
        writes.clear();
        defaults.clear();
        answers.clear();
        during_read = nullptr;
        unterminated = false;
    }
    bool heard(std::string_view text) {
        const std::lock_guard<std::mutex> held(mutex);
        // Searches for a part of a message, so a caller may leave out the leading U and the line
        // feed that the library adds.
        for (const auto& m : messages)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }
};
// One object for the whole program, because the C routines receive no context pointer through
// which a test could hand in its own recorder.
Recorder g_host;

std::uint8_t record_status(const char* text) {
    const std::lock_guard<std::mutex> held(g_host.mutex);
    g_host.messages.emplace_back(text);
    return 0;
}

void record_write(const char* section, const char* key, const char* value) {
    const std::lock_guard<std::mutex> held(g_host.mutex);
    g_host.writes.push_back(std::string(section) + "/" + key + "=" + value);
}

void record_read(const char* section, const char* key, std::int32_t size, char* buffer) {
    // A copy of the hook is run, and only after the mutex is released. A hook that calls the
    // library may bring a message back to record_status, which would block on this non-recursive
    // mutex. The copy also lets a hook set g_host.during_read to nullptr without destroying the
    // function that is being executed.
    std::function<void()> during;
    {
        const std::lock_guard<std::mutex> held(g_host.mutex);
        const std::string name = std::string(section) + "/" + key;
        g_host.reads.push_back(name);
        g_host.defaults.emplace_back(buffer);
        EXPECT_EQ(size, 249);
        // Overwrites the default and leaves no NUL anywhere in the buffer, so finding the end of
        // the text is left to the library.
        if (g_host.unterminated)
            std::fill(buffer, buffer + size, 'A');
        // A key without an answer leaves the buffer as it came, which the library takes as its
        // default. The loop does not stop at a match, so of two answers for one key the later one
        // stands.
        for (const auto& [k, v] : g_host.answers)
            if (k == name)
                std::snprintf(buffer, static_cast<std::size_t>(size), "%s", v.c_str());
        during = g_host.during_read;
    }
    if (during)
        during();
}

constexpr tavrin_cfz_host_routines kAll{record_status, record_write, record_read};
// Without a write routine the host still counts as the keeper of the settings, since
// RoutedSettings looks only at whether there is a read routine.
constexpr tavrin_cfz_host_routines kReadOnly{record_status, nullptr, record_read};

// ---------------------------------------------------------------- a library of the test's own

using test::TempDir;

struct RigSetup {
    bool powered = true;
    // Minor version of the simulated cable's firmware. The clock trim works with 8 and is refused
    // with 7.
    unsigned minor = 8;
    bool system_clock = false;  // threads: the steady clock
    bool cable_dead = false;    // the cable answers nothing
};

// Puts a library over a simulated part in the place of the process-wide one for the length of a
// test. Since the C functions act on that one library, two Rigs must not overlap: the destructor
// of the first would remove the library of the second.
struct Rig {
    explicit Rig(RigSetup s = {}) {
        g_host.clear();
        auto config = simcf::coldfire_defaults(sim::cable::SimulatorFamily::cfv1);
        config.powered = s.powered;
        config.usb_cable.minor = s.minor;
        if (s.cable_dead)
            config.fault = sim::cable::SimFault::cable_dead;
        // The simulator and the library options get the same clock, so that both sides of a
        // timeout or a measurement go by the same time.
        Clock& c = s.system_clock ? varnok::system_clock() : static_cast<Clock&>(clock);
        auto simulator = std::make_unique<simcf::ColdFireSimulator>(config, c);
        // part and sim are borrowed pointers. They have to be taken here, because the std::move
        // below leaves the local unique_ptr null and gives the simulator to the library.
        part = simulator->v1();
        sim = simulator.get();
        LibraryOptions options;
        options.clock = &c;
        // The settings file is looked for in the temporary folder, so each Rig starts without a
        // unitlib.ini unless the test writes one.
        options.settings_folder = dir.path();
        options.config_dir = dir.path();
        replace_library(std::make_unique<CfzLibrary>(options, std::move(simulator)));
    }
    // Runs before the members are destroyed, so the library is replaced while the clock and the
    // folder named in its options still exist.
    ~Rig() { replace_library(nullptr); }

    bool connect() {
        // The calls must come in this order: open the port, detect the cable, halt the part. The
        // && stops after a port that does not open, and the comma runs reset_hardware_interface
        // between the two tests without using a result of it.
        return open_port(TAVRIN_CFZ_USB_CABLE, 1) == 1 && (reset_hardware_interface(), force_background_mode() == 1);
    }

    VirtualClock clock;
    TempDir dir;
    simcf::ColdFireSimulator* sim = nullptr;
    simcf::Cfv1Target* part = nullptr;
};

// ---------------------------------------------------------------- settings routing

const std::vector<std::string> kLoadOrder = {
    "STARTUP/IO_DELAY_CNT",
    "STARTUP/PCI_DELAY",
    "STARTUP/RESET_DELAY",
    "STARTUP/PORT",
    "STARTUP/interface_selection",
    "PORT/IP",
    "STARTUP/SHOWDIALOG",
    "VNKDEBUG/NOCONNECTIONGDLG",
    "STARTUP/check_and_fix_if_secure_enable_flag",
    "STARTUP/trim_reference_target_newvalue",
    "STARTUP/trim_reference_target_override",
    "STARTUP/IO_DELAY_SET",
    "STARTUP/USE_VORTRAPRO_RELAYS",
    "STARTUP/VortraPro_poweroffonexit",
    "STARTUP/VortraPro_currentvoltage",
    "STARTUP/VortraPro_PowerDownDelay",
    "STARTUP/VortraPro_PowerUpDelay",
    "STARTUP/CPUTARGETTYPE",
};

// What a save writes when nothing but defaults was loaded. It has 17 entries against the 18 keys
// of kLoadOrder: VNKDEBUG/NOCONNECTIONGDLG is read but not written back. CPUTARGETTYPE is read
// last but written first, so neither list can be derived from the other.
const std::vector<std::string> kSaveOrder = {
    "STARTUP/CPUTARGETTYPE=0",
    "STARTUP/check_and_fix_if_secure_enable_flag=1",
    "STARTUP/trim_reference_target_newvalue=3125000",
    "STARTUP/trim_reference_target_override=0",
    "STARTUP/IO_DELAY_SET=0",
    "STARTUP/USE_VORTRAPRO_RELAYS=1",
    "STARTUP/VortraPro_poweroffonexit=0",
    "STARTUP/VortraPro_currentvoltage=255",
    "STARTUP/VortraPro_PowerDownDelay=250",
    "STARTUP/VortraPro_PowerUpDelay=250",
    "STARTUP/IO_DELAY_CNT=0",
    "STARTUP/PCI_DELAY=2",
    "STARTUP/RESET_DELAY=0",
    "STARTUP/PORT=1",
    "STARTUP/interface_selection=0",
    "PORT/IP=",
    "STARTUP/SHOWDIALOG=1",
};

// The recorded lists are compared whole, so a key that is added, dropped, moved or spelled in
// another letter case fails the test.
TEST(TavrinCfzSettings, HostRoutinesGetEveryKeyInTheTablesOrderAndLetterCase) {
    Rig rig;
    ASSERT_EQ(init_interface(&kAll), 1);
    EXPECT_EQ(g_host.reads, kLoadOrder);
    // Each read routine got its default in the buffer.
    EXPECT_EQ(g_host.defaults[0], "0");
    EXPECT_EQ(g_host.defaults[1], "2");
    // Index 9 of kLoadOrder is STARTUP/trim_reference_target_newvalue. A change to that list has
    // to be followed in these index checks.
    EXPECT_EQ(g_host.defaults[9], "3125000");
    save_connection_information_to_ini();
    EXPECT_EQ(g_host.writes, kSaveOrder);
    // The host keeps the settings: nothing goes to the file.
    EXPECT_FALSE(fs::exists(rig.dir.path() / "unitlib.ini"));
}

// Each case scripts one answer, loads, saves and looks for the line written back, so parsing and
// formatting are checked together. For example $1F is read as hexadecimal and saved as 31, and a 1
// for NOCONNECTIONGDLG shows up as SHOWDIALOG=0.
TEST(TavrinCfzSettings, HostAnswersAreReadAsTheTableSays) {
    struct Case {
        const char* key;
        const char* answer;
        const char* saved;  // what the save writes back
    };
    const Case cases[] = {
        {"STARTUP/IO_DELAY_CNT", "$1F", "STARTUP/IO_DELAY_CNT=31"},
        {"STARTUP/IO_DELAY_CNT", "5000", "STARTUP/IO_DELAY_CNT=4096"},  // cut to 4096
        {"STARTUP/IO_DELAY_CNT", "", "STARTUP/IO_DELAY_CNT=0"},         // empty: the default
        {"STARTUP/IO_DELAY_CNT", "lots", "STARTUP/IO_DELAY_CNT=0"},     // not a number: the default
        {"STARTUP/PCI_DELAY", "  7 ", "STARTUP/PCI_DELAY=7"},
        {"STARTUP/trim_reference_target_newvalue", "3200000", "STARTUP/trim_reference_target_newvalue=3200000"},
        {"STARTUP/SHOWDIALOG", "0", "STARTUP/SHOWDIALOG=0"},
        {"VNKDEBUG/NOCONNECTIONGDLG", "1", "STARTUP/SHOWDIALOG=0"},
        {"PORT/IP", "10.1.2.3", "PORT/IP=10.1.2.3"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that no setting of the case before can supply the expected
        // line.
        Rig rig;
        g_host.answers = {{c.key, c.answer}};
        ASSERT_EQ(init_interface(&kAll), 1);
        save_connection_information_to_ini();
        EXPECT_NE(std::find(g_host.writes.begin(), g_host.writes.end(), c.saved), g_host.writes.end())
            << c.key << "=" << c.answer;
    }
}

TEST(TavrinCfzSettings, AnEthernetPortEntersItsAddressInThePortList) {
    Rig rig;
    g_host.answers = {{"STARTUP/PORT", "65"}, {"PORT/IP", "10.9.8.7"}};
    ASSERT_EQ(init_interface(&kAll), 1);
    // After the programmers the network answered with: the address, and PORT is its number.
    const std::int32_t n = get_enumerated_number_of_ports(TAVRIN_CFZ_ETHERNET_PROGRAMMER);
    // Stops the test on an empty list, where n would be no valid index for the descriptor call
    // below.
    ASSERT_GE(n, 1);
    EXPECT_NE(std::string(get_port_descriptor(TAVRIN_CFZ_ETHERNET_PROGRAMMER, static_cast<std::uint8_t>(n)))
                  .find("10.9.8.7"),
              std::string::npos);
    save_connection_information_to_ini();
    // Ethernet ports count from 60. If the address is the only entry, n is 1 and PORT is saved as
    // 61, although 65 was read: the number follows the place in the list.
    const std::string port = "STARTUP/PORT=" + std::to_string(60 + n);
    EXPECT_NE(std::find(g_host.writes.begin(), g_host.writes.end(), port), g_host.writes.end()) << port;
}

// The header's interface types are the numbers the table of cable kinds gives its classes.
TEST(TavrinCfzPorts, TheHeadersTypesNameTheTablesClasses) {
    // Ties the public numbers to the internal transports, so that renumbering one side alone fails
    // here and does not open another class of cable for a host.
    const struct {
        std::int32_t type;
        TransportKind transport;
    } types[] = {{TAVRIN_CFZ_PARALLEL_PORT, TransportKind::parallel},
                 {TAVRIN_CFZ_PCI_CARD, TransportKind::pci_card},
                 {TAVRIN_CFZ_USB_CABLE, TransportKind::usb_cable},
                 {TAVRIN_CFZ_SERIAL_PROGRAMMER, TransportKind::serial_programmer},
                 {TAVRIN_CFZ_USB_PROGRAMMER, TransportKind::usb_programmer},
                 {TAVRIN_CFZ_ETHERNET_PROGRAMMER, TransportKind::ethernet_programmer}};
    for (const auto& t : types) {
        const CableKind* kind = cable_kind_of_library_type(t.type);
        // An assertion that ends the test, because the next line dereferences the pointer.
        ASSERT_NE(kind, nullptr) << t.type;
        EXPECT_EQ(kind->transport, t.transport) << t.type;
    }
}

TEST(TavrinCfzSettings, WithoutAReadRoutineTheSettingsFileBesideTheHostIsUsed) {
    Rig rig;
    // Section and key are lower case here while RoutedSettings asks for them in upper case, so the
    // 9 is found only if the file lookup ignores letter case.
    rig.dir.write("unitlib.ini", "[startup]\nio_delay_cnt=9\nPORT=22\n");
    // The first call: no routines; the file is read.
    ASSERT_EQ(init_interface(nullptr), 1);
    EXPECT_EQ(check_io_delay_cnt_value(), 9);
    set_io_delay_cnt_value(11);
    save_connection_information_to_ini();
    const IniFile saved = IniFile::load(rig.dir.path() / "unitlib.ini");
    // The default -1 would show a key that is not in the file, which a default equal to an
    // ordinary setting would hide.
    EXPECT_EQ(saved.read_int("STARTUP", "IO_DELAY_CNT", -1), 11);
    EXPECT_EQ(saved.read_int("STARTUP", "PORT", -1), 22);
    // The default "?" tells an empty text that was stored from a key that was not stored at all.
    EXPECT_EQ(saved.read_string("PORT", "IP", "?"), "");
    // Keys the file did not have are written upper case.
    const std::string text = rig.dir.read("unitlib.ini");
    EXPECT_NE(text.find("CHECK_AND_FIX_IF_SECURE_ENABLE_FLAG=1"), std::string::npos) << text;
    EXPECT_NE(text.find("VORTRAPRO_POWERUPDELAY=250"), std::string::npos) << text;
    // A status routine alone changes nothing about where the settings go.
    const tavrin_cfz_host_routines status_only{record_status, record_write, nullptr};
    // This record has a write routine but no read routine. The file must still be used, and the 11
    // saved above has to come back from it.
    ASSERT_EQ(init_interface(&status_only), 1);
    EXPECT_EQ(check_io_delay_cnt_value(), 11);
    EXPECT_TRUE(g_host.reads.empty());
}

TEST(TavrinCfzSettings, AReadOnlyHostLosesEveryWriteAndTheFileStaysAsItWas) {
    Rig rig;
    rig.dir.write("unitlib.ini", "[STARTUP]\nIO_DELAY_CNT=3\n");
    ASSERT_EQ(init_interface(&kReadOnly), 1);
    EXPECT_EQ(check_io_delay_cnt_value(), 0);  // the host's default, not the file's 3
    // Changes a setting first, so that a save which reached the file would visibly alter its text.
    set_io_delay_cnt_value(44);
    save_connection_information_to_ini();
    EXPECT_EQ(rig.dir.read("unitlib.ini"), "[STARTUP]\nIO_DELAY_CNT=3\n");
}

TEST(TavrinCfzSettings, AnAnswerWithoutItsNulIsCutAtTheBufferEnd) {
    Rig rig;
    g_host.unterminated = true;
    // The buffer holds 249 bytes of A. One byte is needed for the end of the text, which leaves
    // the 248 characters expected below.
    ASSERT_EQ(init_interface(&kAll), 1);
    save_connection_information_to_ini();
    // The IP text answer: 248 characters of the 249-byte buffer, nothing read beyond it.
    const auto ip = std::find_if(g_host.writes.begin(), g_host.writes.end(),
                                 [](const std::string& w) { return w.rfind("PORT/IP=", 0) == 0; });
    ASSERT_NE(ip, g_host.writes.end());
    EXPECT_EQ(*ip, "PORT/IP=" + std::string(248, 'A'));
}

TEST(TavrinCfzSettings, ANullRecordKeepsTheRoutinesAndCloseInterfaceDoesToo) {
    Rig rig;
    ASSERT_EQ(init_interface(&kAll), 1);
    // Empties the lists, so that the reads compared next come from the second init_interface
    // alone. The routines themselves are held by the library and are not touched by this.
    g_host.clear();
    ASSERT_EQ(init_interface(nullptr), 1);
    EXPECT_EQ(g_host.reads, kLoadOrder);  // loaded again, through the host
    close_interface();
    g_host.clear();
    // No port was opened in this test, so the call has to fail, and its message can arrive only if
    // close_interface kept the status routine.
    reset_hardware_interface();  // nothing open: the host hears it
    EXPECT_TRUE(g_host.heard("UCould not contact VNK Hardware Interface. Check Power and Connections.\n"));
}

// ---------------------------------------------------------------- messages and frames

TEST(TavrinCfzFrames, MessagesAreULineFeedAndCutTo255) {
    // Tested on its own, without a Rig, since formatting a message needs no library or cable.
    HostRoutines host;
    host.set(kAll);
    g_host.clear();
    host.host_message("short");
    // With the leading U and the line feed this would be 302 characters, so it has to be cut to
    // 255.
    host.host_message(std::string(300, 'x'));
    ASSERT_EQ(g_host.messages.size(), 2u);
    EXPECT_EQ(g_host.messages[0], "Ushort\n");
    EXPECT_EQ(g_host.messages[1].size(), 255u);
    EXPECT_EQ(g_host.messages[1].substr(0, 2), "Ux");
}

TEST(TavrinCfzFrames, ReportingFunctionsTellTheHostWhyTheyFailed) {
    Rig rig;
    ASSERT_EQ(init_interface(&kAll), 1);
    // Both must outlive the cases below, whose lambdas capture them by reference.
    std::uint32_t value = 0, trim = 0;
    struct Case {
        std::function<std::uint8_t()> call;
        const char* warning;
    };
    const Case cases[] = {
        {[&] { return get_register(0, &value); }, "UWarning - Exception Occured. (VNK.12)\n"},
        {[&] { return set_register(0, 1); }, "UWarning - Exception Occured. (VNK.13)\n"},
        {[&] { return special_features(TAVRIN_CFZ_TRIM_CLOCK, 0, &trim); }, "UWarning - Exception Occured. (VNK.438)\n"},
        {[&] { return get_target_state(&value); }, "UWarning - Exception Occured. (VNK.34)\n"},
    };
    // No port is open, so each call fails inside its frame. The host must then get exactly two
    // messages in this order: the warning with the function's own number, then the reason.
    for (const Case& c : cases) {
        g_host.clear();
        EXPECT_EQ(c.call(), 0) << c.warning;
        ASSERT_EQ(g_host.messages.size(), 2u) << c.warning;
        EXPECT_EQ(g_host.messages[0], c.warning);
        EXPECT_EQ(g_host.messages[1], "UException Message : No interface is open.\n");
    }
    // The trim failed: its value says so.
    EXPECT_EQ(trim, 256u);
    // Plain functions fail quietly.
    g_host.clear();
    EXPECT_EQ(read_data_long(0x800000), 0u);
    EXPECT_TRUE(g_host.messages.empty());
}

// Compares the cable's packet count before and after each call, which shows that an argument was
// refused before anything was sent, even for functions that return nothing. The part is connected
// first, since without a port these calls would fail for another reason.
TEST(TavrinCfzFrames, RefusedArgumentsSendNothingToTheTarget) {
    Rig rig;
    ASSERT_TRUE(rig.connect());
    std::uint8_t buffer[16] = {};
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"zero length", [&] { EXPECT_EQ(get_data_block(0x800000, 0, 1, buffer, nullptr), 0); }},
        {"huge length", [&] { EXPECT_EQ(get_data_block(0x800000, 0x1000001, 4, buffer, nullptr), 0); }},
        // Past the end of the 24-bit space: refused, not wrapped to address 0.
        {"block past 0xFFFFFF", [&] {
             // 0xFFFFF0 + 0x20 is 0x1000010, which is 16 bytes past the end. The block is filled
             // with 0xEE so that even a partial read of the valid first half would be seen.
             std::vector<std::uint8_t> block(0x20, 0xEE);
             EXPECT_EQ(get_data_block(0xFFFFF0, 0x20, 1, block.data(), nullptr), 0);
             EXPECT_EQ(block[0], 0xEE);
         }},
        {"put block past 0xFFFFFF", [&] { EXPECT_EQ(put_data_block(0x1FFFFFC, 8, 4, buffer), 0); }},
        {"byte block past 0xFFFFFF", [&] { put_data_byte_block(0xFFFFFF, 2, buffer); }},
        {"null data", [&] { EXPECT_EQ(put_data_block(0x800000, 4, 4, nullptr), 0); }},
        {"size 8", [&] { EXPECT_EQ(put_data_block(0x800000, 4, 8, buffer), 0); }},
        {"byte block null", [&] { get_data_byte_block(0x800000, 4, nullptr); }},
        {"put byte block huge", [&] { put_data_byte_block(0x800000, 0xFFFFFFFF, buffer); }},
        {"status null", [&] { get_data_byte_block_with_errors(0x800000, 4, buffer, nullptr); }},
        {"register 8", [&] { put_data_reg(8, 1); }},
        {"register -1", [&] { EXPECT_EQ(get_add_reg(-1), 0u); }},
        {"debug register 32", [&] { write_debug_module(32, 1); }},
        {"reserved code", [&] {
             // The top four bits are 4, which classify_register_code turns into none, so the
             // caller's 5 has to stay.
             std::uint32_t v = 5;
             EXPECT_EQ(get_register(0x4000000F, &v), 0);
             EXPECT_EQ(v, 5u);
         }},
        {"unknown code", [&] { EXPECT_EQ(set_register(17, 1), 0); }},
        {"no path", [&] { EXPECT_EQ(load_bin_file(nullptr, 0), 0); }},
        {"no ip", [&] { set_local_machine_ip_number(nullptr); }},
        {"bad ip", [&] { set_local_machine_ip_number("10.0.0.300"); }},
        {"null block pointer", [&] {
             std::uint32_t r[19] = {};
             // Only the second last of the 19 pointers is null. That the first value stays
             // 0xEEEEEEEE shows that the pointers are checked before anything is stored through
             // them.
             std::fill(std::begin(r), std::end(r), 0xEEEEEEEEu);
             get_register_block(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], &r[10], &r[11],
                                &r[12], &r[13], &r[14], &r[15], &r[16], nullptr, &r[18]);
             EXPECT_EQ(r[0], 0xEEEEEEEEu);
         }},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so that a call which does send something is reported under its
        // own name and does not fail the cases after it.
        const unsigned packets = rig.sim->usb_link().packets();
        c.call();
        EXPECT_EQ(rig.sim->usb_link().packets(), packets) << c.what;
        EXPECT_EQ(check_critical_error(), 0) << c.what;
    }
    // The part is still there and connected.
    EXPECT_EQ(test_for_freeze(), 1);
}

TEST(TavrinCfzFrames, WithoutAnOpenPortEveryTargetCallGivesItsFailureValue) {
    Rig rig;
    std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A value that no failure path would produce, so an output that was written in spite of the
    // failure is noticed.
    std::uint32_t v = 0x77;
    // Each function returns true when the call gave its failure value and, where it has an output,
    // left that output alone. The name is there for the failure text.
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"read_data_byte", [&] { return read_data_byte(0x800000) == 0; }},
        {"read_data_word", [&] { return read_data_word(0x800000) == 0; }},
        {"get_data_reg", [&] { return get_data_reg(0) == 0; }},
        {"get_pc_value", [&] { return get_pc_value() == 0; }},
        {"get_ccr_value", [&] { return get_ccr_value() == 0; }},
        {"get_control", [&] { return get_control(1) == 0; }},
        {"read_debug_module", [&] { return read_debug_module(0) == 0; }},
        {"get_data_block", [&] { return get_data_block(0x800000, 8, 1, data, nullptr) == 0 && data[0] == 1; }},
        {"put_data_block", [&] { return put_data_block(0x800000, 8, 1, data) == 0; }},
        {"get_register", [&] { return get_register(16, &v) == 0 && v == 0x77; }},
        {"set_register", [&] { return set_register(16, 0) == 0; }},
        {"force_background_mode", [&] { return force_background_mode() == 0; }},
        {"go_to_background", [&] { return go_to_background() == 0; }},
        {"test_for_freeze", [&] { return test_for_freeze() == 0; }},
        {"get_target_state", [&] { return get_target_state(&v) == 0; }},
        {"load_bin_file", [&] { return load_bin_file("/dev/null", 0x800000) == 0; }},
        {"hs_good", [&] { return hs_good() == 0; }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_TRUE(call()) << name;
    // Calls without a result do nothing either.
    write_data_long(0x800000, 1);
    put_data_reg(0, 1);
    resume();
    single_step();
    put_data_byte_block(0x800000, 8, data);
    // Counts from the construction of the Rig, so this covers the calls in the table as well as
    // the five above.
    EXPECT_EQ(rig.sim->usb_link().packets(), 0u);
}

TEST(TavrinCfzFrames, ALostLinkIsReportedWhileItLastsAndOnceAfter) {
    Rig rig;
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(check_critical_error(), 0);
    // Shows that the link is good before it is broken, so that the failures below can be put down
    // to the raw frame.
    EXPECT_EQ(hs_good(), 1);
    EXPECT_EQ(check_critical_error(), 0);
    // Raw bytes of a frame the cable refuses (no such debug command): no answer, the link is
    // down.
    send8(0x07);
    send8(0x1D);
    send8(0x00);
    send_cmd(0x01);  // no such debug command: no answer
    recv16();
    EXPECT_EQ(hs_good(), 0);
    EXPECT_EQ(check_critical_error(), TAVRIN_CFZ_LINK_LOST);
    // Asked twice on purpose: while the link is down, reading the error must not clear it.
    EXPECT_EQ(check_critical_error(), TAVRIN_CFZ_LINK_LOST);  // still lost
    EXPECT_EQ(read_data_byte(0x800000), 0);
    // A failed read also resets the last value from the CPU, so a host cannot take an older value
    // for the answer.
    EXPECT_EQ(data_from_cpu_value(), 0u);
    // Found again: reported once more, then clear.
    reset_hardware_interface();
    EXPECT_EQ(check_critical_error(), TAVRIN_CFZ_LINK_LOST);
    EXPECT_EQ(check_critical_error(), 0);
}

// ---------------------------------------------------------------- target

TEST(TavrinCfzTarget, RegisterCodeTable) {
    struct Case {
        std::uint32_t code;
        RegisterKind kind;
        std::uint32_t number;
    };
    // The codes lie mostly at the edges of the ranges: 7 and 8, 15 to 19, 0x5F and 0x60.
    // 0x10000020 is accepted here as control register 32, because the classifier does not judge
    // whether a control register exists; that is left to the target.
    const Case cases[] = {
        {0, RegisterKind::data, 0},
        {7, RegisterKind::data, 7},
        {8, RegisterKind::address, 0},
        {15, RegisterKind::address, 7},
        {16, RegisterKind::pc, 15},
        {17, RegisterKind::none, 0},
        {18, RegisterKind::none, 0},
        {19, RegisterKind::sr, 14},
        {99, RegisterKind::vbr, 1},
        {100, RegisterKind::none, 0},
        {0x10000000, RegisterKind::control, 0},
        {0x1000001F, RegisterKind::control, 31},
        {0x10000020, RegisterKind::control, 32},
        {0x20000018, RegisterKind::debug, 0x18},
        {0x3000000D, RegisterKind::xcsr, 0},
        {0x3000000E, RegisterKind::csr2, 0},
        {0x3000000F, RegisterKind::csr3, 0},
        {0x30000050, RegisterKind::raw, 0x50},
        {0x3000005F, RegisterKind::raw, 0x5F},
        {0x30000060, RegisterKind::none, 0},
        {0x3000007F, RegisterKind::raw, 0x7F},
        {0x300000B0, RegisterKind::raw, 0xB0},
        {0x300000C0, RegisterKind::none, 0},
        {0x30000010, RegisterKind::none, 0},
        {0x40000000, RegisterKind::none, 0},
        {0x4FFFFFFF, RegisterKind::none, 0},
        {0xFFFFFFFF, RegisterKind::none, 0},
    };
    for (const Case& c : cases) {
        const RegisterCode r = classify_register_code(c.code);
        EXPECT_EQ(r.kind, c.kind) << std::hex << c.code;
        // For none the number has no meaning, so it is not compared.
        if (c.kind != RegisterKind::none) {
            EXPECT_EQ(r.number, c.number) << std::hex << c.code;
        }
    }
}

// Values are written by code and read back both by code and through the function made for that
// register, so the two ways must reach the same register.
TEST(TavrinCfzTarget, RegistersThroughTheirCodes) {
    Rig rig;
    ASSERT_TRUE(rig.connect());
    std::uint32_t v = 0;
    EXPECT_EQ(set_register(TAVRIN_CFZ_REG_PC, 0x800010), 1);
    EXPECT_EQ(get_register(TAVRIN_CFZ_REG_PC, &v), 1);
    EXPECT_EQ(v, 0x800010u);
    EXPECT_EQ(get_pc_value(), 0x800010u);
    EXPECT_EQ(set_register(TAVRIN_CFZ_REG_VBR, 0x800000), 1);
    EXPECT_EQ(get_vbr_value(), 0x800000u);
    EXPECT_EQ(set_register(TAVRIN_CFZ_REG_SR, 0x2704), 1);
    EXPECT_EQ(get_register(TAVRIN_CFZ_REG_SR, &v), 1);
    EXPECT_EQ(v, 0x2704u);
    EXPECT_EQ(get_ccr_value(), 0x2704);
    EXPECT_EQ(set_register(TAVRIN_CFZ_REG_CREG + 1, 0x900000), 1);  // VBR as control register 1
    EXPECT_EQ(get_control(1), 0x900000u);
    // Code 40 still classifies as a control register, so the refusal comes from the access itself,
    // which is why the bus error is set too.
    EXPECT_EQ(set_register(TAVRIN_CFZ_REG_CREG + 40, 1), 0);
    EXPECT_EQ(buss_error_value(), 1);
    EXPECT_EQ(set_register(TAVRIN_CFZ_REG_DREG + 8, 0x800020), 1);  // PBR
    EXPECT_EQ(read_debug_module(8), 0x800020u);
    EXPECT_EQ(get_register(TAVRIN_CFZ_REG_DREG + 8, &v), 1);
    EXPECT_EQ(v, 0x800020u);
    EXPECT_EQ(rig.part->debug_register(8), 0x800020u);
    // XCSR: a new clock source is measured again (SYNC and divider: more cable commands).
    std::uint32_t xcsr = 0;
    ASSERT_EQ(get_register(TAVRIN_CFZ_REG_XCSR, &xcsr), 1);
    const unsigned start = rig.sim->usb_cable().commands();
    // Writing the same value back gives an XOR of 0 in write_register, so the speed is not
    // measured again and just the two commands remain.
    EXPECT_EQ(set_register(TAVRIN_CFZ_REG_XCSR, xcsr), 1);
    const unsigned same_clock = rig.sim->usb_cable().commands() - start;
    EXPECT_EQ(same_clock, 2u);  // read, write
    // 0x04 is a clock-select bit. Flipping it must cost more than the plain read and write, which
    // is what the subtraction below isolates.
    EXPECT_EQ(set_register(TAVRIN_CFZ_REG_XCSR, xcsr ^ 0x04), 1);
    EXPECT_GT(rig.sim->usb_cable().commands() - start - same_clock, 2u);
    // Puts the first clock source back, which is again a change and so a second measurement. The
    // memory access after it works only if the cable follows the part at its present speed.
    EXPECT_EQ(set_register(TAVRIN_CFZ_REG_XCSR, xcsr), 1);
    write_data_long(0x800080, 0x0BADCAFE);
    EXPECT_EQ(read_data_long(0x800080), 0x0BADCAFEu);  // the shift clock follows the part
    EXPECT_EQ(set_register(TAVRIN_CFZ_REG_CSR3, 0x12), 1);
    EXPECT_EQ(get_register(TAVRIN_CFZ_REG_CSR3, &v), 1);
    // Compared with what the simulated part holds and not with the 0x12 that was written.
    EXPECT_EQ(v, rig.part->csr3());
    // The text after << is evaluated only when the expectation fails, that is when the list has an
    // entry, so front is not called on an empty list.
    EXPECT_TRUE(rig.part->violations().empty()) << rig.part->violations().front();
}

// The raw read codes are the debug module's register reads: every one answers with the
// register's 32-bit value and the link stays good.
TEST(TavrinCfzTarget, RawDebugRegisterReadsAnswerWithTheRegister) {
    Rig rig;
    ASSERT_TRUE(rig.connect());
    // Gives each register a value of its own, so that a read of the wrong one is noticed: register
    // 8 gets 0x00A50808. Register 0 is left out too and keeps what it held.
    for (std::uint32_t n = 1; n < 0x20; ++n)
        if (n != 7) write_debug_module(n, 0x00A50000u | n << 8 | n);  // TDR (7) would arm a trigger
    for (std::uint32_t c : {0x50u, 0x70u, 0xB0u}) {
        for (std::uint32_t n = 0; n < 16; ++n) {
            const std::uint32_t code = TAVRIN_CFZ_REG_DREG + 0x10000000 + c + n;  // 0x300000cc
            // Preset so that a call which reports success without storing a value does not pass.
            std::uint32_t v = 0xEEEEEEEE;
            ASSERT_EQ(get_register(code, &v), 1) << std::hex << code;
            // The 0x50 group reads registers 0 to 15, while 0x70 and 0xB0 both read 16 to 31. For
            // example 0xB8 has n = 8 and reads register 0x18.
            const std::uint32_t reg = n + (c == 0x50 ? 0 : 0x10);
            EXPECT_EQ(v, rig.part->debug_register(reg)) << std::hex << code;
            EXPECT_EQ(data_from_cpu_value(), v) << std::hex << code;
            // Checked after each code, so that a read which upsets the link is reported with the
            // code that caused it.
            EXPECT_EQ(check_critical_error(), 0) << std::hex << code;
        }
    }
    EXPECT_EQ(hs_good(), 1);
    EXPECT_EQ(read_debug_module(0x18), 0x00A51818u);
    EXPECT_TRUE(rig.part->violations().empty()) << rig.part->violations().front();
}

TEST(TavrinCfzTarget, TargetStateWithoutATargetClockIsOne) {
    Rig rig;
    ASSERT_TRUE(rig.connect());
    std::uint32_t state = 0;
    EXPECT_EQ(get_target_state(&state), 1);
    EXPECT_EQ(state, static_cast<std::uint32_t>(TAVRIN_CFZ_HALTED));
    // Power is cut after the connection was made. The call still returns 1, because its result
    // says that a state was found and not that the part is well.
    rig.part->power_off();
    EXPECT_EQ(get_target_state(&state), 1);
    EXPECT_EQ(state, static_cast<std::uint32_t>(TAVRIN_CFZ_NO_CLOCK));
}

// A host that polls the state of a cable that answers nothing learns "no clock", as with an
// unpowered target: the link's own recovery runs (the cable is looked for again), but no
// exception reaches the host, and the lost link is reported by check_critical_error.
TEST(TavrinCfzTarget, TargetStateOnASilentCableIsNoClock) {
    // Opened by hand and not with connect, which also demands that the part halts. Opening the
    // port succeeds even though the cable answers nothing.
    Rig rig({.cable_dead = true});
    ASSERT_EQ(init_interface(&kAll), 1);
    ASSERT_EQ(open_port(TAVRIN_CFZ_USB_CABLE, 1), 1);
    // Drops the messages of the setup, so that the checks below see only those of the state call.
    g_host.clear();
    std::uint32_t state = 0;
    EXPECT_EQ(get_target_state(&state), 1);
    EXPECT_EQ(state, static_cast<std::uint32_t>(TAVRIN_CFZ_NO_CLOCK));
    EXPECT_FALSE(g_host.heard("Exception")) << ::testing::PrintToString(g_host.messages);
    EXPECT_TRUE(g_host.heard("ACK - Error during SYNC.")) << ::testing::PrintToString(g_host.messages);
    EXPECT_EQ(check_critical_error(), TAVRIN_CFZ_LINK_LOST);
    // Polled again: the same answer.
    g_host.clear();
    // Reset so that the expected state has to come from this second call and not from the first.
    state = 0;
    EXPECT_EQ(get_target_state(&state), 1);
    EXPECT_EQ(state, static_cast<std::uint32_t>(TAVRIN_CFZ_NO_CLOCK));
    EXPECT_FALSE(g_host.heard("Exception")) << ::testing::PrintToString(g_host.messages);
    EXPECT_TRUE(g_host.heard("ACK - Error during SYNC.")) << "the cable is looked for again";
}

TEST(TavrinCfzTarget, ClockTrimFindsTheFactoryTrimAndOlderCablesCannot) {
    {
        // The inner block ends this Rig before the second one is built. Otherwise its destructor
        // would run last and act on a library that is no longer its own.
        Rig rig;
        ASSERT_TRUE(rig.connect());
        std::uint32_t multiplier = 0;
        ASSERT_EQ(special_features(TAVRIN_CFZ_TRIM_MULTIPLIER, 0, &multiplier), 1);
        EXPECT_EQ(multiplier, 128u);
        std::uint32_t trim = 0;
        ASSERT_EQ(special_features(TAVRIN_CFZ_TRIM_CLOCK, 0, &trim), 1);
        // The search may end up to 2 steps from the factory value. Both sides are cast to int
        // because an unsigned difference such as 255 - 256 would wrap to a huge number.
        EXPECT_LE(std::abs(static_cast<int>(trim) - static_cast<int>(*rig.part->profile().factory_trim)), 2);
        // The value returned must also be the one left in the part, not just the result of a
        // calculation.
        EXPECT_EQ(rig.part->clocks().trim9(), trim);
        // A multiplier of 0 asks for no clock at all: nothing to trim to.
        std::uint32_t zero = 0;
        // The second argument 1 sets the multiplier, where the 0 used above reads it.
        ASSERT_EQ(special_features(TAVRIN_CFZ_TRIM_MULTIPLIER, 1, &zero), 1);
        EXPECT_EQ(special_features(TAVRIN_CFZ_TRIM_CLOCK, 0, &trim), 0);
        EXPECT_EQ(trim, 256u);
    }
    Rig old(RigSetup{.minor = 7});
    ASSERT_TRUE(old.connect());
    std::uint32_t trim = 0;
    // The connection works with this cable and only the trim is refused; 256 is the value that
    // goes with the failure, as above.
    EXPECT_EQ(special_features(TAVRIN_CFZ_TRIM_CLOCK, 0, &trim), 0);
    EXPECT_EQ(trim, 256u);
}

TEST(TavrinCfzTarget, TraceFileRecordsTheAccessesAndItsEnd) {
    Rig rig;
    ASSERT_TRUE(rig.connect());
    const fs::path trace = rig.dir.path() / "trace.txt";
    open_debug_file(trace.string().c_str());
    read_data_long(0x800000);
    do_dsack();
    close_debug_file();
    // Read after close_debug_file, so that the whole text, with its closing line, has been
    // written.
    const std::string text = rig.dir.read("trace.txt");
    EXPECT_NE(text.find("read_data_long(00800000) = "), std::string::npos) << text;
    EXPECT_NE(text.find("DO_DSACK : ERROR : UNIMPLEMENTED"), std::string::npos) << text;
    EXPECT_NE(text.find("Closing File."), std::string::npos) << text;
    // A folder that does not exist: no trace, and the host hears it.
    ASSERT_EQ(init_interface(&kAll), 1);
    open_debug_file((rig.dir.path() / "no/such/folder/t.txt").string().c_str());
    EXPECT_TRUE(g_host.heard("Cannot create the trace file"));
}

// ---------------------------------------------------------------- the lock

TEST(TavrinCfzLock, AHostRoutineMayCallBackIntoTheLibrary) {
    Rig rig;
    ASSERT_TRUE(rig.connect());
    write_data_long(0x800040, 0x600DF00D);
    // Stays 0 unless the call made from within the hook really reads the part.
    std::uint32_t inside = 0;
    g_host.during_read = [&] {
        // Disarms the hook first: loading the settings calls the read routine once for each key,
        // and the hook should act on the first call only.
        g_host.during_read = nullptr;
        inside = read_data_long(0x800040);  // locked, on the thread that holds the lock
    };
    // The library's lock is held during this call while the hook asks for it again on the same
    // thread. A lock without re-entry would hang here.
    ASSERT_EQ(init_interface(&kAll), 1);
    EXPECT_EQ(inside, 0x600DF00Du);
}

// Whether thread `tid` of this process sleeps in a futex (a lock or condition wait), once it
// does; false when a minute passes, which only a hang reaches.
bool sleeps_in_a_futex(const std::atomic<pid_t>& tid) {
    // 60000 rounds with a rest of 1 ms make up the minute.
    for (int i = 0; i < 60000; ++i) {
        // 0 means that the thread has not stored its number yet, so there is no task folder to
        // look at.
        if (tid != 0) {
            std::ifstream call("/proc/self/task/" + std::to_string(tid.load()) + "/syscall");
            long number = -1;
            // For a blocked thread the line starts with the number of its system call. For a
            // running one it is the word running, so the extraction fails and the loop tries
            // again.
            if (call >> number && number == SYS_futex) return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// One thread is held inside a host routine while another makes a locked call, which shows the
// waiting itself. After that, two workers run freely to show that their answers are not mixed up.
TEST(TavrinCfzLock, TwoThreadsAreServedOneAtATime) {
    // Real threads wait here in real time, so the steady clock takes the place of the virtual one.
    Rig rig(RigSetup{.system_clock = true});
    ASSERT_TRUE(rig.connect());
    // A host routine holds the library until released; a locked call from another thread
    // waits for it, an unlocked one does not.
    std::mutex m;
    std::condition_variable cv;
    // Both flags are guarded by m and serve as the predicates of the waits, so a notification sent
    // before the other side waits is not lost.
    bool entered = false, released = false;
    g_host.during_read = [&] {
        g_host.during_read = nullptr;
        std::unique_lock<std::mutex> lock(m);
        entered = true;
        cv.notify_all();
        // Waiting gives up m, so the main thread can set released, but the library stays busy
        // because its read routine has not returned. The 10 seconds bound the wait if the test
        // fails before it releases the hook.
        cv.wait_for(lock, 10s, [&] { return released; });
    };
    std::thread holder([] { init_interface(&kAll); });
    {
        std::unique_lock<std::mutex> lock(m);
        // Only after the hook has been entered is it certain that the holder has the lock. Without
        // this wait the other thread could get there first.
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return entered; }));
    }
    std::atomic<bool> locked_done{false};
    std::atomic<pid_t> waiter_tid{0};
    std::thread waiter([&] {
        // Stored before the locked call, so that the main thread can watch this thread while it
        // waits. The kernel's thread number is needed, as that is what names the folder under
        // /proc.
        waiter_tid = static_cast<pid_t>(::syscall(SYS_gettid));
        read_data_long(0x800000);
        locked_done = true;
    });
    EXPECT_EQ(get_dll_version(), 101);  // unlocked: answers while the library is busy
    EXPECT_EQ(check_io_delay_cnt_value(), 0);
    // The locked call has reached the lock and waits there (the thread sleeps in a futex).
    EXPECT_TRUE(sleeps_in_a_futex(waiter_tid));
    // Together with the futex check this shows that the call is blocked, and not merely that it
    // has yet to start.
    EXPECT_FALSE(locked_done.load());
    {
        // Set under m, so the change cannot fall between the hook's test of the predicate and its
        // going to sleep.
        const std::lock_guard<std::mutex> lock(m);
        released = true;
    }
    cv.notify_all();
    holder.join();
    waiter.join();
    EXPECT_TRUE(locked_done.load());

    // Two threads writing and reading their own words: every answer is their own.
    std::atomic<int> wrong{0};
    // The lock covers single calls, so the other worker may get in between this write and this
    // read. That does no harm, since each worker has an address of its own.
    auto worker = [&](std::uint32_t address, std::uint32_t seed) {
        for (std::uint32_t i = 0; i < 150; ++i) {
            write_data_long(address, seed + i);
            if (read_data_long(address) != seed + i)
                ++wrong;
            std::uint8_t block[8] = {};
            // Reads the same word again as a block and puts it together with the highest byte
            // first. The first byte is widened to 32 bits before the shift, because an int would
            // overflow when 0x80 or more is shifted by 24.
            if (get_data_block(address, 4, 4, block, nullptr) != 1 ||
                (std::uint32_t{block[0]} << 24 | block[1] << 16 | block[2] << 8 | block[3]) != seed + i)
                ++wrong;
        }
    };
    // The seeds differ in their top four bits, so an answer that went to the wrong thread cannot
    // look right: a expects 0x10000000 to 0x10000095, b the same range from 0x20000000.
    std::thread a(worker, 0x800100, 0x10000000), b(worker, 0x800200, 0x20000000);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(check_critical_error(), 0);
    EXPECT_TRUE(rig.part->violations().empty());
}

}  // namespace
}  // namespace varnok::tavrin_cfz
