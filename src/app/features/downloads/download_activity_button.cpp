/*
 * Floats a round button over a layer while downloads run, showing the first one's progress and,
 * for more than one, their number. Changes in the download manager or in the player depth lead to
 * rebuild(), which works out the running set, visibility, ring and position. Mouse events either
 * open the downloads screen or drag the button sideways, and a drag far enough slides it out and
 * records the running ids as dismissed. The position is the corner place plus m_offset, which drag
 * and animation both set through setOffset().
 */
#include "features/downloads/download_activity_button.h"

#include "core/async.h"
#include "core/theme.h"
#include "core/utils.h"
#include "features/downloads/download_glyphs.h"
#include "features/downloads/downloads_screen.h"
#include "features/downloads/open_downloads.h"
#include "shared/navigation.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// The box holds the circle and, over its top end corner, the badge.
constexpr int kBadgeOverhang = 6;
constexpr int kBox = GlobalDownloadActivityButton::kDiameter + kBadgeOverhang;
constexpr int kDragThreshold = 6;
constexpr QRgb kBadgeColor = 0xFFEF4444;

} // namespace

QList<ManagedDownloadPtr> activeDownloadItems(const DownloadManager &manager)
{
    QList<ManagedDownloadPtr> active;
    for (const ManagedDownloadPtr &item : manager.items()) {
        if (item->state() == DownloadState::downloading)
            active.append(item);
    }
    return active;
}

GlobalDownloadActivityButton::GlobalDownloadActivityButton(QWidget *layer, DownloadButtonTimings timings)
    : QWidget(layer), m_timings(timings), m_layer(layer), m_slide(new QVariantAnimation(this)),
      m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("global-download-activity-button"));
    setAccessibleName(QStringLiteral("دانلودها"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kBox, kBox);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setOffset(v.toDouble()); });
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1100);
    // Loops until stopped; rebuild() and the ring item's signal start and stop it, so it runs just
    // while the shown download has no known size.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (layer)
        layer->installEventFilter(this);
    connect(&downloads(), &DownloadManager::changed, this, &GlobalDownloadActivityButton::rebuild);
    connect(&playerScreenDepth(), &IntNotifier::changed, this, &GlobalDownloadActivityButton::rebuild);
    rebuild();
}

GlobalDownloadActivityButton::~GlobalDownloadActivityButton() = default;

// Safe to call at any time, as it derives everything from the current downloads, the player depth
// and the dismissed ids. A changed list of running downloads also cancels a slide or drag in
// progress.
void GlobalDownloadActivityButton::rebuild()
{
    const QList<ManagedDownloadPtr> active = activeDownloadItems(downloads());
    QSet<QString> ids;
    QStringList ordered;
    for (const auto &item : active) {
        ids.insert(item->id());
        ordered.append(item->id());
    }
    // Ids in list order, so the same downloads in another order also make a new key.
    // animateOffset() compares this key to notice that the list changed during a slide.
    const QString key = QStringLiteral("download-indicator-") + ordered.join(QLatin1Char('-'));
    if (key != m_key) {
        m_key = key;
        m_slide->stop();
        m_dragging = false;
        m_pressed = false;
        setOffset(0);
    }
    m_runningIds = ids;
    m_running = int(active.size());
    // Contains is a subset test here. After dismissing a and b, the button stays hidden while just
    // a runs, but a and c together bring it back because c was not dismissed.
    const bool show = playerScreenDepth().value() < 1 && !active.isEmpty() && !m_dismissedIds.contains(ids);

    // A hidden button follows no download, which also ends the spinner below.
    const ManagedDownloadPtr ring = show ? active.first() : nullptr;
    if (ring != m_ringItem) {
        // The old item may go on downloading, so its signal is cut before another is followed.
        disconnect(m_ringConnection);
        m_ringItem = ring;
        if (ring)
            m_ringConnection = connect(ring.get(), &ManagedDownload::changed, this, [this] {
                // The size can become known after the download starts. This switches between
                // spinner and progress arc without waiting for a rebuild.
                const bool unknown = m_ringItem && m_ringItem->totalBytes() < 1;
                if (unknown != (m_spin->state() == QAbstractAnimation::Running))
                    unknown ? m_spin->start() : m_spin->stop();
                update();
            });
    }
    const bool unknown = ring && ring->totalBytes() < 1;
    if (!unknown)
        m_spin->stop();
    else if (m_spin->state() != QAbstractAnimation::Running)
        m_spin->start();
    place();
    setVisible(show);
    if (show)
        raise();
    update();
}

QRect GlobalDownloadActivityButton::circleGeometry() const
{
    return QRect(x() + kBadgeOverhang, y() + kBadgeOverhang, kDiameter, kDiameter);
}

void GlobalDownloadActivityButton::place()
{
    if (!m_layer)
        return;
    // The end edge of a right-to-left window is its left one.
    const bool rtl = m_layer->layoutDirection() == Qt::RightToLeft;
    const int circleX = rtl ? kEndMargin : m_layer->width() - kEndMargin - kDiameter;
    const int circleY = m_layer->height() - kBottomMargin - kDiameter;
    // The widget is larger than the circle by the badge's overhang at the left and top, so its
    // corner lies that much before the circle's. circleGeometry() adds the same amount back.
    move(circleX - kBadgeOverhang + int(m_offset), circleY - kBadgeOverhang);
}

bool GlobalDownloadActivityButton::eventFilter(QObject *watched, QEvent *event)
{
    // The button is in no layout, so it has to follow the layer's size and direction itself.
    if (watched == m_layer && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        place();
    return QWidget::eventFilter(watched, event);
}

void GlobalDownloadActivityButton::setOffset(double offset)
{
    m_offset = offset;
    place();
}

// Slides from the present offset to the target, and with dismissAfter hides the button at the end.
// The handler of the previous slide is disconnected first, or it would run again when this one
// finishes.
void GlobalDownloadActivityButton::animateOffset(double target, std::chrono::milliseconds duration, bool dismissAfter)
{
    m_slide->stop();
    disconnect(m_slide, &QVariantAnimation::finished, this, nullptr);
    const QString key = m_key;
    connect(m_slide, &QVariantAnimation::finished, this, [this, dismissAfter, key] {
        // If the running downloads changed during the slide, the gesture was meant for another set
        // and dismisses nothing.
        if (!dismissAfter || key != m_key)
            return;
        m_dismissedIds = m_runningIds;
        // rebuild() resets the offset just when the key changes, and here it has not, so the
        // button is put back home for its next appearance.
        setOffset(0);
        rebuild();
        Q_EMIT dismissed();
    });
    m_slide->setStartValue(m_offset);
    m_slide->setEndValue(target);
    // A timing of zero or less becomes 1 millisecond, so a real slide still runs.
    m_slide->setDuration(std::max(1, int(duration.count())));
    // OutBack shoots a little past the target before settling, which gives the spring; InCubic
    // gathers speed on the way out.
    m_slide->setEasingCurve(dismissAfter ? QEasingCurve::InCubic : QEasingCurve::OutBack);
    m_slide->start();
}

void GlobalDownloadActivityButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_slide->stop();
    m_pressed = true;
    m_dragging = false;
    // The present offset is taken off so that a button caught in mid-slide does not jump: pressed
    // at x 500 with offset 30, this holds 470, and moving to 510 gives an offset of 40.
    m_pressAt = event->globalPosition() - QPointF(m_offset, 0);
    event->accept();
}

void GlobalDownloadActivityButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const double dx = event->globalPosition().x() - m_pressAt.x();
    // Below 6 pixels the press still counts as a click. Once passed, dragging stays on even if the
    // pointer returns to the start.
    if (!m_dragging && std::abs(dx) >= kDragThreshold)
        m_dragging = true;
    if (m_dragging)
        setOffset(dx);
}

void GlobalDownloadActivityButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (!m_dragging) {
        // The strip at the top and left that exists for the badge's overhang does not open the
        // screen.
        if (QRectF(kBadgeOverhang, kBadgeOverhang, kDiameter, kDiameter).contains(event->position()))
            open();
        return;
    }
    m_dragging = false;
    if (std::abs(m_offset) > kDiameter * kDismissFraction) {
        // Carries on in the direction of the drag, by the margin, the box and 40 more.
        const double out = (m_offset < 0 ? -1 : 1) * (kEndMargin + kBox + 40.0);
        animateOffset(m_offset + out, m_timings.slideOut, true);
    } else {
        animateOffset(0, m_timings.springBack, false);
    }
}

void GlobalDownloadActivityButton::open()
{
    Navigator *navigator = rootNavigatorKey().navigator();
    // Without a navigator there is nowhere to push the screen, and the click is ignored.
    if (!navigator)
        return;
    spawn(navigator->push(fastRoute([](Navigator *) { return createDownloadsScreen(true, nullptr); })));
}

void GlobalDownloadActivityButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(kBadgeOverhang, kBadgeOverhang, kDiameter, kDiameter);
    // A soft shadow under the circle.
    p.setPen(Qt::NoPen);
    // Four circles, 4 down to 1 pixels larger and 3 lower, overlap. Where all four lie on each
    // other their 0.06 adds up to about 0.22, and it fades outwards.
    for (int i = 4; i >= 1; --i) {
        p.setBrush(Theme::black(0.06));
        p.drawEllipse(circle.adjusted(-i, -i + 3, i, i + 3));
    }
    p.setBrush(Theme::accentGradient(circle.topRight(), circle.bottomLeft()));
    p.drawEllipse(circle);

    const qreal inset = (kDiameter - kRingDiameter) / 2.0;
    const QRectF ring = circle.adjusted(inset, inset, -inset, -inset);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::white(0.22), 2.5));
    p.drawEllipse(ring);
    QPen arc(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    if (m_ringItem) {
        if (m_ringItem->totalBytes() < 1) {
            // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, so 90
            // is the top. Taking the spin value away turns the 100 degree arc clockwise.
            const int startAngle = int((90 - m_spin->currentValue().toDouble()) * 16);
            p.drawArc(ring, startAngle, -100 * 16);
        } else if (const double progress = m_ringItem->progress(); progress > 0) {
            // Negative for clockwise: a progress of 0.25 draws -1440 sixteenths, a quarter turn
            // from the top.
            p.drawArc(ring, 90 * 16, -int(progress * 360 * 16));
        }
    }
    const QRectF icon(circle.center().x() - 13.5, circle.center().y() - 13.5, 27, 27);
    paintIcon(p, DownloadGlyph::Download, icon, Qt::white);

    if (m_running > 1) {
        const QString count = faDigits(m_running);
        const QFont font = Theme::font(Theme::TextStyle::LabelSmall, QFont::Bold);
        // At least as wide as it is high, so a short number sits in a circle; a text 22 wide
        // stretches the badge to 32.
        const qreal w = std::max<qreal>(20, QFontMetrics(font).horizontalAdvance(count) + 10);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF badge(rtl ? 0 : kBox - w, 0, w, 20);
        p.setPen(QPen(Theme::color(Theme::kBackground), 1.5));
        p.setBrush(QColor(kBadgeColor));
        p.drawRoundedRect(badge, 10, 10);
        p.setPen(Qt::white);
        p.setFont(font);
        p.drawText(badge, Qt::AlignCenter, count);
    }
}

QWidget *createDownloadActivityButton(QWidget *overlay)
{
    // The overlay is both the Qt parent, which deletes the button, and the layer it is positioned
    // in.
    return new GlobalDownloadActivityButton(overlay);
}
