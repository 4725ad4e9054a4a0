/*
 * Paints one icon, either bare across the whole widget or, once a badge size is set, centred on a
 * faint rounded square. The setters store the look and schedule a repaint that reads it back.
 */
#include "features/downloads/download_glyphs.h"

#include <QPainter>

DownloadGlyphView::DownloadGlyphView(DownloadGlyph glyph, int size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DownloadGlyphView::set(DownloadGlyph glyph, const QColor &color)
{
    // Setting the same look again costs no repaint.
    if (glyph == m_glyph && color == m_color)
        return;
    m_glyph = glyph;
    m_color = color;
    update();
}

void DownloadGlyphView::setBadge(int glyphSize)
{
    m_badgeGlyph = glyphSize;
    update();
}

void DownloadGlyphView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_badgeGlyph <= 0) {
        paintIcon(painter, m_glyph, rect(), m_color);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    // Only this copy turns translucent; the icon keeps the colour's own alpha.
    fill.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
    // A 24 glyph in a 48 view leaves 12 on each side.
    const qreal inset = (m_size - m_badgeGlyph) / 2.0;
    paintIcon(painter, m_glyph, QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_color);
}
