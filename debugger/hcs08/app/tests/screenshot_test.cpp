// The program's windows offscreen after a few steps on the simulated target, saved as a PNG
// in the build folder so anyone can look at a run without a display.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "program_support.h"

namespace varnok::e2e {
namespace {

TEST(BrevikScreenshot, MainWindowWithStatusWindowAfterAFewSteps) {
    ProgramFolder dir;
    // Made in the test's folder and read there; the build folder gets a whole copy.
    const fs::path shot = dir.path() / "screenshot.png";
    const fs::path examples = source_dir() / "examples" / "hcs08";
    const fs::path mac = dir.path() / "steps.mac";
    std::ofstream(mac) << "RESET\nPC 100\nSTEP\nSTEP\nSTEP\nREG\nQUIT\n";
    auto env = environment(dir, source_data());
    env.push_back("VARNOK_SCREENSHOT=" + shot.string());
    Program p({(examples / "demo.s19").string(), "-scriptfile", mac.string()}, env);
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    EXPECT_NE(p.out.find("PC:0108 A:52 HX:0400"), std::string::npos) << p.out;

    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(shot.string()), "PNG")) << shot;
    EXPECT_GE(image.width(), 300);
    EXPECT_GE(image.height(), 200);
    // Something was drawn: more than a handful of colours.
    std::vector<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < 8; y += 7)
        for (int x = 0; x < image.width() && seen.size() < 8; x += 7)
            if (std::find(seen.begin(), seen.end(), image.pixel(x, y)) == seen.end()) seen.push_back(image.pixel(x, y));
    EXPECT_GE(seen.size(), 3u);
    EXPECT_TRUE(test::publish_file(shot, SCREENSHOT_FILE));
}

}  // namespace
}  // namespace varnok::e2e
