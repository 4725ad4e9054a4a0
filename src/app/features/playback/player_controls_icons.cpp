/*
 * Draws the player's icons with QPainter and keeps finished pictures in Qt's global pixmap cache.
 * playerIconPixmap looks a picture up by icon, size, colour and pixel ratio, and on a miss has
 * paintPlayerIcon draw it once on a transparent pixmap. paintPlayerIcon first asks sharedIcon
 * whether the application's own set has the icon, and otherwise strokes it on a 24-unit grid
 * scaled to the box. The helper shapes rely on the pen, brush and scale the caller has already
 * set, and put back whatever they change.
 */
#include "features/playback/player_controls_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace {

// An icon mapped here goes straight to paintIcon, so a drawing for it in the switch of
// paintPlayerIcon would not be reached. No value means the icon is drawn in this unit.
std::optional<AppIcon> sharedIcon(PlayerIcon icon)
{
    switch (icon) {
    case PlayerIcon::Back: return AppIcon::ArrowBack;
    case PlayerIcon::OpenInNew: return AppIcon::OpenInNew;
    case PlayerIcon::Play: return AppIcon::Play;
    case PlayerIcon::Pause: return AppIcon::Pause;
    case PlayerIcon::Tune: return AppIcon::Tune;
    case PlayerIcon::ArrowUp: return AppIcon::ArrowUp;
    case PlayerIcon::ArrowDown: return AppIcon::ArrowDown;
    case PlayerIcon::ExpandMore: return AppIcon::ExpandMore;
    case PlayerIcon::Offline: return AppIcon::DownloadDone;
    case PlayerIcon::Online: return AppIcon::Broadcast;
    default: return std::nullopt;
    }
}

// Fills the body only. The pen is restored at the end, so the waves or the cross the caller adds
// next are stroked with its own pen.
void speaker(QPainter &painter, const QColor &color)
{
    QPainterPath path;
    path.moveTo(3.5, 9.5);
    path.lineTo(7, 9.5);
    path.lineTo(11.5, 5.5);
    path.lineTo(11.5, 18.5);
    path.lineTo(7, 14.5);
    path.lineTo(3.5, 14.5);
    path.closeSubpath();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
    painter.restore();
}

// Drawn turning clockwise (forward, its head at the top pointing right); backward is its mirror.
void circularArrow(QPainter &painter, bool forward, const QColor &color)
{
    painter.save();
    // Translating by 24 and then scaling x by -1 maps x to 24 - x, so the head's tip at 11.8 lands
    // at 12.2.
    if (!forward) {
        painter.translate(24, 0);
        painter.scale(-1, 1);
    }
    QPainterPath arc;
    // Qt counts angles counter-clockwise from three o'clock. The arc starts at 100 degrees, just
    // left of the top, and sweeps 290 to end at 30, leaving a 70-degree gap at the upper right.
    // Without arcMoveTo the path would begin with a line from the origin.
    arc.arcMoveTo(QRectF(4, 4, 16, 16), 100);
    arc.arcTo(QRectF(4, 4, 16, 16), 100, 290);
    painter.drawPath(arc);
    QPainterPath head;
    head.moveTo(6.2, 2.6);
    head.lineTo(11.8, 4.4);
    head.lineTo(7.6, 8.6);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(head);
    painter.restore();
}

// The outline is stroked with the caller's pen; the filled form sets its own brush and cuts the
// text lines out of the box.
void subtitlesBox(QPainter &painter, const QColor &color, bool filled)
{
    const QRectF box(3, 5, 18, 14);
    if (filled) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(box, 2.5, 2.5);
        // Clear mode makes the covered pixels transparent whatever the brush colour, so the black
        // below is not seen. The target needs an alpha channel, as the pixmap of playerIconPixmap
        // has.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(6, 13.2, 6, 2), 1, 1);
        painter.drawRoundedRect(QRectF(13.5, 13.2, 4.5, 2), 1, 1);
        painter.drawRoundedRect(QRectF(6, 9.2, 3.5, 2), 1, 1);
        painter.drawRoundedRect(QRectF(11, 9.2, 7, 2), 1, 1);
        painter.restore();
        return;
    }
    painter.drawRoundedRect(box, 2.5, 2.5);
    painter.drawLine(QPointF(7, 14.5), QPointF(11, 14.5));
    painter.drawLine(QPointF(13.5, 14.5), QPointF(17, 14.5));
    painter.drawLine(QPointF(7, 10.5), QPointF(9, 10.5));
    painter.drawLine(QPointF(11.5, 10.5), QPointF(17, 10.5));
}

} // namespace

void paintPlayerIcon(QPainter &painter, PlayerIcon icon, const QRectF &box, const QColor &color)
{
    if (auto shared = sharedIcon(icon)) {
        paintIcon(painter, *shared, box, color, true);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The icon takes the largest square centred in the box: in a box of 48 by 32 at the origin the
    // side is 32, the grid starts at x = 24 - 16 = 8 and one unit is 32 / 24 pixels.
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    // The width is in grid units and scales with the icon: 2 pixels at a side of 24, 1.5 at 18.
    const QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Puts the stroke pen and empty brush back after filling, so a case can go on with drawLine,
    // as the skip icons do for their bar.
    auto fill = [&](const QPainterPath &path) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(path);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    };

    switch (icon) {
    case PlayerIcon::FullScreen:
        painter.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(4, 4), QPointF(9, 4)}));
        painter.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(20, 4), QPointF(20, 9)}));
        painter.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(20, 20), QPointF(15, 20)}));
        painter.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(4, 20), QPointF(4, 15)}));
        break;
    case PlayerIcon::FullScreenExit:
        painter.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(9, 9), QPointF(9, 4)}));
        painter.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(15, 9), QPointF(20, 9)}));
        painter.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(15, 15), QPointF(15, 20)}));
        painter.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(9, 15), QPointF(4, 15)}));
        break;
    case PlayerIcon::SkipPrevious:
    case PlayerIcon::SkipNext: {
        // Next is the previous icon mirrored, its bar moving from x = 6.5 to 17.5. The restore at
        // the end of the function undoes the mirror.
        if (icon == PlayerIcon::SkipNext) {
            painter.translate(24, 0);
            painter.scale(-1, 1);
        }
        QPainterPath triangle;
        triangle.moveTo(18, 6);
        triangle.lineTo(18, 18);
        triangle.lineTo(8.5, 12);
        triangle.closeSubpath();
        fill(triangle);
        painter.drawLine(QPointF(6.5, 6), QPointF(6.5, 18));
        break;
    }
    case PlayerIcon::Replay:
    case PlayerIcon::Forward:
        // The helper has undone its mirror by the time it returns, so the number below reads the
        // right way round for Replay too.
        circularArrow(painter, icon == PlayerIcon::Forward, color);
        {
            QFont font;
            // Seven grid units, not screen pixels: at a side of 48 the digits are 14 pixels high.
            font.setPixelSize(7);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(QRectF(4, 7, 16, 10), Qt::AlignCenter, QStringLiteral("10"));
        }
        break;
    case PlayerIcon::HighQuality: {
        painter.drawRoundedRect(QRectF(3, 5, 18, 14), 2.5, 2.5);
        QPen thin = pen;
        thin.setWidthF(1.6);
        painter.setPen(thin);
        painter.drawLine(QPointF(7, 9), QPointF(7, 15));
        painter.drawLine(QPointF(10.5, 9), QPointF(10.5, 15));
        painter.drawLine(QPointF(7, 12), QPointF(10.5, 12));
        painter.drawRoundedRect(QRectF(13, 9, 4.5, 6), 1.2, 1.2);
        painter.drawLine(QPointF(16.2, 14), QPointF(18, 16));
        break;
    }
    case PlayerIcon::Check:
        painter.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(9.5, 17), QPointF(19, 7.5)}));
        break;
    case PlayerIcon::CheckFilled: {
        QPainterPath disc;
        disc.addEllipse(QRectF(2.5, 2.5, 19, 19));
        fill(disc);
        QPen dark(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // The tick is cut out of the disc rather than drawn on it, so what lies behind the icon
        // shows through; the pen counts for its width and shape, not its colour.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(dark);
        painter.drawPolyline(QPolygonF({QPointF(7.5, 12.3), QPointF(10.6, 15.4), QPointF(16.5, 9)}));
        break;
    }
    case PlayerIcon::Headphones:
        // drawArc takes sixteenths of a degree, so this is the upper half of the circle, from
        // three o'clock over the top to nine.
        painter.drawArc(QRectF(4, 4, 16, 16), 0, 180 * 16);
        painter.drawLine(QPointF(4, 12), QPointF(4, 16));
        painter.drawLine(QPointF(20, 12), QPointF(20, 16));
        painter.drawRoundedRect(QRectF(4, 13, 4, 7), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(16, 13, 4, 7), 1.5, 1.5);
        break;
    case PlayerIcon::Equalizer:
        painter.drawLine(QPointF(6, 20), QPointF(6, 11));
        painter.drawLine(QPointF(10, 20), QPointF(10, 5));
        painter.drawLine(QPointF(14, 20), QPointF(14, 9));
        painter.drawLine(QPointF(18, 20), QPointF(18, 14));
        break;
    case PlayerIcon::Subtitles:
        subtitlesBox(painter, color, true);
        break;
    case PlayerIcon::SubtitlesOutlined:
    case PlayerIcon::SubtitlesShow:
        subtitlesBox(painter, color, false);
        break;
    case PlayerIcon::SubtitlesHide:
        subtitlesBox(painter, color, false);
        painter.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case PlayerIcon::NewFolder: {
        painter.drawPolyline(QPolygonF({QPointF(20.5, 11), QPointF(20.5, 7.5), QPointF(11.5, 7.5), QPointF(9.5, 5),
                                        QPointF(3.5, 5), QPointF(3.5, 19), QPointF(13, 19)}));
        painter.drawLine(QPointF(18, 14), QPointF(18, 21));
        painter.drawLine(QPointF(14.5, 17.5), QPointF(21.5, 17.5));
        break;
    }
    case PlayerIcon::Minus:
        painter.drawLine(QPointF(5.5, 12), QPointF(18.5, 12));
        break;
    case PlayerIcon::Plus:
        painter.drawLine(QPointF(5.5, 12), QPointF(18.5, 12));
        painter.drawLine(QPointF(12, 5.5), QPointF(12, 18.5));
        break;
    case PlayerIcon::VolumeDown:
    case PlayerIcon::VolumeLow:
        speaker(painter, color);
        // From -60 to +60 degrees, the right-hand side of the circle: a wave leaving the speaker.
        painter.drawArc(QRectF(10, 8.5, 7, 7), -60 * 16, 120 * 16);
        break;
    case PlayerIcon::VolumeUp:
    case PlayerIcon::VolumeHigh:
        speaker(painter, color);
        painter.drawArc(QRectF(10, 8.5, 7, 7), -60 * 16, 120 * 16);
        painter.drawArc(QRectF(9, 4.5, 12, 15), -60 * 16, 120 * 16);
        break;
    case PlayerIcon::VolumeMuted:
        speaker(painter, color);
        painter.drawLine(QPointF(15, 9.5), QPointF(20, 14.5));
        painter.drawLine(QPointF(20, 9.5), QPointF(15, 14.5));
        break;
    case PlayerIcon::Diagnostics:
        painter.drawRoundedRect(QRectF(7.5, 7, 9, 13), 4.5, 4.5);
        painter.drawLine(QPointF(12, 11), QPointF(12, 20));
        painter.drawLine(QPointF(4, 11), QPointF(7.5, 12));
        painter.drawLine(QPointF(20, 11), QPointF(16.5, 12));
        painter.drawLine(QPointF(4, 17), QPointF(7.5, 16));
        painter.drawLine(QPointF(20, 17), QPointF(16.5, 16));
        painter.drawLine(QPointF(9, 4), QPointF(10.5, 6.5));
        painter.drawLine(QPointF(15, 4), QPointF(13.5, 6.5));
        break;
    // An enumerator handled neither here nor in sharedIcon draws nothing, and playerIconPixmap
    // would cache that empty picture.
    default:
        break;
    }
    painter.restore();
}

QPixmap playerIconPixmap(PlayerIcon icon, int size, const QColor &color, qreal ratio)
{
    // Everything the picture depends on is in the key, the colour with its alpha; an input added
    // to the drawing must be added here, or callers would get a picture made for another value.
    const QString key = QStringLiteral("player-icon:%1:%2:%3:%4").arg(int(icon)).arg(size).arg(color.rgba()).arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Device pixels: size 24 at ratio 1.5 gives 36 by 36. With the ratio set before the painter
    // opens, drawing stays in logical units.
    pixmap = QPixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintPlayerIcon(painter, icon, QRectF(0, 0, size, size), color);
    // Ended before the pixmap is copied into the cache, as a pixmap should not be shared while a
    // painter is active on it.
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
