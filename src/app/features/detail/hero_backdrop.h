#pragma once
// The frosted ground of the hero's buttons. A live backdrop blur follows the window position and so
// would be made again on every scrolled frame; the hero's picture does not change while the page
// scrolls, so it is blurred once per picture and size, and each button draws its part of it.
// Internal to the detail page.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>

class QPainter;
class QWidget;

class HeroBackdrop : public QObject {
    Q_OBJECT
public:
    explicit HeroBackdrop(QWidget *hero);

    // Made from the hero's own layers below its buttons (cover and scrim), at a quarter of its size.
    void rebuild(const QImage &heroPicture, double sigma);
    bool isEmpty() const { return m_blurred.isNull(); }
    // Draws the part of the blurred picture that lies under `target`, within `shape` (in the
    // target's coordinates). Each target's part is cut once and kept until the picture changes.
    void paint(QPainter &painter, const QWidget *target, const QPainterPath &shape) const;

Q_SIGNALS:
    void changed();

private:
    QPointer<QWidget> m_hero;
    QImage m_blurred;
    double m_scale = 0.25;
    struct Cut {
        QPoint at;
        QSize size;
        QRectF shape;
        QPixmap pixmap;
    };
    mutable QHash<const QWidget *, Cut> m_cuts;
};
