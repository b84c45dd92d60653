#pragma once
// The one QApplication of a GUI test process, made on first use with `name` as its program
// name (and `handler`, when given, taking Qt's messages from then on). Closing the last window
// quits nothing: the tests open and close windows and dialogs all along, and a quit would end
// the event loop of the next dialog.
#include <QApplication>

namespace varnok::test {

QApplication& test_application(const char* name, QtMessageHandler handler = nullptr);

}  // namespace varnok::test
