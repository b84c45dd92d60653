#pragma once
// A label that opens a web page when clicked (the makers' logos and the tool kit links of
// the small programs' windows). A text link is underlined and turns opaque while the mouse
// is over it.
#include <QLabel>

#include <string_view>

namespace varnok {

class LinkLabel final : public QLabel {
    Q_OBJECT
public:
    enum class Look { logo, text_link };
    LinkLabel(const QString& text, std::string_view url, const char* name, Look look, QWidget* parent);
    QString url() const { return url_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString url_;
    Look look_;
};

} // namespace varnok
