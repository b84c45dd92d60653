// BrevikCFW V234's register window, in process and offscreen, the way a user opens it: R typed
// into the command box, the register file and the register picked from the two pick lists
// with the keyboard. On the V4 board R reads MBAR from the core; on the V2 board MBAR gives
// the base. The window shows what the simulated board holds at the register's address.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "in_process_debugger.h"
#include "windows/ui/memory_window.h"
#include "windows/ui/pick_list_dialog.h"
#include "windows/ui/status_window.h"

namespace varnok::cfapp {
namespace {

// Moves the pick list's selection by Down/Up keys to the first row containing `text`, then Enter.
bool pick_row_by_keys(ui::PickListDialog& d, const QString& text) {
    QListWidget* list = d.list();
    int wanted = -1;
    for (int i = 0; i < list->count() && wanted < 0; ++i)
        if (list->item(i)->text().contains(text)) wanted = i;
    if (wanted < 0) return false;
    while (list->currentRow() < wanted) QTest::keyClick(list, Qt::Key_Down);
    while (list->currentRow() > wanted) QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    return true;
}

struct WindowSeen {
    std::vector<QString> pick_rows;  // what the file list offered
    bool file_picked = false, register_picked = false, shown = false;
    bool finished = false;  // R has returned: nothing more to answer
    QString value;
    std::vector<QString> rows;
};

// Answers the modal windows R brings up, one after the other: the file, the register, the
// register window (read, then closed by Escape), then Escape on both lists to leave R.
void answer_register_pick(std::shared_ptr<WindowSeen> seen, const QString& file_title, const QString& register_name) {
    QTimer::singleShot(10, [seen, file_title, register_name] {
        if (seen->finished) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* window = qobject_cast<ui::RegisterWindowDialog*>(modal)) {
            seen->shown = true;
            seen->value = window->value_label()->text();
            for (int i = 0; i < window->list()->count(); ++i) seen->rows.push_back(window->list()->item(i)->text());
            QTest::keyClick(window->list(), Qt::Key_Escape);
        } else if (auto* pick = qobject_cast<ui::PickListDialog*>(modal)) {
            if (!seen->file_picked) {
                for (int i = 0; i < pick->list()->count(); ++i) seen->pick_rows.push_back(pick->list()->item(i)->text());
                seen->file_picked = pick_row_by_keys(*pick, file_title);
                if (!seen->file_picked) QTest::keyClick(pick->list(), Qt::Key_Escape);
            } else if (!seen->register_picked && !seen->shown) {
                seen->register_picked = pick_row_by_keys(*pick, register_name);
                if (!seen->register_picked) QTest::keyClick(pick->list(), Qt::Key_Escape);
            } else {
                QTest::keyClick(pick->list(), Qt::Key_Escape);
            }
        }
        answer_register_pick(seen, file_title, register_name);
    });
}

// A line typed into the status window's command box and entered.
void type_command(Debugger& debugger, const QString& line) {
    ui::CommandBox* box = debugger.shell().status_window()->command_box();
    box->setFocus();
    QTest::keyClicks(box, line);
    QTest::keyClick(box, Qt::Key_Return);
}

TEST(BrevikCfwV234RegisterWindow, RShowsTheBoardsRegisterValuesAtTheModuleBase) {
    struct Case {
        std::string profile;
        std::vector<QString> before;  // commands before R: the value put in place, the base
        QString file_title;
        QString register_name;
        QString value;  // the value label for what the board holds there
        std::vector<std::pair<QString, QString>> fields;  // a field's row shows its bits
    } cases[] = {
        // The V4 board's MBAR is 10000001: SYPCR is the byte at 10000001.
        {"cfv4", {"BF.B 10000001 10000001 5A"}, "ColdFire V4 Simulated Board", "SYPCR", "01011010  $5A   090T",
         {{"SWE ", "%0"}, {"SWRI ", "%1"}, {"SWTAVAL ", "%1"}}},
        // The V2 board has no MBAR register: the MBAR command gives the base of its blocks,
        // and RCR is the byte at FC0A0000.
        {"cfv2", {"BF.B FC0A0000 FC0A0000 60", "MBAR FC000000"}, "ColdFire V2 Simulated Board", "RCR",
         "01100000  $60   096T", {{"SOFTRST ", "%0"}, {"FRCRSTOUT ", "%1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        e2e::ProgramFolder dir;
        fs::create_directories(dir.path() / "cfg");
        const fs::path ini = dir.path() / "sim.ini";
        std::ofstream(ini) << "[simulator]\nfamily=cfv234\n[target]\nprofile=" << c.profile << "\n";
        Debugger debugger(true, dir.path(), false, ini.string());
        ASSERT_TRUE(debugger.started()) << debugger.output();
        for (const QString& line : c.before) type_command(debugger, line);
        auto seen = std::make_shared<WindowSeen>();
        answer_register_pick(seen, c.file_title, c.register_name);
        type_command(debugger, "R");
        seen->finished = true;
        std::string offered;
        for (const QString& row : seen->pick_rows) offered += row.toStdString() + "\n";
        ASSERT_TRUE(seen->file_picked) << offered << debugger.output();
        // Only this build's family's register blocks are offered.
        EXPECT_NE(offered.find("ColdFire V2 Simulated Board"), std::string::npos) << offered;
        EXPECT_NE(offered.find("ColdFire V4 Simulated Board"), std::string::npos) << offered;
        EXPECT_EQ(offered.find("HCS08"), std::string::npos) << offered;
        ASSERT_TRUE(seen->register_picked) << debugger.output();
        ASSERT_TRUE(seen->shown) << debugger.output();
        std::string rows;
        for (const QString& row : seen->rows) rows += row.toStdString() + "\n";
        EXPECT_EQ(seen->value.toStdString(), c.value.toStdString()) << rows << debugger.output();
        for (const auto& [field, bits] : c.fields) {
            const auto row = std::find_if(seen->rows.begin(), seen->rows.end(),
                                          [&](const QString& r) { return r.contains(field); });
            ASSERT_NE(row, seen->rows.end()) << field.toStdString() << "\n" << rows;
            EXPECT_TRUE(row->contains(bits)) << row->toStdString();
        }
        EXPECT_EQ(debugger.output().find("Can't read MBAR"), std::string::npos) << debugger.output();
    }
}

}  // namespace
}  // namespace varnok::cfapp
