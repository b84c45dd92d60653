#pragma once
// Kestrum's window `TForm1` over the driver check model.
#include <QWidget>

#include <functional>

#include "utilities/driver_check.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace varnok::utilities::ui {

class DriverCheckWindow final : public QWidget {
    Q_OBJECT
public:
    explicit DriverCheckWindow(DriverCheckModel& model, QWidget* parent = nullptr);

    // `Button1`: runs the check and shows the list (and a box when the report failed).
    void run_test();
    void refresh();

    QPushButton& test_button() { return *test_; }
    QCheckBox& output_box() { return *output_; }
    QPlainTextEdit& list() { return *list_; }
    QLabel& folder_label() { return *folder_; }

    // The box shown when the report file could not be written; tests replace it.
    std::function<void(const QString&)> show_error;

private:
    DriverCheckModel& model_;
    QLabel* folder_;
    QPushButton* test_;
    QCheckBox* output_;
    QPlainTextEdit* list_;
};

}  // namespace varnok::utilities::ui
