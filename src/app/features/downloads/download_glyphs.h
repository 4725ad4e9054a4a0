#pragma once
// The icon view of the downloads page, its sheet and the floating button.
#include "shared/icons.h"

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QWidget>

class QPainter;

// The shared icon set holds the page's glyphs.
using DownloadGlyph = AppIcon;

class DownloadGlyphView : public QWidget {
    Q_OBJECT
public:
    DownloadGlyphView(DownloadGlyph glyph, int size, const QColor &color, QWidget *parent = nullptr);
    void set(DownloadGlyph glyph, const QColor &color);
    // Draws the glyph at `glyphSize` on a rounded fill of its colour (a badge).
    void setBadge(int glyphSize);
    DownloadGlyph glyph() const { return m_glyph; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DownloadGlyph m_glyph;
    int m_size;
    QColor m_color;
    int m_badgeGlyph = 0;
};
