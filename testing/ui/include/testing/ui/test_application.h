#pragma once
// The one QApplication of a GUI test process, made on first use with `name` as its program
// name (and `handler`, when given, taking Qt's messages from then on). Closing the last window
// quits nothing: the tests open and close windows and dialogs all along, and a quit would end
// the event loop of the next dialog.
#include <QApplication>
#include <QImage>

#include <filesystem>

namespace varnok::test {

QApplication& test_application(const char* name, QtMessageHandler handler = nullptr);

// Saves a picture as a PNG at `file` (a screenshot in the build folder for anyone to look
// at), whole: made in a folder of its own first, so two suites running at once never write
// into each other's file. False when it could not be saved.
bool save_screenshot(const QImage& image, const std::filesystem::path& file);

}  // namespace varnok::test
