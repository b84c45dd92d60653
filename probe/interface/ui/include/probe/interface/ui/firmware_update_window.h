#pragma once
// The cable firmware update window (Taskupdate_bdmorvane1): the interface's current and new
// firmware versions, the question, the step line, and Yes / No (and OK). Yes runs the
// update; after a failure Yes tries again and No closes; a finished update closes it.
#include <QDialog>

#include "probe/interface/firmware_update.h"

class QLabel;
class QPushButton;

namespace varnok::ui {

class FirmwareUpdateWindow final : public QDialog, public FirmwareUpdateView {
    Q_OBJECT
public:
    explicit FirmwareUpdateWindow(QWidget* parent = nullptr);

    // ---- FirmwareUpdateView ----
    void show_modal(FirmwareUpdate& update) override;
    void changed(const FirmwareUpdateDisplay& display) override;

    QLabel* detected_label() const { return detected_; }
    QLabel* step_label() const { return step_; }
    QLabel* current_label() const { return current_; }
    QLabel* update_label() const { return update_; }
    QPushButton* yes_button() const { return yes_; }
    QPushButton* no_button() const { return no_; }

private:
    void yes();

    FirmwareUpdate* running_ = nullptr;
    QLabel* detected_;
    QLabel* current_;
    QLabel* update_;
    QLabel* original_caption_;
    QLabel* original_;
    QLabel* step_;
    QPushButton* yes_;
    QPushButton* no_;
    QPushButton* ok_;
};

}  // namespace varnok::ui
