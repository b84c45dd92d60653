#pragma once
// The socket programming adapter notes window over its model: the processor family, the
// processor and its package chosen from the lists, and the adapter's part number, picture,
// socket and header wiring and the notes for that choice.
#include <QDialog>

#include <array>

#include "probe/interface/adapter_notes.h"

class QComboBox;
class QLabel;
class QRadioButton;

namespace varnok {

class AdapterNotesWindow final : public QDialog {
    Q_OBJECT
public:
    // `model` has been prepared (show_adapter_notes answered true).
    AdapterNotesWindow(AdapterNotesModel& model, QWidget* parent = nullptr);
    // Shows the window modally; closing it keeps the selection for the next time.
    int run();

    QRadioButton* family_button(int family) const { return families_[static_cast<std::size_t>(family)]; }
    QComboBox* processor_box() const { return processor_box_; }
    QComboBox* package_box() const { return package_box_; }
    QLabel* part_number_label() const { return part_number_; }
    QLabel* connection_label() const { return connection_; }
    QLabel* pin_label(int pin) const { return pins_[static_cast<std::size_t>(pin - 1)]; }
    QLabel* note_label(int n) const { return notes_[static_cast<std::size_t>(n)]; }

private:
    void refresh();

    AdapterNotesModel& model_;
    std::array<QRadioButton*, 2> families_{};
    QComboBox* processor_box_;
    QComboBox* package_box_;
    QLabel* part_number_;
    QLabel* picture_;
    QLabel* connection_;
    QLabel* vdd_;
    QLabel* vss_;
    std::array<QLabel*, 16> pins_{};
    std::array<QLabel*, 3> notes_{};
};

} // namespace varnok
