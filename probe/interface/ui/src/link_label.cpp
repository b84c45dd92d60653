/*
 * Shows a label that opens its address through the desktop when the mouse is released on it. In
 * the text_link look it is also underlined, and fills its background while the pointer is over it.
 */
#include "probe/interface/ui/link_label.h"

#include <QDesktopServices>
#include <QUrl>

namespace varnok {

// The address is copied into a QString, so the view need not outlive the call.
LinkLabel::LinkLabel(const QString& text, std::string_view url, const char* name, Look look, QWidget* parent)
    : QLabel(text, parent),
      url_(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))),
      look_(look) {
    setObjectName(QString::fromLatin1(name));
    setCursor(Qt::PointingHandCursor);
    if (look_ == Look::text_link) {
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
    }
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QDesktopServices::openUrl(QUrl(url_));
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
    if (look_ == Look::text_link) setAutoFillBackground(true);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    if (look_ == Look::text_link) setAutoFillBackground(false);
    QLabel::leaveEvent(event);
}

} // namespace varnok
