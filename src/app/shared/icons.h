#pragma once
// The application's icons: Material Symbols drawings from the build's icon folder, rendered through Qt
// SVG at the device pixel ratio and tinted with the caller's colour. The rows of app_icon_list.h name
// them all. Call from the GUI thread.
#include "shared/app_icon_list.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

class QPainter;

enum class AppIcon {
#define APP_ICON_ENUMERATOR(id, name, style, turn) id,
    APP_ICONS(APP_ICON_ENUMERATOR)
#undef APP_ICON_ENUMERATOR
};

inline constexpr AppIcon kAppIcons[] = {
#define APP_ICON_VALUE(id, name, style, turn) AppIcon::id,
    APP_ICONS(APP_ICON_VALUE)
#undef APP_ICON_VALUE
};

// The folder the build copies the icons into, beside the application library.
QString iconFolder();
// The icon's file inside that folder, as "outlined/search-fill.svg".
QString iconFileName(AppIcon icon);
// Whether the icon points the other way in a right-to-left layout.
bool iconFollowsReadingDirection(AppIcon icon);

// Draws `icon` centred in the largest square of `box`; `rightToLeft` mirrors the icons that follow
// the reading direction. The picture is made for the painter's scale, so it stays sharp.
void paintIcon(QPainter &painter, AppIcon icon, const QRectF &box, const QColor &color, bool rightToLeft = true);
// The icon at `size` logical pixels for a screen of `ratio` device pixels per pixel. Pictures are
// kept per icon, device size, colour and direction, so the same request returns the same picture.
QPixmap iconPixmap(AppIcon icon, int size, const QColor &color, qreal ratio, bool rightToLeft = true);
QIcon makeIcon(AppIcon icon, const QColor &color, int size = 24, bool rightToLeft = true);
// Reads every icon file on a worker, so the first pages draw without touching the disk.
void preloadIcons();

// A still icon of a fixed size.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(AppIcon icon, int size, const QColor &color, QWidget *parent = nullptr);
    AppIcon icon() const { return m_icon; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void setIcon(AppIcon icon);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    int m_size;
    QColor m_color;
};
