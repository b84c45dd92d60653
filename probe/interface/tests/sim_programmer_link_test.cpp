// The programmer link against the simulated programmer: serial framing through the holder,
// and the UDP block link on the simulator's in-process network.
#include <gtest/gtest.h>

#include <deque>

#include "platform/clock.h"
#include "sim/cable/simulator.h"
#include "probe/interface/sap_link.h"
#include "probe/interface/serial_holder.h"
#include "probe/interface/udp_link.h"

namespace varnok {
namespace {

using Bytes = std::vector<std::uint8_t>;

class ScriptedPrompt final : public UserPrompt {
public:
    std::deque<bool> answers;
    std::vector<std::string> asked;
    bool confirm(std::string_view, std::string_view text) override {
        asked.emplace_back(text);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void inform(std::string_view, std::string_view) override {}
};

struct Rig {
    VirtualClock clock;
    sim::cable::Simulator sim{sim::cable::SimulatorConfig{}, clock};
    std::vector<std::string> lines;
    std::function<void(std::string_view)> status = [this](std::string_view l) { lines.emplace_back(l); };
    SerialHolder serial{sim.serial(), clock, nullptr, status};
    UdpLink udp{sim.udp(), clock, {}, status, 0xFFFE};
    ScriptedPrompt prompt;
    SapLink sap{serial, udp, no_usb_interfaces(), prompt, clock, status};
};

TEST(SimProgrammerLink, SerialCommandsAndChunkedBlockWrites) {
    Rig r;
    ASSERT_EQ(r.sap.sap_open_serial(1), sap_result::ok);
    EXPECT_EQ(r.sap.sap_check_device_id(), 0);
    std::string version;
    EXPECT_EQ(r.sap.sap_get_firmware_version(version), sap_result::ok);
    EXPECT_EQ(version, "6.25");
    // 229 bytes: two commands, 228 and 1 bytes, the second at address + 228.
    Bytes data(229);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(r.sap.sap_write_block(0x00090000, data));
    const auto& store = r.sim.programmer().firmware_store();
    EXPECT_EQ(store.size(), 229u);
    EXPECT_EQ(store.at(0x00090000 + 228), data[228]);
    EXPECT_EQ(r.sap.sap_erase_sector(16), 1);
    EXPECT_EQ(r.sap.sap_erase_sector(3), 0);
    // No reply while the programmer restarts; the link says so instead of inventing one.
    EXPECT_EQ(r.sap.sap_restart_device(0), 0);
    EXPECT_NE(r.sap.sap_check_device_id(), 0);
    r.clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(r.sap.sap_check_device_id(), 0);
}

TEST(SimProgrammerLink, EthernetDiscoveryOpenAndTheInUseQuestion) {
    Rig r;
    ASSERT_EQ(r.udp.udp_discover(), 1u);
    EXPECT_EQ(r.udp.discovery_entries()[0].ip, "127.0.0.1");
    EXPECT_EQ(r.udp.discovery_entries()[0].description, "Vortra PRO SIM");
    EXPECT_EQ(r.udp.block_number(), 1) << "0xFFFE is followed by 1";
    ASSERT_EQ(r.sap.sap_open_ethernet("127.0.0.1"), sap_result::ok);

    // Another user holds the programmer: No ends the attempts with a zeroed reply.
    r.sim.udp_programmer().set_in_use_by_other(true);
    r.prompt.answers = {false};
    const Bytes query{0x1D};
    EXPECT_FALSE(r.sap.sap_transact(query, sap_type::query));
    EXPECT_EQ(r.sap.reply(), (Bytes{0, 0, 0}));
    ASSERT_EQ(r.prompt.asked.size(), 1u);
    EXPECT_EQ(r.prompt.asked[0], kInUseQuestion);
    // Yes takes control (opcode 7) and the command goes through.
    r.prompt.answers = {true};
    EXPECT_TRUE(r.sap.sap_transact(query, sap_type::query));
    EXPECT_EQ(r.sap.reply_text(), "6.25");
    EXPECT_FALSE(r.sim.udp_programmer().in_use_by_other());

    // An unplugged programmer: five sends, then a clear failure.
    r.sim.udp().set_programmer_present(false);
    const auto retries = r.udp.retries();
    EXPECT_FALSE(r.sap.sap_transact(query, sap_type::query));
    EXPECT_EQ(r.udp.retries() - retries, 5u * 4u) << "five attempts of five sends each";
    EXPECT_NE(r.sap.sap_open_ethernet("127.0.0.1"), sap_result::ok);
}

} // namespace
} // namespace varnok
