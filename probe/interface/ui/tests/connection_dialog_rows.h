#pragma once
// What the window tables of the programs with a connection dialog share: the windows the
// dialog opens in turn (the parallel-port address dialog behind "Add LPT Port", the Ethernet
// address dialog behind "Specify IP" on the Ethernet interface, and the adapter notes behind
// "Socket Programming Adapter Settings ..." with a processor and package chosen), each checked
// whole, and the Connect click that lets the program go on.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <string>
#include <vector>

#include "testing/ui/window_check.h"
#include "probe/interface/ui/adapter_notes_window.h"
#include "probe/interface/ui/connection_dialog.h"

namespace varnok {

inline void connect_button_click(QWidget* w) {
    if (auto* d = qobject_cast<ConnectionDialog*>(w)) d->connect_button()->click();
}

// The adapter notes with the HC(R)S08 family and the first processor and package whose
// adapter has the 16-pin header: the fullest pin map (else the last package of the last one).
inline void choose_adapter(QWidget* w) {
    auto* notes = qobject_cast<AdapterNotesWindow*>(w);
    if (!notes) return;
    notes->family_button(1)->click();
    auto choose = [](QComboBox* box, int index) {
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    };
    for (int p = 0; p < notes->processor_box()->count(); ++p) {
        choose(notes->processor_box(), p);
        for (int k = 0; k < notes->package_box()->count(); ++k) {
            choose(notes->package_box(), k);
            if (notes->pin_label(16)->isVisibleTo(notes)) return;
        }
    }
}

// Opens, checks and closes each window the connection dialog `w` opens; the interface list is
// put back as it was. `program` leads the pictures' names.
inline std::vector<std::string> connection_dialog_subwindows(QWidget* w, const std::string& program) {
    std::vector<std::string> problems;
    auto* dialog = qobject_cast<ConnectionDialog*>(w);
    if (!dialog) return {"not the connection dialog"};
    auto add = [&](const std::string& name, const char* window_class, QPushButton* button,
                   const std::function<void(QWidget*)>& prepare = {}) {
        const std::vector<std::string> found = test::layout::check_modal(
            {.open = [button] { button->click(); },
             .accept = [window_class](QWidget* up) { return up->inherits(window_class); },
             .prepare = prepare},
            program + "_" + name);
        for (const std::string& line : found) problems.push_back(program + "_" + name + ": " + line);
    };
    // The address button of the interface chosen now, then of the other kind (parallel or
    // Ethernet) when the list offers it.
    QComboBox* interfaces = dialog->interface_box();
    const int was = interfaces->currentIndex();
    auto pick_address_dialog = [&] {
        const bool ethernet = dialog->add_button()->text() == QLatin1String("Specify IP");
        if (!dialog->add_button()->isVisible()) return ethernet;
        add(ethernet ? "ethernet_address" : "parallel_address",
            ethernet ? "varnok::EthernetAddressDialog" : "varnok::ParallelAddressDialog", dialog->add_button());
        return ethernet;
    };
    const bool ethernet_first = pick_address_dialog();
    for (int i = 0; i < interfaces->count(); ++i) {
        const bool ethernet = interfaces->itemText(i).contains(QLatin1String("Ethernet"));
        const bool parallel = interfaces->itemText(i).contains(QLatin1String("Parallel"));
        if ((ethernet_first && parallel) || (!ethernet_first && ethernet)) {
            interfaces->setCurrentIndex(i);
            Q_EMIT interfaces->activated(i);
            pick_address_dialog();
            interfaces->setCurrentIndex(was);
            Q_EMIT interfaces->activated(was);
            break;
        }
    }
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Socket Programming Adapter Settings ...") && b->isVisibleTo(dialog))
            add("adapter_notes", "varnok::AdapterNotesWindow", b, choose_adapter);
    return problems;
}

}  // namespace varnok
