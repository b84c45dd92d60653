#pragma once
// The one QApplication of a GUI test process, made on first use with `name` as its program
// name. Closing the last window quits nothing: the tests open and close windows and dialogs
// all along, and a quit would end the event loop of the next dialog.
#include <QApplication>

namespace varnok::ui {

inline QApplication& test_application(const char* name) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QApplication* a = [] {
        auto* created = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return created;
    }();
    return *a;
}

}  // namespace varnok::ui
