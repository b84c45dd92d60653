#include "testing/ui/test_application.h"

namespace varnok::test {

QApplication& test_application(const char* name, QtMessageHandler handler) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QApplication* a = [handler] {
        if (handler) qInstallMessageHandler(handler);
        auto* created = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return created;
    }();
    return *a;
}

}  // namespace varnok::test
