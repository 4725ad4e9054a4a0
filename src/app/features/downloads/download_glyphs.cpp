#include "features/downloads/download_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

void paintDownloadGlyph(QPainter &p, DownloadGlyph glyph, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(3, 3, 18, 18);
    const auto arrowDown = [&](double top, double bottom) {
        p.drawLine(QPointF(12, top), QPointF(12, bottom));
        p.drawPolyline(QPolygonF({QPointF(7.5, bottom - 4.5), QPointF(12, bottom), QPointF(16.5, bottom - 4.5)}));
    };
    switch (glyph) {
    case DownloadGlyph::Clock:
        p.drawEllipse(ring);
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case DownloadGlyph::Downloading:
        arrowDown(3, 14);
        p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)}));
        break;
    case DownloadGlyph::Download:
        arrowDown(4, 16);
        p.drawLine(QPointF(5.5, 20), QPointF(18.5, 20));
        break;
    case DownloadGlyph::PauseCircle:
        p.drawEllipse(ring);
        p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
        p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
        break;
    case DownloadGlyph::PlayCircle:
        p.drawEllipse(ring);
        p.drawPolygon(QPolygonF({QPointF(10, 8), QPointF(16, 12), QPointF(10, 16)}));
        break;
    case DownloadGlyph::StopCircle:
        p.drawEllipse(ring);
        p.drawRect(QRectF(9, 9, 6, 6));
        break;
    case DownloadGlyph::CheckCircle:
        p.drawEllipse(ring);
        p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
        break;
    case DownloadGlyph::ErrorOutline:
        p.drawEllipse(ring);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    case DownloadGlyph::CancelOutline:
        p.drawEllipse(ring);
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
        break;
    case DownloadGlyph::Folder: {
        QPainterPath path;
        path.moveTo(3, 6);
        path.lineTo(9.5, 6);
        path.lineTo(11.5, 8);
        path.lineTo(21, 8);
        path.lineTo(21, 19);
        path.lineTo(3, 19);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case DownloadGlyph::Play:
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
        break;
    case DownloadGlyph::Refresh:
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 290 * 16);
        p.drawPolyline(QPolygonF({QPointF(15.5, 3), QPointF(16.2, 6.3), QPointF(13, 7.5)}));
        break;
    case DownloadGlyph::Delete:
        p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9.5, 6.5), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(14.5, 6.5)}));
        p.drawPolygon(QPolygonF({QPointF(6.5, 6.5), QPointF(7.5, 20), QPointF(16.5, 20), QPointF(17.5, 6.5)}));
        p.drawLine(QPointF(10.5, 10), QPointF(10.5, 16.5));
        p.drawLine(QPointF(13.5, 10), QPointF(13.5, 16.5));
        break;
    case DownloadGlyph::Settings:
        p.drawEllipse(QRectF(9, 9, 6, 6));
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)),
                       QPointF(12 + 9 * std::cos(a), 12 + 9 * std::sin(a)));
        }
        p.drawEllipse(QRectF(5.5, 5.5, 13, 13));
        break;
    case DownloadGlyph::Pause:
        p.drawLine(QPointF(8.5, 5), QPointF(8.5, 19));
        p.drawLine(QPointF(15.5, 5), QPointF(15.5, 19));
        break;
    case DownloadGlyph::ClearAll:
        p.drawLine(QPointF(5, 7), QPointF(19, 7));
        p.drawLine(QPointF(7, 12), QPointF(21, 12));
        p.drawLine(QPointF(9, 17), QPointF(23, 17));
        break;
    case DownloadGlyph::Tune:
        p.drawLine(QPointF(3, 6), QPointF(21, 6));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(3, 18), QPointF(21, 18));
        p.setBrush(color);
        p.drawEllipse(QPointF(15, 6), 2, 2);
        p.drawEllipse(QPointF(8, 12), 2, 2);
        p.drawEllipse(QPointF(17, 18), 2, 2);
        break;
    case DownloadGlyph::Calendar:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        break;
    case DownloadGlyph::ArrowUp:
        p.drawLine(QPointF(12, 20), QPointF(12, 4));
        p.drawPolyline(QPolygonF({QPointF(6, 10), QPointF(12, 4), QPointF(18, 10)}));
        break;
    case DownloadGlyph::ArrowDown:
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawPolyline(QPolygonF({QPointF(6, 14), QPointF(12, 20), QPointF(18, 14)}));
        break;
    case DownloadGlyph::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    }
    p.restore();
}

DownloadGlyphView::DownloadGlyphView(DownloadGlyph glyph, int size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DownloadGlyphView::set(DownloadGlyph glyph, const QColor &color)
{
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
        paintDownloadGlyph(painter, m_glyph, rect(), m_color);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    fill.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
    const qreal inset = (m_size - m_badgeGlyph) / 2.0;
    paintDownloadGlyph(painter, m_glyph, QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_color);
}
