#pragma once
// The toolbar's extension button takes its icon from the style when the toolbar is made, and
// reading the icon's image makes Qt look through every image-format plugin; the button shows
// only when a toolbar runs out of room, so most runs never draw it.

#include <QProxyStyle>

#include <atomic>

namespace varnok::ui {

// The application's style, except that the toolbar extension icons are read when first drawn
// or measured instead of when asked for; what they draw is the wrapped style's own icon.
class DeferredIconStyle final : public QProxyStyle {
public:
    explicit DeferredIconStyle(QStyle* base);
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    // How many deferred icons have been read so far (the tests watch it).
    static int icons_read();
};

// Puts the application's style behind a DeferredIconStyle of the same kind; call it once the
// application exists and before any window is made. A style that cannot be made again by its
// name (a style sheet's) is left as it is.
void defer_toolbar_extension_icons();

}  // namespace varnok::ui
