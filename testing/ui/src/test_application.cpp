/*
 * Gives UI tests one QApplication, built on the first call and reused after, and publishes
 * screenshots by way of a temporary folder.
 */
#include "testing/ui/test_application.h"

#include "testing/temp_dir.h"

namespace varnok::test {

QApplication& test_application(const char* name, QtMessageHandler handler) {
    static int argc = 1;
    // QApplication keeps using argc and argv for its whole life, so both are static.
    static char* argv[] = {const_cast<char*>(name), nullptr};
    // Runs on the first call only; a later call's name and handler have no effect.
    static QApplication* a = [handler] {
        if (handler) qInstallMessageHandler(handler);
        auto* created = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return created;
    }();
    return *a;
}

bool save_screenshot(const QImage& image, const std::filesystem::path& file) {
    const TempDir made;
    const std::filesystem::path png = made / "screenshot.png";
    return image.save(QString::fromStdString(png.string()), "PNG") && publish_file(png, file);
}

}  // namespace varnok::test
