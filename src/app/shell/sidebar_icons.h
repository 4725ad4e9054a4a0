#pragma once
// The sidebar's destination icons, painted from a few filled shapes: a translucent silhouette with
// solid details over it, in one colour.
#include <QColor>
#include <QWidget>

enum class IconsaxNavType { home, collection, download, clock };

class IconsaxNavPainter {
public:
    IconsaxNavPainter(IconsaxNavType type, QColor color) : m_type(type), m_color(color) {}

    // Paints into (0, 0)..size; the two axes scale independently.
    void paint(QPainter &painter, const QSizeF &size) const;
    bool shouldRepaint(const IconsaxNavPainter &old) const;

    IconsaxNavType type() const { return m_type; }
    QColor color() const { return m_color; }

private:
    IconsaxNavType m_type;
    QColor m_color;
};

// Always 22 x 22 logical pixels.
class IconsaxNavIcon : public QWidget {
    Q_OBJECT
public:
    IconsaxNavIcon(IconsaxNavType type, QColor color, QWidget *parent = nullptr);

    void setType(IconsaxNavType type);
    void setColor(QColor color);
    const IconsaxNavPainter &painter() const { return m_painter; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void replace(IconsaxNavPainter next);

    IconsaxNavPainter m_painter;
};
