// The overlay's seeking pieces: the ten-second buttons that accelerate while held, with their badge,
// and the seek bar.
#include "core/theme.h"
#include "core/utils.h"
#include "features/playback/player_controls_p.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace std::chrono;

namespace {

// The theme's primary colour, read again at each call so that the played part of the seek bar
// follows the theme in force when it is drawn.
QColor accent()
{
    return Theme::color(Theme::kPrimary);
}

} // namespace

// Seconds added at one tick of a hold. Each limit belongs to the next step: 999 ms gives 10,
// exactly 1000 ms gives 20, and everything from 4 s on gives 120.
int playerAcceleratedSeekSeconds(milliseconds held)
{
    if (held < 1s)
        return 10;
    if (held < 2s)
        return 20;
    if (held < 3s)
        return 30;
    if (held < 4s)
        return 60;
    return 120;
}

namespace {

// The hold's count above a seek button: sign, Persian digits and " ث", left to right.
class SeekBadge : public QWidget {
public:
    explicit SeekBadge(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("player-seek-hold-badge"));
        // The badge may lie over other controls, so it lets their clicks through.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setLayoutDirection(Qt::LeftToRight);
        m_font = Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold);
    }
    // Resizes the badge around its text, 10 pixels at each side and 4 above and below. The width
    // changes with the number, so the caller has to place the badge again afterwards.
    void setText(const QString &text)
    {
        m_text = text;
        const QFontMetrics metrics(m_font);
        resize(metrics.horizontalAdvance(text) + 20, metrics.height() + 8);
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::white(0.18), 1));
        painter.setBrush(Theme::black(0.62));
        // Half a pixel inwards keeps the one-pixel outline whole at the widget's edge; a radius of
        // half the height makes a pill.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        painter.setPen(Qt::white);
        painter.setFont(m_font);
        QTextOption option(Qt::AlignCenter);
        option.setTextDirection(Qt::LeftToRight);
        painter.drawText(QRectF(rect()), m_text, option);
    }

private:
    QString m_text;
    QFont m_font;
};

} // namespace

// A press starts the stopwatch, whose calls to onTime() turn it into a hold after the long-press
// time and then add up seconds. A release before that is an ordinary click; a release after it
// passes the whole sum to seekBy in one call.
PlayerAcceleratingSeekButton::PlayerAcceleratingSeekButton(bool backward, const QString &tooltip, int iconSize,
                                                           int diameter, std::function<void(milliseconds)> seekBy,
                                                           PlayerSeekButtonTimings timings, QWidget *parent)
    : PlayerRoundButton(backward ? AppIcon::Replay10 : AppIcon::Forward10, tooltip, iconSize, diameter, false, parent),
      m_backward(backward), m_seekBy(std::move(seekBy)), m_timings(timings),
      m_stopwatch(new PlayerStopwatch([this](int elapsed) { onTime(elapsed); }, this))
{
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A tap, or the keyboard: a plain ten seconds.
        if (m_seekBy)
            m_seekBy(seconds(m_backward ? -10 : 10));
    });
}

PlayerAcceleratingSeekButton::~PlayerAcceleratingSeekButton()
{
    stopHold(false);
    // The badge is a child of its host or of the button's parent, not of the button, so it has to
    // be deleted here.
    delete m_badge;
}

// Read only when the first hold creates the badge; a badge that exists stays in the host it was
// made for.
void PlayerAcceleratingSeekButton::setBadgeHost(QWidget *host)
{
    m_badgeHost = host;
}

// Empty until the first hold. Ending a hold only hides the badge, so the last count can still be
// read here.
QString PlayerAcceleratingSeekButton::badgeText() const
{
    return m_badge ? static_cast<SeekBadge *>(m_badge.data())->text() : QString();
}

void PlayerAcceleratingSeekButton::mousePressEvent(QMouseEvent *event)
{
    PlayerRoundButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    stopHold(false);
    m_pressed = true;
    m_stopwatch->stop();
    m_stopwatch->start();
}

// The base class gets the release of a tap and turns it into clicked. After a hold it must not, or
// the ten seconds of a click would be added to the held sum.
void PlayerAcceleratingSeekButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        PlayerRoundButton::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (!m_holding) {
        m_stopwatch->stop();
        PlayerRoundButton::mouseReleaseEvent(event);   // a tap: clicked
        return;
    }
    // The end of a long press: no click. Released away from the button, the hold is cancelled.
    const bool inside = rect().contains(event->position().toPoint());
    // Taken before stopHold(), which sets the count to zero.
    const int noted = m_seconds;
    // The base class, which would let the button up, is skipped on this path.
    setDown(false);
    stopHold(true);
    if (inside && noted > 0 && m_seekBy)
        m_seekBy(seconds(m_backward ? -noted : noted));
}

void PlayerAcceleratingSeekButton::hideEvent(QHideEvent *event)
{
    // Hidden mid-press (the controls went away): the press is cancelled.
    m_pressed = false;
    stopHold(false);
    setDown(false);
    PlayerRoundButton::hideEvent(event);
}

// The badge lives in another widget and doesn't move along with the button by itself.
void PlayerAcceleratingSeekButton::moveEvent(QMoveEvent *event)
{
    PlayerRoundButton::moveEvent(event);
    placeBadge();
}

// Waits for the long-press time, then counts from the moment the hold began, not from the press.
// The call that begins the hold adds nothing more.
void PlayerAcceleratingSeekButton::onTime(int elapsedMs)
{
    if (!m_holding) {
        if (elapsedMs >= int(m_timings.longPress.count()))
            beginHold();
        return;
    }
    const int heldMs = elapsedMs - m_holdStartedAt;
    bool grew = false;
    // A late call catches up on the ticks it missed, each at the rate of the present moment. With
    // 500 ms ticks, calls at 500 and 1000 ms make 10 + 10 + 20 = 40 seconds, while a single call
    // at 1000 ms makes 10 + 20 + 20 = 50. The tick must be above zero, or the loop would not end.
    while (heldMs >= m_nextTick) {
        m_nextTick += int(m_timings.tick.count());
        m_seconds += playerAcceleratedSeekSeconds(milliseconds(heldMs));
        grew = true;
    }
    if (grew) {
        static_cast<SeekBadge *>(m_badge.data())
            ->setText((m_backward ? QStringLiteral("\u2212") : QStringLiteral("+")) + faDigits(m_seconds)
                      + QStringLiteral(" ث"));
        // The new text may have changed the width, which the centring depends on.
        placeBadge();
        Q_EMIT accumulatedSecondsChanged(m_seconds);
    }
}

// Starts the count at 10, so letting go before the first tick still seeks as far as a tap. The
// first addition comes one tick after this moment.
void PlayerAcceleratingSeekButton::beginHold()
{
    m_holding = true;
    m_holdStartedAt = int(m_stopwatch->currentTime());
    m_nextTick = int(m_timings.tick.count());
    m_seconds = 10;
    if (!m_badge) {
        // Made at the first hold and kept for later ones; the host owns it as its parent.
        QWidget *host = m_badgeHost ? m_badgeHost.data() : parentWidget();
        m_badge = new SeekBadge(host);
    }
    static_cast<SeekBadge *>(m_badge.data())
        ->setText((m_backward ? QStringLiteral("\u2212") : QStringLiteral("+")) + faDigits(m_seconds) + QStringLiteral(" ث"));
    placeBadge();
    // A child made while its parent is visible stays hidden until shown, and raise() puts it above
    // its siblings.
    m_badge->show();
    m_badge->raise();
    Q_EMIT accumulatedSecondsChanged(m_seconds);
}

// Ends the count without seeking, and does no harm when no hold is running. It leaves m_pressed to
// the callers and doesn't announce the zeroed count.
void PlayerAcceleratingSeekButton::stopHold(bool redraw)
{
    m_stopwatch->stop();
    const bool wasHolding = std::exchange(m_holding, false);
    m_seconds = 0;
    if (m_badge)
        m_badge->hide();
    if (wasHolding && redraw)
        update();
}

// Centres the badge 12 pixels above the round face. The way goes through the window because
// mapTo() needs an ancestor and the host needn't be one of the button, though both must share a
// window. If the top of the face is at (200, 50) in the host, a badge of 60 by 28 goes to (170,
// 10).
void PlayerAcceleratingSeekButton::placeBadge()
{
    if (!m_badge || !m_badge->parentWidget())
        return;
    QWidget *host = m_badge->parentWidget();
    const QPoint top = mapTo(host->window(), QPoint(width() / 2, (height() - diameter()) / 2));
    const QPoint local = host->mapFrom(host->window(), top);
    m_badge->move(local.x() - m_badge->width() / 2, local.y() - 12 - m_badge->height());
}

// ---------------------------------------------------------------------------------------------------

PlayerSeekBar::PlayerSeekBar(std::function<void(milliseconds)> seekTo, QWidget *parent)
    : QWidget(parent), m_seekTo(std::move(seekTo))
{
    setObjectName(QStringLiteral("player-seek-bar"));
    setLayoutDirection(Qt::LeftToRight);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("نوار پیشرفت"));
    // Stays disabled until setValues() brings a duration above zero.
    setEnabled(false);
}

QSize PlayerSeekBar::sizeHint() const
{
    return {240, 20 + 2 * m_margin};
}

QSize PlayerSeekBar::minimumSizeHint() const
{
    return {60, 20 + 2 * m_margin};
}

void PlayerSeekBar::setVerticalMargin(int margin)
{
    if (margin == m_margin)
        return;
    m_margin = margin;
    // The height hint includes the margin twice and the vertical policy is fixed, so the layout
    // has to ask again.
    updateGeometry();
    update();
}

// Position and buffered mark are stored as they come and clamped when read. A running drag
// outlives new positions, but ends when the duration is gone.
void PlayerSeekBar::setValues(milliseconds position, milliseconds duration, milliseconds buffered)
{
    m_position = position.count();
    m_duration = std::max<qint64>(0, duration.count());
    m_buffered = buffered.count();
    if (m_duration <= 0)
        m_drag.reset();
    setEnabled(m_duration > 0);
    repaintIfMoved();
}

// During a drag the pointer's value wins, so playback going on underneath doesn't pull the thumb
// away.
qint64 PlayerSeekBar::value() const
{
    if (m_duration <= 0)
        return 0;
    if (m_drag)
        return qint64(*m_drag);
    return std::clamp<qint64>(m_position, 0, m_duration);
}

qint64 PlayerSeekBar::bufferedMark() const
{
    if (m_duration <= 0)
        return 0;
    // Not below the current value: at 40 s with 30 s reported as buffered, the mark stands at 40
    // s.
    return std::clamp<qint64>(m_buffered, value(), m_duration);
}

QRectF PlayerSeekBar::track() const
{
    const qreal inset = 8;   // half the thumb, so the thumb stays inside at both ends
    return QRectF(inset, height() / 2.0 - 2, std::max<qreal>(0, width() - 2 * inset), 4);
}

qreal PlayerSeekBar::xFor(qint64 v) const
{
    const QRectF t = track();
    return t.left() + t.width() * double(v) / double(maximum());
}

qreal PlayerSeekBar::thumbX() const
{
    return xFor(value());
}

// Turns a pointer position into milliseconds. In a bar 216 wide the track runs from 8 to 208, so
// with a duration of 60000 an x of 58 gives 0.25, or 15000; beyond the ends it gives 0 or the full
// duration.
double PlayerSeekBar::valueAt(qreal x) const
{
    const QRectF t = track();
    if (t.width() <= 0)
        return 0;
    return std::clamp((x - t.left()) / t.width(), 0.0, 1.0) * double(m_duration);
}

// All that the picture's look depends on, with positions in device pixels. On a 200-pixel track at
// ratio 1, an hour moves one pixel in 18 seconds, and updates in between give the same key.
// Anything new that changes the drawing must be added here.
QList<int> PlayerSeekBar::paintedKey() const
{
    const qreal ratio = devicePixelRatioF();
    return {int(std::lround(thumbX() * ratio)), int(std::lround(xFor(bufferedMark()) * ratio)), isEnabled() ? 1 : 0,
            m_drag ? 1 : 0, width(), height()};
}

void PlayerSeekBar::repaintIfMoved()
{
    QList<int> key = paintedKey();
    if (key == m_paintedKey)
        return;
    m_paintedKey = std::move(key);
    update();
}

void PlayerSeekBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // An empty key equals no computed one, so the next repaintIfMoved() is sure to ask for a
    // paint.
    m_paintedKey.clear();
}

void PlayerSeekBar::paintEvent(QPaintEvent *)
{
    m_paintedKey = paintedKey();
    const qreal ratio = devicePixelRatioF();
    // m_paintedKey is what was last asked for, m_pictureKey what the pixmap holds. A paint with an
    // unchanged key, as after being uncovered, only copies the pixmap.
    if (m_pictureKey != m_paintedKey || m_picture.devicePixelRatio() != ratio) {
        m_pictureKey = m_paintedKey;
        m_picture = QPixmap(size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF t = track();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::white(isEnabled() ? 0.24 : 0.12));
        painter.drawRoundedRect(t, 2, 2);
        // Each bar starts at the left end and covers part of the one before, so the order is
        // track, buffered, played, thumb. A disabled bar shows the faint track alone.
        if (isEnabled()) {
            const qreal thumb = thumbX();
            const qreal buffered = xFor(bufferedMark());
            painter.setBrush(Theme::white(0.42));
            painter.drawRoundedRect(QRectF(t.left(), t.top(), buffered - t.left(), t.height()), 2, 2);
            painter.setBrush(accent());
            painter.drawRoundedRect(QRectF(t.left(), t.top(), thumb - t.left(), t.height()), 2, 2);
            painter.setBrush(Qt::white);
            const qreal r = m_drag ? 8 : 6.5;
            painter.drawEllipse(QPointF(thumb, t.center().y()), r, r);
        }
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

// Pressing anywhere on the bar moves the thumb there and begins a drag, but seeks nothing yet.
void PlayerSeekBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_duration <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_drag = valueAt(event->position().x());
    repaintIfMoved();
}

void PlayerSeekBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag)
        return;
    m_drag = valueAt(event->position().x());
    repaintIfMoved();
}

void PlayerSeekBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_drag)
        return;
    const double target = valueAt(event->position().x());
    m_drag = target;
    if (m_seekTo)
        m_seekTo(milliseconds(std::llround(target)));
    // Kept through the callback, so value() reads the target there. From here on the bar shows
    // m_position again, which is the old one until setValues() brings another.
    m_drag.reset();
    repaintIfMoved();
}
