#include "shared/icons.h"

#include "shared/icons_p.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

bool followsReadingDirection(AppIcon icon)
{
    return icon == AppIcon::ChevronStart || icon == AppIcon::ChevronEnd || icon == AppIcon::ArrowBack
        || icon == AppIcon::Login || icon == AppIcon::Send || icon == AppIcon::Reply;
}

QPainterPath cloud()
{
    QPainterPath path;
    path.moveTo(7, 18.5);
    path.cubicTo(4.6, 18.5, 3, 16.7, 3, 14.7);
    path.cubicTo(3, 12.7, 4.6, 11.1, 6.6, 11);
    path.cubicTo(7.3, 8.4, 9.5, 6.5, 12.2, 6.5);
    path.cubicTo(15.3, 6.5, 17.8, 8.9, 18, 11.9);
    path.cubicTo(19.8, 12.2, 21, 13.7, 21, 15.4);
    path.cubicTo(21, 17.1, 19.6, 18.5, 17.9, 18.5);
    path.closeSubpath();
    return path;
}

} // namespace

QPainterPath iconStar(QPointF centre, qreal radius)
{
    QPainterPath path;
    const qreal waist = radius * 0.28;
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
    path.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
    path.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
    path.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
    path.closeSubpath();
    return path;
}

void paintIcon(QPainter &painter, AppIcon icon, const QRectF &box, const QColor &color, bool rightToLeft)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    // Drawn for left-to-right reading; mirrored where the icon follows the reading direction.
    bool mirror = rightToLeft && followsReadingDirection(icon);
    if (icon == AppIcon::ChevronEnd)
        mirror = !mirror;
    if (mirror) {
        painter.translate(24, 0);
        painter.scale(-1, 1);
    }

    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    auto fill = [&](const QPainterPath &path) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(path);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    };
    const QRectF ring(3, 3, 18, 18);
    const auto arrowDown = [&](double top, double bottom) {
        painter.drawLine(QPointF(12, top), QPointF(12, bottom));
        painter.drawPolyline(QPolygonF({QPointF(7.5, bottom - 4.5), QPointF(12, bottom), QPointF(16.5, bottom - 4.5)}));
    };

    switch (icon) {
    case AppIcon::Search:
        painter.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        painter.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case AppIcon::Notifications: {
        QPainterPath bell;
        bell.moveTo(6.5, 16.5);
        bell.lineTo(6.5, 11);
        bell.cubicTo(6.5, 7.7, 8.9, 5.3, 12, 5.3);
        bell.cubicTo(15.1, 5.3, 17.5, 7.7, 17.5, 11);
        bell.lineTo(17.5, 16.5);
        painter.drawPath(bell);
        painter.drawLine(QPointF(4.5, 16.8), QPointF(19.5, 16.8));
        painter.drawLine(QPointF(10.3, 19.8), QPointF(13.7, 19.8));
        painter.drawLine(QPointF(12, 3.2), QPointF(12, 5));
        break;
    }
    case AppIcon::Person: {
        QPainterPath body;
        body.addEllipse(QPointF(12, 8), 3.8, 3.8);
        body.moveTo(4.5, 20);
        body.cubicTo(4.5, 15.8, 8.2, 13.8, 12, 13.8);
        body.cubicTo(15.8, 13.8, 19.5, 15.8, 19.5, 20);
        body.closeSubpath();
        fill(body);
        break;
    }
    case AppIcon::ExpandMore:
        painter.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
        break;
    case AppIcon::ChevronStart:
    case AppIcon::ChevronEnd:
        painter.drawPolyline(QPolygonF({QPointF(15, 6), QPointF(9, 12), QPointF(15, 18)}));
        break;
    case AppIcon::ArrowBack:
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        painter.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
        break;
    case AppIcon::Sparkle: {
        QPainterPath stars = iconStar(QPointF(10, 13.5), 7);
        stars.addPath(iconStar(QPointF(18.2, 5.8), 3));
        stars.addPath(iconStar(QPointF(19, 17.5), 2));
        fill(stars);
        break;
    }
    case AppIcon::CloudOff:
        painter.drawPath(cloud());
        painter.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case AppIcon::Refresh: {
        QPainterPath arc;
        arc.arcMoveTo(QRectF(5, 5, 14, 14), 60);
        arc.arcTo(QRectF(5, 5, 14, 14), 60, 300);
        painter.drawPath(arc);
        QPainterPath head;
        head.moveTo(19.6, 3.6);
        head.lineTo(19.6, 9.2);
        head.lineTo(14.2, 8.2);
        head.closeSubpath();
        fill(head);
        break;
    }
    case AppIcon::Movie:
        painter.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        painter.drawLine(QPointF(7.5, 5), QPointF(7.5, 19));
        painter.drawLine(QPointF(16.5, 5), QPointF(16.5, 19));
        painter.drawLine(QPointF(3, 12), QPointF(7.5, 12));
        painter.drawLine(QPointF(16.5, 12), QPointF(21, 12));
        break;
    case AppIcon::Login:
        painter.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(19, 4), QPointF(19, 20), QPointF(13, 20)}));
        painter.drawLine(QPointF(4, 12), QPointF(14.5, 12));
        painter.drawPolyline(QPolygonF({QPointF(10.5, 8), QPointF(14.5, 12), QPointF(10.5, 16)}));
        break;
    case AppIcon::Close:
        painter.drawLine(QPointF(6, 6), QPointF(18, 18));
        painter.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case AppIcon::Play: {
        QPainterPath triangle;
        triangle.moveTo(8, 5);
        triangle.lineTo(19, 12);
        triangle.lineTo(8, 19);
        triangle.closeSubpath();
        fill(triangle);
        break;
    }
    case AppIcon::ClosedCaption: {
        painter.drawRoundedRect(QRectF(3, 5, 18, 14), 2.5, 2.5);
        QPen thin = pen;
        thin.setWidthF(1.7);
        painter.setPen(thin);
        for (qreal x : {9.0, 15.5}) {
            QPainterPath c;
            c.arcMoveTo(QRectF(x - 2.6, 9.4, 5.2, 5.2), 50);
            c.arcTo(QRectF(x - 2.6, 9.4, 5.2, 5.2), 50, 260);
            painter.drawPath(c);
        }
        break;
    }
    case AppIcon::Mic: {
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        fill(capsule);
        QPainterPath arc;
        arc.arcMoveTo(QRectF(5.5, 5.5, 13, 11), 180);
        arc.arcTo(QRectF(5.5, 5.5, 13, 11), 180, 180);
        painter.drawPath(arc);
        painter.drawLine(QPointF(12, 16.5), QPointF(12, 20.5));
        break;
    }
    case AppIcon::OpenInNew:
        painter.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(5, 5), QPointF(5, 19), QPointF(19, 19), QPointF(19, 13)}));
        painter.drawPolyline(QPolygonF({QPointF(14, 5), QPointF(19, 5), QPointF(19, 10)}));
        painter.drawLine(QPointF(19, 5), QPointF(11.5, 12.5));
        break;
    case AppIcon::Visibility:
    case AppIcon::VisibilityOff: {
        QPainterPath eye;
        eye.moveTo(2.5, 12);
        eye.quadTo(12, 2.5, 21.5, 12);
        eye.quadTo(12, 21.5, 2.5, 12);
        painter.drawPath(eye);
        painter.drawEllipse(QPointF(12, 12), 3, 3);
        if (icon == AppIcon::VisibilityOff)
            painter.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case AppIcon::PhoneLock:
        painter.drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2, 2);
        painter.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
        painter.drawRoundedRect(QRectF(9.5, 10, 5, 4.5), 0.8, 0.8);
        painter.drawArc(QRectF(10.3, 7.2, 3.4, 5), 0, 180 * 16);
        break;
    case AppIcon::QrCode: {
        for (const QPointF corner : {QPointF(3.5, 3.5), QPointF(14, 3.5), QPointF(3.5, 14)}) {
            painter.drawRect(QRectF(corner, QSizeF(6.5, 6.5)));
            QPainterPath dot;
            dot.addRect(QRectF(corner + QPointF(2.2, 2.2), QSizeF(2.1, 2.1)));
            fill(dot);
        }
        QPainterPath bits;
        for (const QPointF cell : {QPointF(14, 14), QPointF(17.5, 17.5), QPointF(14, 18.5), QPointF(18.5, 14)})
            bits.addRect(QRectF(cell, QSizeF(2.5, 2.5)));
        fill(bits);
        break;
    }
    case AppIcon::SupportAgent:
        painter.drawArc(QRectF(4.5, 3.5, 15, 15), 0, 180 * 16);
        painter.drawRoundedRect(QRectF(3.5, 10.5, 3, 5.5), 1, 1);
        painter.drawRoundedRect(QRectF(17.5, 10.5, 3, 5.5), 1, 1);
        painter.drawEllipse(QPointF(12, 12), 4, 4.5);
        painter.drawPolyline(QPolygonF({QPointF(19, 16), QPointF(19, 19), QPointF(13.5, 19.5)}));
        break;
    case AppIcon::Email:
        painter.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        painter.drawPolyline(QPolygonF({QPointF(3.5, 6.5), QPointF(12, 13), QPointF(20.5, 6.5)}));
        break;
    case AppIcon::Clock:
        painter.drawEllipse(ring);
        painter.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case AppIcon::Downloading:
        arrowDown(3, 14);
        painter.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)}));
        break;
    case AppIcon::Download:
        arrowDown(4, 16);
        painter.drawLine(QPointF(5.5, 20), QPointF(18.5, 20));
        break;
    case AppIcon::PauseCircle:
        painter.drawEllipse(ring);
        painter.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
        painter.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
        break;
    case AppIcon::PlayCircle:
        painter.drawEllipse(ring);
        painter.drawPolygon(QPolygonF({QPointF(10, 8), QPointF(16, 12), QPointF(10, 16)}));
        break;
    case AppIcon::StopCircle:
        painter.drawEllipse(ring);
        painter.drawRect(QRectF(9, 9, 6, 6));
        break;
    case AppIcon::CheckCircle:
        painter.drawEllipse(ring);
        painter.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
        break;
    case AppIcon::Comment: {
        QPainterPath bubble;
        bubble.moveTo(4, 5);
        bubble.lineTo(20, 5);
        bubble.lineTo(20, 16);
        bubble.lineTo(9, 16);
        bubble.lineTo(5, 20);
        bubble.lineTo(5, 16);
        bubble.lineTo(4, 16);
        bubble.closeSubpath();
        painter.drawPath(bubble);
        painter.drawLine(QPointF(8, 9), QPointF(16, 9));
        painter.drawLine(QPointF(8, 12.5), QPointF(13, 12.5));
        break;
    }
    case AppIcon::Send: {
        QPainterPath plane;
        plane.moveTo(3.5, 4.5);
        plane.lineTo(20.5, 12);
        plane.lineTo(3.5, 19.5);
        plane.lineTo(6, 12);
        plane.closeSubpath();
        painter.drawPath(plane);
        painter.drawLine(QPointF(6, 12), QPointF(12, 12));
        break;
    }
    case AppIcon::Reply: {
        painter.drawPolyline(QPolygonF({QPointF(9.5, 5.5), QPointF(3.5, 11), QPointF(9.5, 16.5)}));
        QPainterPath tail;
        tail.moveTo(3.5, 11);
        tail.lineTo(14, 11);
        tail.cubicTo(18, 11, 20.5, 13.5, 20.5, 18.5);
        painter.drawPath(tail);
        break;
    }
    case AppIcon::FormatQuote: {
        for (qreal x : {4.5, 13.0}) {
            QPainterPath mark;
            mark.addEllipse(QPointF(x + 3, 9.5), 3, 3);
            mark.moveTo(x + 6, 9.5);
            mark.cubicTo(x + 6, 14, x + 4, 17, x + 1, 18.5);
            mark.lineTo(x + 0.5, 17.3);
            mark.cubicTo(x + 2.5, 16, x + 3.5, 14.5, x + 3.6, 12.5);
            mark.closeSubpath();
            fill(mark);
        }
        break;
    }
    case AppIcon::ThumbUp:
    case AppIcon::ThumbDown: {
        painter.save();
        if (icon == AppIcon::ThumbDown) {
            painter.translate(0, 24);
            painter.scale(1, -1);
        }
        painter.drawRect(QRectF(3, 10, 3.5, 10));
        QPainterPath hand;
        hand.moveTo(6.5, 10);
        hand.lineTo(10.5, 3.5);
        hand.cubicTo(12.5, 3.5, 13.5, 5, 13, 7);
        hand.lineTo(12.2, 10);
        hand.lineTo(18.5, 10);
        hand.cubicTo(20, 10, 21, 11.3, 20.7, 12.7);
        hand.lineTo(19.3, 18.5);
        hand.cubicTo(19, 19.5, 18.2, 20, 17.3, 20);
        hand.lineTo(6.5, 20);
        painter.drawPath(hand);
        painter.restore();
        break;
    }
    case AppIcon::Star: {
        QPolygonF points;
        for (int i = 0; i < 10; ++i) {
            const qreal angle = -M_PI / 2 + i * M_PI / 5;
            const qreal radius = i % 2 == 0 ? 9.5 : 4.2;
            points << QPointF(12 + radius * std::cos(angle), 12.8 + radius * std::sin(angle));
        }
        QPainterPath path;
        path.addPolygon(points);
        path.closeSubpath();
        fill(path);
        break;
    }
    case AppIcon::MoodVeryBad:
    case AppIcon::MoodBad:
    case AppIcon::MoodNeutral:
    case AppIcon::MoodGood: {
        painter.drawEllipse(ring);
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(9, 10), 1.3, 1.3);
        painter.drawEllipse(QPointF(15, 10), 1.3, 1.3);
        painter.restore();
        // The mouth bends from a deep frown to a smile.
        const qreal bend = icon == AppIcon::MoodVeryBad ? -3.0 : icon == AppIcon::MoodBad ? -1.6
                           : icon == AppIcon::MoodNeutral ? 0.0 : 2.6;
        const qreal y = bend < 0 ? 16.5 : 14.5;
        QPainterPath mouth;
        mouth.moveTo(8.5, y);
        mouth.quadTo(12, y + bend, 15.5, y);
        painter.drawPath(mouth);
        break;
    }
    case AppIcon::MoreHoriz: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (qreal x : {6.0, 12.0, 18.0})
            painter.drawEllipse(QPointF(x, 12), 2, 2);
        break;
    }
    case AppIcon::PersonAdd: {
        QPainterPath body;
        body.addEllipse(QPointF(10, 8), 3.6, 3.6);
        body.moveTo(3, 20);
        body.cubicTo(3, 15.8, 6.4, 13.8, 10, 13.8);
        body.cubicTo(13.6, 13.8, 17, 15.8, 17, 20);
        body.closeSubpath();
        fill(body);
        painter.drawLine(QPointF(19.5, 6), QPointF(19.5, 12));
        painter.drawLine(QPointF(16.5, 9), QPointF(22.5, 9));
        break;
    }
    case AppIcon::ErrorOutline:
        painter.drawEllipse(ring);
        painter.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        painter.drawPoint(QPointF(12, 16.5));
        break;
    case AppIcon::CancelOutline:
        painter.drawEllipse(ring);
        painter.drawLine(QPointF(9, 9), QPointF(15, 15));
        painter.drawLine(QPointF(15, 9), QPointF(9, 15));
        break;
    case AppIcon::Folder: {
        QPainterPath path;
        path.moveTo(3, 6);
        path.lineTo(9.5, 6);
        path.lineTo(11.5, 8);
        path.lineTo(21, 8);
        path.lineTo(21, 19);
        path.lineTo(3, 19);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case AppIcon::Delete:
        painter.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
        painter.drawPolyline(QPolygonF({QPointF(9.5, 6.5), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(14.5, 6.5)}));
        painter.drawPolygon(QPolygonF({QPointF(6.5, 6.5), QPointF(7.5, 20), QPointF(16.5, 20), QPointF(17.5, 6.5)}));
        painter.drawLine(QPointF(10.5, 10), QPointF(10.5, 16.5));
        painter.drawLine(QPointF(13.5, 10), QPointF(13.5, 16.5));
        break;
    case AppIcon::Settings:
        painter.drawEllipse(QRectF(9, 9, 6, 6));
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            painter.drawLine(QPointF(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)),
                       QPointF(12 + 9 * std::cos(a), 12 + 9 * std::sin(a)));
        }
        painter.drawEllipse(QRectF(5.5, 5.5, 13, 13));
        break;
    case AppIcon::Pause:
        painter.drawLine(QPointF(8.5, 5), QPointF(8.5, 19));
        painter.drawLine(QPointF(15.5, 5), QPointF(15.5, 19));
        break;
    case AppIcon::ClearAll:
        painter.drawLine(QPointF(5, 7), QPointF(19, 7));
        painter.drawLine(QPointF(7, 12), QPointF(21, 12));
        painter.drawLine(QPointF(9, 17), QPointF(23, 17));
        break;
    case AppIcon::Tune:
        painter.drawLine(QPointF(3, 6), QPointF(21, 6));
        painter.drawLine(QPointF(3, 12), QPointF(21, 12));
        painter.drawLine(QPointF(3, 18), QPointF(21, 18));
        painter.setBrush(color);
        painter.drawEllipse(QPointF(15, 6), 2, 2);
        painter.drawEllipse(QPointF(8, 12), 2, 2);
        painter.drawEllipse(QPointF(17, 18), 2, 2);
        break;
    case AppIcon::Calendar:
        painter.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        painter.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        painter.drawLine(QPointF(8, 3), QPointF(8, 7));
        painter.drawLine(QPointF(16, 3), QPointF(16, 7));
        break;
    case AppIcon::ArrowUp:
        painter.drawLine(QPointF(12, 20), QPointF(12, 4));
        painter.drawPolyline(QPolygonF({QPointF(6, 10), QPointF(12, 4), QPointF(18, 10)}));
        break;
    case AppIcon::ArrowDown:
        painter.drawLine(QPointF(12, 4), QPointF(12, 20));
        painter.drawPolyline(QPolygonF({QPointF(6, 14), QPointF(12, 20), QPointF(18, 14)}));
        break;
    case AppIcon::NotificationsActive: {
        QPainterPath bell;
        bell.moveTo(7, 16.5);
        bell.lineTo(7, 11);
        bell.cubicTo(7, 8, 9.2, 5.8, 12, 5.8);
        bell.cubicTo(14.8, 5.8, 17, 8, 17, 11);
        bell.lineTo(17, 16.5);
        bell.lineTo(19.5, 17.5);
        bell.lineTo(4.5, 17.5);
        bell.closeSubpath();
        fill(bell);
        painter.drawLine(QPointF(10.3, 20), QPointF(13.7, 20));
        painter.drawLine(QPointF(12, 3.2), QPointF(12, 5));
        QPainterPath waves;
        waves.arcMoveTo(QRectF(1.5, 4.5, 9, 12), 110);
        waves.arcTo(QRectF(1.5, 4.5, 9, 12), 110, 50);
        waves.arcMoveTo(QRectF(13.5, 4.5, 9, 12), 20);
        waves.arcTo(QRectF(13.5, 4.5, 9, 12), 20, 50);
        painter.drawPath(waves);
        break;
    }
    case AppIcon::BookmarkBorder:
    case AppIcon::BookmarkFilled: {
        QPainterPath mark;
        mark.moveTo(6.5, 3.5);
        mark.lineTo(17.5, 3.5);
        mark.lineTo(17.5, 20.5);
        mark.lineTo(12, 16.5);
        mark.lineTo(6.5, 20.5);
        mark.closeSubpath();
        if (icon == AppIcon::BookmarkFilled)
            fill(mark);
        painter.drawPath(mark);
        break;
    }
    case AppIcon::PlaylistAdd:
        painter.drawLine(QPointF(3.5, 6), QPointF(15.5, 6));
        painter.drawLine(QPointF(3.5, 11), QPointF(15.5, 11));
        painter.drawLine(QPointF(3.5, 16), QPointF(10.5, 16));
        painter.drawLine(QPointF(17, 12.5), QPointF(17, 20.5));
        painter.drawLine(QPointF(13, 16.5), QPointF(21, 16.5));
        break;
    case AppIcon::Share:
        painter.drawLine(QPointF(8.2, 10.9), QPointF(15.8, 7.1));
        painter.drawLine(QPointF(8.2, 13.1), QPointF(15.8, 16.9));
        fill([] { QPainterPath p; p.addEllipse(QPointF(6, 12), 2.6, 2.6); p.addEllipse(QPointF(18, 6), 2.6, 2.6);
                  p.addEllipse(QPointF(18, 18), 2.6, 2.6); return p; }());
        break;
    case AppIcon::CopyAll:
        painter.drawRoundedRect(QRectF(8.5, 3.5, 11, 13), 2, 2);
        painter.drawPolyline(QPolygonF({QPointF(5, 7.5), QPointF(5, 20.5), QPointF(15.5, 20.5)}));
        break;
    case AppIcon::VideoFile:
        painter.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(14.5, 3), QPointF(19, 7.5), QPointF(19, 21), QPointF(6, 21)}));
        fill([] { QPainterPath p; p.moveTo(10, 10.5); p.lineTo(15.5, 14); p.lineTo(10, 17.5); p.closeSubpath(); return p; }());
        break;
    case AppIcon::CardOff:
        painter.drawRoundedRect(QRectF(3, 6, 18, 12.5), 2, 2);
        painter.drawLine(QPointF(3, 10), QPointF(21, 10));
        painter.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 21));
        break;
    case AppIcon::Gift:
        painter.drawRect(QRectF(4, 8.5, 16, 4));
        painter.drawRect(QRectF(5.5, 12.5, 13, 8));
        painter.drawLine(QPointF(12, 8.5), QPointF(12, 20.5));
        painter.drawArc(QRectF(7.5, 4, 4.5, 4.5), 0, 270 * 16);
        painter.drawArc(QRectF(12, 4, 4.5, 4.5), -90 * 16, 270 * 16);
        break;
    case AppIcon::OfflineDownload:
        painter.drawEllipse(ring);
        arrowDown(7.5, 14.5);
        painter.drawLine(QPointF(8, 17), QPointF(16, 17));
        break;
    case AppIcon::DownloadDone:
        painter.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
        painter.drawPolyline(QPolygonF({QPointF(7.5, 10), QPointF(11, 13.5), QPointF(17, 5.5)}));
        break;
    case AppIcon::Broadcast:
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 12), 1.8, 1.8);
        painter.setBrush(Qt::NoBrush);
        for (const QRectF &wave : {QRectF(7.5, 7.5, 9, 9), QRectF(3.5, 3.5, 17, 17)}) {
            painter.drawArc(wave, -45 * 16, 90 * 16);
            painter.drawArc(wave, 135 * 16, 90 * 16);
        }
        break;
    default:
        paintExperienceIcon(painter, icon, color);
        break;
    }
    painter.restore();
}

QIcon makeIcon(AppIcon icon, const QColor &color, int size, bool rightToLeft)
{
    QIcon result;
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintIcon(painter, icon, QRectF(0, 0, size, size), color, rightToLeft);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

IconView::IconView(AppIcon icon, int size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void IconView::setIcon(AppIcon icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintIcon(painter, m_icon, QRectF(rect()), m_color, layoutDirection() == Qt::RightToLeft);
}
