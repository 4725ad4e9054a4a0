#pragma once
// The 4 by 5 colour matrix of the experience filters (rows red, green, blue, alpha; columns r, g, b,
// a and an offset in colour units of 0..255), applied to unpremultiplied colours; a widget effect
// that shows a live widget through one; and the 2D projective transform of a 4 by 4 matrix.
#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QMatrix4x4>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <array>
#include <vector>

class ColorMatrix {
public:
    using Entries = std::array<double, 20>;
    constexpr ColorMatrix() : m_entries(kIdentity) {}
    explicit constexpr ColorMatrix(const Entries &entries) : m_entries(entries) {}

    static constexpr Entries kIdentity = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    static ColorMatrix identity() { return {}; }

    const Entries &entries() const { return m_entries; }
    bool isIdentity() const { return m_entries == kIdentity; }
    // Alpha out is alpha in.
    bool keepsAlphaChannel() const;
    // Each entry mixed linearly from the identity's (t 0) to this one's (t 1).
    ColorMatrix fromIdentity(double t) const;

    // Channels rounded and clamped to 0..255.
    QColor map(const QColor &color) const;
    QRgb map(QRgb unpremultiplied) const;
    // In place; the image is converted to an unpremultiplied format for the work and back.
    void apply(QImage &image) const;
    // In place over `rect` of an image already in Format_ARGB32_Premultiplied (or Format_RGB32, for a
    // matrix that leaves alpha as it is).
    void apply(QImage &image, const QRect &rect) const;
    // Renders `region` of `widget` (in its coordinates, which the painter stands in) into
    // `scratch`, tints it there and draws it. An `opaque` widget paints every pixel of itself opaque:
    // its picture needs no clearing and is copied rather than blended.
    void drawTinted(QPainter *painter, QWidget *widget, const QRegion &region, QImage &scratch,
                    QWidget::RenderFlags flags, bool opaque = false) const;

    bool operator==(const ColorMatrix &) const = default;

private:
    // map() of premultiplied pixels, kept for the colours already seen.
    struct Remembered {
        static constexpr int kBits = 12, kSize = 1 << kBits;
        struct Entry {
            QRgb in;
            QRgb out;
        };
        const ColorMatrix &matrix;
        std::vector<Entry> entries;
        QRgb operator()(QRgb pixel);
    };

    Entries m_entries;
};

// Shows the widget it is set on through a colour matrix; an identity matrix draws it unchanged. A
// widget with Qt::WA_OpaquePaintEvent is drawn as an opaque one (see drawTinted).
// Set through attachTo(), it renders and tints only the part being repainted (Qt's own source
// picture is the whole widget on every repaint, even when only a corner above it changed). Not for
// a widget inside a graphics proxy: there Qt paints the effect's own render onto the proxy's painter.
class ColorMatrixEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit ColorMatrixEffect(QObject *parent = nullptr);
    ColorMatrix matrix() const { return m_matrix; }
    void setMatrix(const ColorMatrix &matrix);
    void attachTo(QWidget *widget);

protected:
    void draw(QPainter *painter) override;

private:
    ColorMatrix m_matrix;
    QPointer<QWidget> m_widget;
    QImage m_scratch;
    QImage m_source;   // Qt's last source picture and its tinted copy
    QImage m_tinted;
};

// Renders `region` of `widget` (and its children with DrawChildren) into `target` at `offset`, as it
// paints on screen. A painter on a widget starts in the application's layout direction; one on an
// image starts in none, and the widgets' painters take it over: a text drawn with the default
// alignment (a field's hint) would then run from the left edge of a right-to-left page.
void renderAsOnScreen(QWidget *widget, QPaintDevice *target, const QPoint &offset, const QRegion &region,
                      QWidget::RenderFlags flags);

// The 2D part of a 4 by 4 matrix that acts on points (x, y, 0, 1): its rows and columns 0, 1 and 3,
// so the perspective entry of row 3 survives as the projective term of the transform.
QTransform toProjective2D(const QMatrix4x4 &matrix);
