#pragma once
// The subtitle line drawn by the client over the picture (libmpv draws none): white extra-bold text
// with two soft black shadows, each line laid out in the direction of its own first strong character,
// so a Persian line keeps its end punctuation at the left and an English line reads left to right.
#include <QImage>
#include <QPointer>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <vector>

class PlayerSubtitleAppearanceController;

// The shown text: each entry trimmed, empty ones dropped, the rest joined by line breaks.
QString playerSubtitleDisplayText(const QStringList &entries);
// The size factor for a view: sqrt(area / 1920×1080), never above 1.
double playerSubtitleScale(QSizeF viewSize);
// How far the text's bottom sits above the view's: the controls' room (88 shown, or the height the
// controls' bottom panel takes when that is more; 12 hidden) plus the offset, within 0..220.
double playerSubtitleLift(bool controlsVisible, double verticalOffset, double controlsClearance = 0);

class PlayerSubtitleLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHorizontalMargin = 24;

    explicit PlayerSubtitleLayer(QWidget *parent = nullptr);
    ~PlayerSubtitleLayer() override;

    // Covers its parent whole, following its size. Follows the controller's changes; null shows the
    // default appearance.
    void setAppearance(const PlayerSubtitleAppearanceController *appearance);
    // libmpv's "sub-text" and "secondary-sub-text".
    void setLines(const QString &primary, const QString &secondary);
    void setControlsVisible(bool visible);
    // The height the shown controls cover at the bottom of the picture, so a line never sits under them.
    void setControlsClearance(double clearance);

    QString text() const { return m_text; }
    bool controlsVisible() const { return m_controlsVisible; }
    // The font's pixel size after scaling to the layer's size.
    double scaledFontSize() const;
    double lift() const;
    // The laid-out lines, in the layer's coordinates (built on demand).
    int lineCount() const;
    const QTextLayout &lineLayout(int index) const;
    // Where the text's lines are drawn, in the layer's coordinates; empty without text.
    QRectF textBounds() const;
    // The text with its shadows as the layer draws it, for a video surface in a native window of its
    // own, which hides the widgets stacked above it and must draw this over the picture itself; null
    // without text. `origin` gets its place in the layer.
    QImage composedImage(QPointF *origin) const;

Q_SIGNALS:
    // The composed image is out of date: the text, the appearance or the size changed.
    void composedImageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void invalidate();
    void followParent();
    void layOut() const;
    void renderCache() const;

    QPointer<QWidget> m_followed;   // the parent whose whole area the layer covers
    QPointer<const PlayerSubtitleAppearanceController> m_appearance;
    QMetaObject::Connection m_appearanceConnection;
    QString m_text;
    double m_controlsClearance = 0;
    bool m_controlsVisible = true;

    // Built from the members above when first needed after a change, then reused on every paint.
    mutable bool m_laidOut = false;
    mutable std::vector<std::unique_ptr<QTextLayout>> m_layouts;
    mutable QRectF m_bounds;
    mutable QImage m_cache;   // shadows and text together, for the area around m_bounds
    mutable QPointF m_cacheOrigin;
    mutable bool m_cacheValid = false;
};
