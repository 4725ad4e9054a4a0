/*
 * Draws the hero's play control and runs one playback request at a time. A click on the plain
 * pill, or on the theme's own button where the look supplies one, starts play(), which marks the
 * control busy, awaits the player entry and returns to idle if the widget still exists. restyle()
 * chooses which button stands at the origin and fits the widget to it. The outer widget holds the
 * busy state and passes it to both buttons, so either can take over while a request is running.
 */
#include "features/detail/post_hero_play_button.h"

#include "core/async.h"
#include "core/theme.h"
#include "features/detail/detail_looks.h"
#include "features/playback/open_player.h"
#include "features/special_experience/open_experience.h"
#include "shared/controls.h"
#include "shared/hero_backdrop.h"
#include "shared/icons.h"
#include "shared/paint_cache.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The pill of the plain play button.
class PlayPill : public QAbstractButton {
public:
    // The backdrop is borrowed and may be null; the two animations are children of the pill. They
    // only ask for repaints, and painting reads their current values.
    explicit PlayPill(HeroBackdrop *backdrop, QWidget *parent) : QAbstractButton(parent), m_backdrop(backdrop), m_fade(new QVariantAnimation(this)), m_spin(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("post-hero-play-button"));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("پخش یا ادامه تماشا"));
        setAccessibleName(QStringLiteral("پخش یا ادامه تماشا"));
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        m_fade->setDuration(160);
        connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(1000);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        if (backdrop)
            connect(backdrop, &HeroBackdrop::changed, this, qOverload<>(&QWidget::update));
    }
    void setLook(const DetailLook &look)
    {
        m_style = look.playPill;
        m_accent = DetailLooks::playAccent(look);
        setFixedSize(contentWidth(m_busy), 62);
        update();
    }
    // An unchanged state returns early, so a repeated call does not restart the fade. The width
    // jumps to the new state's at once, while the contents cross-fade for 160 ms.
    void setBusy(bool busy)
    {
        if (busy == m_busy)
            return;
        m_busy = busy;
        setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
        m_fade->start();
        if (busy)
            m_spin->start();
        else
            m_spin->stop();
        setFixedSize(contentWidth(busy), 62);
    }
    bool busy() const { return m_busy; }
    QColor accent() const { return m_accent; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter target(this);
        m_paintCache.draw(target, this, paintKey(), [&](QPainter &painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            const qreal border = m_style.borderWidth;
            // Half the border width is taken off each side so the stroke stays inside the widget.
            // With a border of 1 the box is 61 high, and without a set radius the ends round at
            // 30.5.
            const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
            const qreal radius = m_style.radius.value_or(box.height() / 2);
            QPainterPath shape;
            shape.addRoundedRect(box, radius, radius);
            if (m_backdrop && !m_backdrop->isEmpty())
                m_backdrop->paint(painter, this, shape);
            painter.setPen(QPen(Theme::withAlpha(m_accent, m_style.borderAlpha), border));
            painter.setBrush(m_style.fill);
            painter.drawPath(shape);
            // A fade that is not running counts as finished, so a pill that has never changed
            // state paints its content at full opacity.
            const double t = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
            painter.setOpacity(t);
            paintContent(painter, m_busy);
            // The outgoing content fades as the new one appears: at t = 0.25 the new is at 0.25
            // and the old at 0.75.
            if (t < 1) {
                painter.setOpacity(1 - t);
                paintContent(painter, !m_busy);
            }
        });
        // The focus ring goes straight to the widget, outside the keyed drawing, which is why
        // paintKey() has no focus term.
        const QRectF box = QRectF(rect());
        paintFocusRing(target, this, box, m_style.radius.value_or(box.height() / 2));
    }
    // While busy, the release only lifts the pressed state. Skipping the base handler means no
    // click is emitted.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_busy) {
            setDown(false);
            return;
        }
        QAbstractButton::mouseReleaseEvent(event);
    }

private:
    int startPadding() const { return m_style.startPadding; }
    int endPadding() const { return m_style.endPadding; }
    QFont labelFont() const
    {
        QFont font = Theme::font(Theme::TextStyle::TitleMedium, QFont::ExtraBold);
        font.setPixelSize(17);
        return font;
    }
    int contentWidth(bool busy) const
    {
        if (busy)
            return 108;
        const int text = int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(QStringLiteral("پخش"))));
        return startPadding() + 32 + 9 + text + endPadding();
    }
    void paintContent(QPainter &painter, bool busy)
    {
        if (busy) {
            // The 26-pixel ring box is inset by half the 2.5 pen, leaving 23.5.
            const QRectF ring(width() / 2.0 - 13 + 1.25, height() / 2.0 - 13 + 1.25, 23.5, 23.5);
            painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign turns
            // the ring clockwise: 90 degrees gives -1440. The 270-degree span leaves a quarter
            // open.
            const int start = int(-m_spin->currentValue().toDouble() * 16);
            painter.drawArc(ring, start, 270 * 16);
            return;
        }
        // Right to left: the icon at the start, then the word.
        const int w = contentWidth(false);
        // Centres the idle content in the current width, which is still the busy 108 while the
        // word fades out after a click.
        const qreal iconLeft = width() - (width() - w) / 2.0 - startPadding() - 32;
        paintIcon(painter, AppIcon::Play, QRectF(iconLeft, (height() - 32) / 2.0, 32, 32), Qt::white);
        painter.setFont(labelFont());
        painter.setPen(m_style.text);
        const QRectF text(iconLeft - 9 - 200, 0, 200, height());
        painter.drawText(text, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, QStringLiteral("پخش"));
    }

    // Must cover every value the keyed drawing reads; a new input to the painting needs a term
    // here.
    quint64 paintKey() const
    {
        const double fade = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
        // The angle counts only while the ring is visible, so an idle pill's key stays constant.
        const double spin = m_busy || fade < 1 ? m_spin->currentValue().toDouble() : 0.0;
        return qHashMulti(0, m_busy, m_accent.rgba(), m_style.fill.rgba(), m_style.text.rgba(), m_style.borderWidth,
                          m_style.borderAlpha, m_style.radius.value_or(-1), fade, spin, isDown(), underMouse(),
                          m_backdrop ? m_backdrop->generation() : -1);
    }

    HeroBackdrop *m_backdrop;
    QVariantAnimation *m_fade;
    QVariantAnimation *m_spin;
    QColor m_accent = DetailPageRoles().playAccent;
    DetailLook::PlayPill m_style;
    bool m_busy = false;
    PaintCache m_paintCache;
};


} // namespace

PostHeroPlayButton::PostHeroPlayButton(const Resource &post, HeroBackdrop *backdrop, QWidget *parent)
    : QWidget(parent), m_post(post)
{
    setObjectName(QStringLiteral("post-hero-play"));
    auto *pill = new PlayPill(backdrop, this);
    m_pill = pill;
    connect(m_pill, &QAbstractButton::clicked, this, [this] { spawn(play()); });
    new ExperienceScopeWatcher(this, [this] { restyle(); });
    // New roles reach the pill even when a themed button hides it, but only a visible pill sets
    // the outer size.
    DetailLooks::followDetailRoles(this, [this] {
        static_cast<PlayPill *>(m_pill)->setLook(DetailLook::of(this));
        if (!m_themed)
            setFixedSize(m_pill->size());
    });
    restyle();
}

QAbstractButton *PostHeroPlayButton::pill() const
{
    return m_themed ? nullptr : m_pill;
}

void PostHeroPlayButton::restyle()
{
    const DetailLook look = DetailLook::of(this);
    ThemedPieces::ThemedPlayButton *themed = nullptr;
    const auto action = [self = QPointer(this)] {
        if (self)
            spawn(self->play());
    };
    if (look.playButton)
        themed = look.playButton(m_busy, action);
    // Deleting the old button clears the QPointer before the new one, or null, is stored.
    delete m_themed;
    m_themed = themed;
    static_cast<PlayPill *>(m_pill)->setLook(look);
    QWidget *shown = m_pill;
    // A themed button bears the play button's key in its place; the hidden pill gives it up.
    m_pill->setObjectName(themed ? QStringLiteral("post-hero-play-pill") : QStringLiteral("post-hero-play-button"));
    if (themed) {
        // setParent() hides a widget, so show() has to follow it.
        themed->setParent(this);
        themed->show();
        m_pill->hide();
        shown = themed;
    } else {
        m_pill->show();
    }
    shown->move(0, 0);
    setFixedSize(shown->size().expandedTo(shown->minimumSize()));
}

// The hidden pill is kept in step too, because restyle() may show it again without passing it the
// busy state.
void PostHeroPlayButton::setBusy(bool busy)
{
    m_busy = busy;
    static_cast<PlayPill *>(m_pill)->setBusy(busy);
    if (m_themed)
        m_themed->setBusy(busy);
    else
        setFixedSize(m_pill->size());
}

// The busy flag is set before the wait, so a second call made meanwhile returns at once, whichever
// button it came from.
QCoro::Task<> PostHeroPlayButton::play()
{
    if (m_busy)
        co_return;
    setBusy(true);
    // The widget can be destroyed during the wait, so it is touched afterwards only through this
    // pointer.
    QPointer self(this);
    // The player's entry reports its own failures; the button only goes back to idle.
    co_await playPostFromLastPosition(this, m_post);
    if (self)
        self->setBusy(false);
}
