#pragma once
// A person at a debugger's main window, offscreen: a menu of the menu bar opened with a click
// and one of its items clicked, and what the Windows menu opens on the shipped desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <string>
#include <tuple>

namespace varnok::ui {

inline void click_menu_item(QMenuBar* bar, const QString& menu_title, const QString& item_text) {
    for (QAction* m : bar->actions()) {
        if (m->text() != menu_title) continue;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(m).center());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << menu_title.toStdString();
        for (QAction* a : menu->actions())
            if (a->text() == item_text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        menu->close();
        ADD_FAILURE() << "no item " << item_text.toStdString();
        return;
    }
    ADD_FAILURE() << "no menu " << menu_title.toStdString();
}

// On the shipped desktop, Code 2 and Memory 2 open from the Windows menu beside Code 1 and
// Memory 1 (offset, still on the screen), not exactly on top of them.
inline void expect_second_code_and_memory_windows_beside_first(QMenuBar* bar) {
    const auto window = [](const char* name) -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name) return w;
        return nullptr;
    };
    for (const auto& [item, first_item, first, second] :
         {std::tuple{"Code &2", "Code &1", "TDIS_CODE1", "TDIS_CODE2"},
          std::tuple{"Memory 2", "Memory 1", "TMemWin1", "TMemWin2"}}) {
        SCOPED_TRACE(item);
        QWidget* one = window(first);
        ASSERT_NE(one, nullptr);
        if (!one->isVisible()) click_menu_item(bar, "&Windows", first_item);
        click_menu_item(bar, "&Windows", item);
        QWidget* two = window(second);
        ASSERT_NE(two, nullptr);
        ASSERT_TRUE(one->isVisible() && two->isVisible());
        EXPECT_NE(one->pos(), two->pos());
        const QRect screen = two->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(two->frameGeometry().topLeft())) << two->x() << "," << two->y();
    }
}

}  // namespace varnok::ui
