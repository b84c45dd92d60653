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
    int run();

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
