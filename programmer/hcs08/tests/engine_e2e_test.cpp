#include "engine_rig.h"

namespace varnok::programmer::hcs08::testing {
namespace {

TEST(Smoke, ChooseModule) {
    EngineRig rig;
    ASSERT_TRUE(rig.opened);
    for (std::string c : {choose("FLAT60K.S8P", "1080"), std::string("EM"), std::string("BM"), "SS " + fixture("flash_demo.s19").string(), std::string("PM"), std::string("VM")}) {
        const double t = rig.simulated_seconds();
        const auto n = rig.bdm.stats;
        EXPECT_EQ(rig.run(c), 0);
        std::cout << c.substr(0, 2) << " " << rig.simulated_seconds() - t << " s\n";
    }
    std::cout << rig.all_text() << rig.simulated_seconds() << "\n";
}

} // namespace
} // namespace varnok::programmer::hcs08::testing
