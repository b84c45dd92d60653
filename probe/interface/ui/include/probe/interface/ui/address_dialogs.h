#pragma once
// The parallel-port address and Ethernet address windows over their models.
#include <QDialog>

#include "probe/interface/address_dialogs.h"

class QComboBox;
class QLineEdit;

namespace varnok {

class ParallelAddressDialog final : public QDialog {
    Q_OBJECT
public:
    ParallelAddressDialog(ParallelAddressDialogModel& model, QWidget* parent = nullptr);
    // Shows the dialog modally; its result is Accepted after OK.
    int run();
    // Scans and builds the controls from the model (run does this first); a program whose
    // main window is this dialog calls it and then shows the dialog.
    void populate();

private:
    ParallelAddressDialogModel& model_;
};

class EthernetAddressDialog final : public QDialog {
    Q_OBJECT
public:
    EthernetAddressDialog(EthernetAddressDialogModel& model, QWidget* parent = nullptr);
    int run();

private:
    void refresh();
    EthernetAddressDialogModel& model_;
    QLineEdit* entry_;
    QComboBox* list_;
};

} // namespace varnok
