#pragma once
// The check both debugger families run on the windows made when first shown: none before,
// and the same window at each later opening, loaded afresh.

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

#include "windows/ui/asm_window.h"
#include "windows/ui/trace_window.h"

namespace varnok::ui::test {

// Each dialog shown with what it showed (the assembler's address, any other's caption),
// closed at once.
struct ShownDialogs {
    std::vector<std::pair<QDialog*, QString>> shown;
    std::function<void(QDialog&)> hook() {
        return [this](QDialog& d) {
            auto* w = dynamic_cast<AsmWindow*>(&d);
            shown.emplace_back(&d, w ? w->address_label()->text() : d.windowTitle());
            QTest::keyClick(&d, Qt::Key_Escape);
        };
    }
};

// `windows` has asm_dialog(), trace_window() and on_dialog_shown; `open` opens the assembler
// at two addresses (shown as `first` and `second`) and then the trace window twice.
template <class Windows>
void expect_assembler_and_trace_made_on_first_show(Windows& windows, const std::function<void()>& open,
                                                   const QString& first, const QString& second) {
    EXPECT_EQ(windows.asm_dialog(), nullptr);
    EXPECT_EQ(windows.trace_window(), nullptr);
    ShownDialogs dialogs;
    windows.on_dialog_shown = dialogs.hook();
    open();
    const auto& shown = dialogs.shown;
    ASSERT_EQ(shown.size(), 4u);
    auto* assembler = static_cast<QDialog*>(windows.asm_dialog());
    auto* trace = static_cast<QDialog*>(windows.trace_window());
    ASSERT_NE(assembler, nullptr);
    ASSERT_NE(trace, nullptr);
    // The second opening shows the same window, loaded for the new address.
    EXPECT_EQ(shown[0], std::make_pair(assembler, first));
    EXPECT_EQ(shown[1], std::make_pair(assembler, second));
    EXPECT_EQ(shown[2], std::make_pair(trace, QString("Trace Window")));
    EXPECT_EQ(shown[3].first, trace);
    EXPECT_EQ(assembler->windowTitle(), "Assembly Window");
}

}  // namespace varnok::ui::test
