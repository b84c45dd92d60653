#pragma once
// How much text a field shows, and widths that let a field or list show what it holds: the
// windows size their fields from these, and the window check measures with the same rule.
#include <QString>
#include <QStringView>

class QAbstractItemView;
class QLineEdit;
class QWidget;

namespace varnok::ui {

// The width a field's text may take before it is cut (its frame, margins and the two pixels
// QLineEdit keeps free on either side taken off).
int field_text_room(const QLineEdit& field);
// Makes `field` at least wide enough to show `widest` whole.
void fit_field_to(QLineEdit& field, const QString& widest);
// Makes `field` at least wide enough for `count` of the widest of the characters it takes.
void fit_field_to_chars(QLineEdit& field, int count, QStringView alphabet = u"0123456789");

// Makes `list` at least wide enough to show its longest row whole, as far as its screen allows:
// its window's layout then grows the window, and no row hides behind a sideways scroll bar.
void fit_list_to_rows(QAbstractItemView& list);

// Sizes `window` to what its layout asks for (wrapped texts at the width it gets), as far as its
// screen allows: unlike QWidget::adjustSize, not held to two thirds of the screen. `grow_only`:
// a window larger already (the user made it so) keeps its size.
void fit_window_to_contents(QWidget& window, bool grow_only = false);

}  // namespace varnok::ui
