#pragma once
// The frosted ground of a hero's buttons. A live backdrop blur follows the window position and so
// would be made again on every scrolled frame; a hero's picture does not change while its page
// scrolls, so it is blurred once per picture and size, and each button draws its part of it.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <initializer_list>

class QPainter;
class QWidget;

class HeroBackdrop : public QObject {
    Q_OBJECT
public:
    explicit HeroBackdrop(QWidget *hero);

    // Made from the hero's own layers below its buttons, pictured at a quarter of the hero's size.
    void rebuild(const QImage &heroPicture, double sigma);
    // The same from the given layers of the hero (each with its children), drawn in order over
    // `ground`.
    void rebuildFrom(std::initializer_list<QWidget *> layers, const QColor &ground, double sigma);
    // What rebuildFrom would make of a picture of the hero that `paint` draws over `ground`, not shown.
    QImage frostOf(const std::function<void(QPainter &)> &paint, const QColor &ground, double sigma) const;
    // Shows a picture made before (by frostOf, or picture()) again.
    void restore(const QImage &blurred);
    const QImage &picture() const { return m_blurred; }
    bool isEmpty() const { return m_blurred.isNull(); }
    // Counts the rebuilds, so a button that keeps its own picture knows when its ground changed.
    int generation() const { return m_generation; }
    // Draws the part of the blurred picture that lies under `target`, within `shape` (in the
    // target's coordinates). Each target's part is cut once and kept until the picture changes.
    void paint(QPainter &painter, const QWidget *target, const QPainterPath &shape) const;

Q_SIGNALS:
    void changed();

private:
    QPointer<QWidget> m_hero;
    QImage m_blurred;
    double m_scale = 0.25;
    int m_generation = 0;
    struct Cut {
        QPoint at;
        QSize size;
        QRectF shape;
        QPixmap pixmap;
    };
    mutable QHash<const QWidget *, Cut> m_cuts;
};
