#pragma once
// The "Trace Window": the 256 lines of the instruction trace ring, oldest first, the newest
// selected and scrolled into view; Escape closes it. It is filled when shown and emptied
// when it closes. The HCS08 and ColdFire debuggers give it their lines.
#include <QDialog>
#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

namespace varnok::ui {

class TraceWindow final : public QDialog {
    Q_OBJECT
public:
    explicit TraceWindow(QWidget* parent = nullptr);
    // The listing width the lines are padded to: list width / width of "1" - 10.
    int pad_width() const;
    // Fills the list (the newest line selected) and shows it: modally, or, without a
    // display, left open offscreen.
    void show_lines(const std::function<std::vector<std::string>(int pad_to)>& lines, bool modal);
    QListWidget* list() const { return list_; }

private:
    QListWidget* list_;
};

} // namespace varnok::ui
