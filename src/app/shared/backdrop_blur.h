#pragma once
// Frosted backgrounds without a live backdrop filter: what lies behind a widget is rendered once,
// downscaled, blurred and kept, and drawn again until the widget moves, resizes or is told that its
// backdrop changed.
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QSize>

class QPainter;
class QWidget;

namespace PerformanceTuning {
// The sigma actually used for a requested backdrop blur: requests above 0 are capped at 8, the rest
// give 0 (no blur at all).
double blurSigma(double requested);
} // namespace PerformanceTuning

class BackdropBlur {
public:
    BackdropBlur(QWidget *owner, double sigma);

    double sigma() const { return m_sigma; }
    // Draws the blurred backdrop over the owner's rectangle; the caller sets the clip. Called from the
    // owner's paintEvent; a missing or outdated picture is rebuilt after the paint, once.
    void paint(QPainter &painter);
    void invalidate();

    // The picture as last built (downscaled), for tests.
    const QImage &picture() const { return m_picture; }

private:
    void rebuild();

    QWidget *m_owner;
    double m_sigma;
    QImage m_picture;
    QPoint m_builtAt;
    QSize m_builtSize;
    bool m_rebuildQueued = false;
};

// Blurs `image` in place with a three-pass box blur close to a Gaussian of `sigma` pixels.
void blurImage(QImage &image, double sigma);
