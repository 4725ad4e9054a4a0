/*
 * Plays the applied world's event over the page, driven by a shared artifact controller.
 * RickMortyWorldEvent makes one child for its world and keeps it at its own size. In Froopyland,
 * timers tell the controller when a theft begins and ends, and its changed signal may set off the
 * second theft. In the Microverse, the same signal makes the burn overlay match its views to the
 * controller's burns, restart their fades and repaint what changed. Painting then combines kept
 * pictures of the burns with moving arcs and the flash.
 */
#include "features/special_experience/rick_and_morty/rick_morty_world_events.h"

#include "features/special_experience/experience_kit.h"
#include "features/special_experience/experience_timer.h"
#include "features/special_experience/rick_and_morty/rick_morty_cable.h"
#include "features/special_experience/rick_and_morty/rick_morty_microverse_painters.h"
#include "platform/reduced_motion.h"

#include <QPainter>
#include <QTimer>
#include <QPaintEvent>
#include <QVariantAnimation>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// A fade from 1 to 0 of `ms`; while animations are off it is at 0 from the start.
QVariantAnimation *cooling(QObject *parent, int ms)
{
    // This only sets the fade up. It runs once restart() is called, and the parent owns it.
    auto *tween = new QVariantAnimation(parent);
    tween->setStartValue(1.0);
    tween->setEndValue(0.0);
    tween->setDuration(ms);
    tween->setEasingCurve(ExperienceKit::easing(ExperienceKit::Curve::EaseOutCubic));
    return tween;
}

// Plays the fade from its hot start. The stop comes first because start() does nothing to an
// animation that is already running. With reduced motion it jumps to the last moment instead,
// where the value is 0.
void restart(QVariantAnimation *tween)
{
    tween->stop();
    if (reducedMotion().prefersReducedMotion()) {
        tween->setCurrentTime(tween->duration());
        return;
    }
    tween->start();
}

// A fade that was never started stands at time 0, where its current value would be the hot 1.0, so
// the end value is given instead. One that has run out stands at its full duration and reads 0 by
// itself.
double valueOf(const QVariantAnimation *tween)
{
    return tween->state() == QAbstractAnimation::Stopped && tween->currentTime() == 0 ? tween->endValue().toDouble()
                                                                                         : tween->currentValue().toDouble();
}

} // namespace

RickMortyWorldEvent::RickMortyWorldEvent(RickMortyWorld world, RickMortyArtifactController *artifacts, QWidget *parent)
    : QWidget(parent), m_world(world)
{
    setObjectName(QStringLiteral("rick-morty-world-event"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (world == RickMortyWorld::Microverse)
        m_event = new MicroversePowerEvent(artifacts, this);
    else
        m_event = new FroopyTheftEvent(artifacts, this);
}

void RickMortyWorldEvent::resizeEvent(QResizeEvent *)
{
    m_event->setGeometry(rect());
}

FroopyTheftEvent::FroopyTheftEvent(RickMortyArtifactController *artifacts, QWidget *parent)
    : QWidget(parent), m_artifacts(artifacts)
{
    setObjectName(QStringLiteral("rick-morty-froopy-event"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The markers have no size and paint nothing; their object names carry the state that
    // syncMarkers() writes.
    for (QWidget *&marker : m_markers) {
        marker = new QWidget(this);
        marker->setFixedSize(0, 0);
    }
    if (artifacts)
        connect(artifacts, &RickMortyArtifactController::changed, this, [this] {
            maybeScheduleMetadataTheft();
            syncMarkers();
        });
    syncMarkers();
    // Only the platform's wish counts here, not the other signals of reduced motion.
    const bool reduced = reducedMotion().prefersReducedMotion();
    // Set before anything is scheduled, as both thefts take their length from it. Normally the
    // poster's theft begins at 1600 ms and finishes at 1600 + 1200 = 2800 ms; with reduced motion
    // it is 220 and 230 ms.
    m_grab = reduced ? kReducedGrab : kGrab;
    scheduleTheft(RickMortyArtifact::Poster, m_grab, reduced ? kReducedPosterDelay : kPosterDelay);
    after(reduced ? kReducedMetadataArming : kMetadataArming, [this] {
        // The arming delay counts from the constructor, not from the poster's theft. The check
        // follows at once because the page may have been scrolled already, and then no further
        // change need come to trigger it.
        m_metadataArmed = true;
        maybeScheduleMetadataTheft();
    });
}

FroopyTheftEvent::~FroopyTheftEvent()
{
    // The order matters: timers stop first so none can act any more, then the signal is cut so
    // that a change announced by reset() cannot reach this half-destroyed object.
    for (ExperienceTimer *timer : std::as_const(m_timers))
        timer->stop();
    if (m_artifacts) {
        m_artifacts->disconnect(this);
        // A theft never completes after the world is gone, and every part shows again.
        m_artifacts->reset();
    }
}

// Runs `action` once after `delay`. The timers are children of this widget and stay listed after
// firing so the destructor can stop them all; at most five gather: two for each theft and one for
// the arming.
void FroopyTheftEvent::after(std::chrono::milliseconds delay, std::function<void()> action)
{
    auto *timer = new ExperienceTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(delay);
    connect(timer, &ExperienceTimer::timeout, this, std::move(action));
    m_timers << timer;
    timer->start();
}

// Begin and finish are two separate timers, both counted from now. Each looks at the controller
// again when it fires, since the controller may be gone by then.
void FroopyTheftEvent::scheduleTheft(RickMortyArtifact artifact, std::chrono::milliseconds grab, std::chrono::milliseconds delay)
{
    after(delay, [this, artifact] {
        if (m_artifacts)
            m_artifacts->beginTheft(artifact);
    });
    after(delay + grab, [this, artifact] {
        if (m_artifacts)
            m_artifacts->finishTheft(artifact);
    });
}

// Called on each change of the controller and when the arming delay ends, so whichever condition
// is met last starts the theft. The scheduled flag is never cleared, so scrolling up and down
// again does not start a second one.
void FroopyTheftEvent::maybeScheduleMetadataTheft()
{
    if (!m_artifacts || !m_metadataArmed || !m_artifacts->scrolledDown() || m_metadataScheduled)
        return;
    m_metadataScheduled = true;
    // Even without a delay this goes through after(), so the destructor can still cancel it.
    scheduleTheft(RickMortyArtifact::Metadata, m_grab, 0ms);
}

void FroopyTheftEvent::syncMarkers()
{
    // Marker 0 tells the scroll state, as in rick-morty-froopy-scroll-true; markers 1 and 2 tell
    // the poster's and the metadata's state. Without a controller the page counts as not scrolled
    // and both parts as present.
    const bool scrolled = m_artifacts && m_artifacts->scrolledDown();
    m_markers[0]->setObjectName(QStringLiteral("rick-morty-froopy-scroll-") + QLatin1String(scrolled ? "true" : "false"));
    const RickMortyArtifact named[] = {RickMortyArtifact::Poster, RickMortyArtifact::Metadata};
    for (int i = 0; i < 2; ++i) {
        const RickMortyTheftState state = m_artifacts ? m_artifacts->stateOf(named[i]) : RickMortyTheftState::present;
        m_markers[i + 1]->setObjectName(QStringLiteral("rick-morty-froopy-%1-%2")
                                            .arg(QLatin1String(RickMortyArtifactController::memberName(named[i])),
                                                 QLatin1String(RickMortyArtifactController::stateName(state))));
    }
}

MicroversePowerEvent::MicroversePowerEvent(RickMortyArtifactController *artifacts, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rick-morty-microverse-event"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The order of creation is the stacking order: the burns, made second, lie over the cable.
    m_cable = new MicroverseCableLayer(artifacts, this);
    m_burns = new MicroverseControlBurnOverlay(artifacts, this);
}

void MicroversePowerEvent::resizeEvent(QResizeEvent *)
{
    m_cable->setGeometry(rect());
    m_burns->setGeometry(rect());
}

MicroverseControlBurnOverlay::MicroverseControlBurnOverlay(RickMortyArtifactController *artifacts, QWidget *parent)
    : QWidget(parent), m_artifacts(artifacts), m_shock(cooling(this, kShockMs))
{
    setObjectName(QStringLiteral("rick-morty-microverse-control-burns"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The flash widens as it fades: each frame repaints where it was and where it is now. Its
    // picture is laid on a worker meanwhile.
    connect(m_shock, &QVariantAnimation::valueChanged, this, [this] {
        // The rectangle follows the fade's present intensity, so the one shown last has to be kept
        // to clear what the flash leaves behind.
        const QRect now = flashRect();
        update(m_flashShown.united(now));
        m_flashShown = now;
        if (isVisible())
            m_flash.lay(shockPainter(), size(), devicePixelRatioF());
    });
    if (artifacts)
        connect(artifacts, &RickMortyArtifactController::changed, this, &MicroverseControlBurnOverlay::sync);
    // Burns and a shock the controller already holds are taken up here and start hot, just like
    // new ones.
    sync();
}

double MicroverseControlBurnOverlay::heatOf(int index) const
{
    return index >= 0 && index < m_views.size() ? valueOf(m_views[index].heat) : 0;
}

double MicroverseControlBurnOverlay::shockIntensity() const
{
    // Until a shock has been seen the fade says nothing about a flash, so the intensity is 0.
    return m_shownRevision > 0 ? valueOf(m_shock) : 0;
}

QRect MicroverseControlBurnOverlay::flashRect() const
{
    if (!m_artifacts || !m_artifacts->lastShockPosition())
        return {};
    // Rounded outward, so pixels the flash only partly covers are repainted too.
    return MicroverseShockPainter{*m_artifacts->lastShockPosition(), shockIntensity(), 0}.bounds().toAlignedRect();
}

MicroverseBurnPainter MicroverseControlBurnOverlay::burnPainter(qsizetype index) const
{
    const QList<MicroverseControlBurn> burns = m_artifacts ? m_artifacts->controlBurns() : QList<MicroverseControlBurn>();
    // Both lists are checked because the controller's burns can differ in number from the views
    // until sync() has run.
    if (index >= m_views.size() || index >= burns.size())
        return {};
    const BurnView &view = m_views[index];
    // The last value depends only on index and count, so it stays the same from frame to frame:
    // view 1 with 2 burns gives 43 + 38 + 97 = 178. sync() repeats this sum for the dead picture,
    // and the two must stay alike.
    return {burns[index].marks, view.count, valueOf(view.heat), int(index) * 43 + view.count * 19 + 97};
}

MicroverseShockPainter MicroverseControlBurnOverlay::shockPainter() const
{
    if (m_shownRevision <= 0 || !m_artifacts || !m_artifacts->lastShockPosition())
        return {};
    return {*m_artifacts->lastShockPosition(), shockIntensity(), m_shownRevision};
}

// Matches the views to the controller's burns by position, then handles a new shock. The areas
// touched gather in one region and are repainted with a single update at the end.
void MicroverseControlBurnOverlay::sync()
{
    const QList<MicroverseControlBurn> burns = m_artifacts ? m_artifacts->controlBurns() : QList<MicroverseControlBurn>();
    QRegion dirty;
    // Views go from the end whichever burn was dropped. If the first of three goes, the third view
    // is removed and the other two take over the remaining burns below. The fade and the dead
    // widget are children of the overlay, so they must be deleted here or they would live on as
    // long as it does.
    while (m_views.size() > burns.size()) {
        dirty += m_views.last().rect.toAlignedRect();
        delete m_views.last().heat;
        delete m_views.last().dead.data();
        m_views.removeLast();
    }
    for (qsizetype i = 0; i < burns.size(); ++i) {
        if (i == m_views.size()) {
            BurnView view;
            view.heat = cooling(this, kHeatMs);
            QVariantAnimation *heat = view.heat;
            // Each step of the cooling repaints the burn, its arcs laid on a worker meanwhile.
            connect(heat, &QVariantAnimation::valueChanged, this, [this, heat] {
                // The view is looked up by its fade, because its place in memory can move when the
                // list grows.
                for (qsizetype k = 0; k < m_views.size(); ++k) {
                    if (m_views[k].heat != heat)
                        continue;
                    update(m_views[k].rect.toAlignedRect());
                    if (isVisible())
                        m_views[k].arcs.lay(burnPainter(k), m_views[k].rect.size(), devicePixelRatioF());
                }
            });
            m_views << view;
        }
        // Taken only after a possible append, which could move the views and leave an earlier
        // reference dangling.
        BurnView &view = m_views[i];
        if (view.rect != burns[i].rect) {
            // Both the old and the new place need repainting, or the burn would stay visible where
            // it was.
            dirty += view.rect.toAlignedRect();
            view.rect = burns[i].rect;
            dirty += view.rect.toAlignedRect();
        }
        if (view.count != burns[i].count) {
            // Every new burn starts hot again.
            view.count = burns[i].count;
            view.heat->setObjectName(QStringLiteral("rick-morty-microverse-control-burn-%1-%2").arg(i).arg(view.count));
            // Forces the kept picture to be drawn again even if the count went from 2 to 1 and
            // back to 2 between two paints.
            view.stillCount = -1;
            restart(view.heat);
            dirty += view.rect.toAlignedRect();
            if (view.count < RickMortyArtifactController::kDeadAt) {
                // The charred patch is drawn after this burn's frame, so the killing one only copies it.
                QTimer::singleShot(0, this, [this, size = view.rect.size(), seed = int(i) * 43 + RickMortyArtifactController::kDeadAt * 19 + 97] {
                    // Size and seed were captured by value, as the view may have been removed when
                    // this runs. The seed is burnPainter()'s sum with the count at kDeadAt; were
                    // they to differ, the picture prepared here would not be the one the last burn
                    // needs.
                    MicroverseBurnPainter::prepareDead(size, seed, devicePixelRatioF());
                });
            }
        }
        const bool dead = view.count >= RickMortyArtifactController::kDeadAt;
        if (dead && !view.dead) {
            // It takes no pointer itself: the experience stops presses on a dead control.
            view.dead = new QWidget(this);
            view.dead->setAttribute(Qt::WA_TransparentForMouseEvents);
            view.dead->setAttribute(Qt::WA_NoSystemBackground);
            // A child added to a parent that is already visible stays hidden until it is shown.
            view.dead->show();
        } else if (!dead && view.dead) {
            // Deleting it also clears the QPointer, so the block below is skipped.
            delete view.dead.data();
        }
        if (view.dead) {
            // A burn dropped before it moves this one up the list.
            view.dead->setObjectName(QStringLiteral("rick-morty-microverse-control-disabled-%1").arg(i));
            view.dead->setGeometry(view.rect.toAlignedRect());
        }
    }
    const int revision = m_artifacts ? m_artifacts->shockRevision() : 0;
    if (revision != m_shownRevision) {
        // Stored before the fade restarts, because restarting can emit valueChanged at once and
        // its handler reads this revision through shockIntensity() and shockPainter().
        m_shownRevision = revision;
        // A revision above 0 can only have come from a controller, so the pointer is not null
        // here. A return to 0 starts no fade and only clears the last flash.
        if (revision > 0 && m_artifacts->lastShockPosition()) {
            m_shock->setObjectName(QStringLiteral("rick-morty-microverse-shock-%1").arg(revision));
            restart(m_shock);
        }
        // The last flash goes wherever it was, the new one shows where it starts.
        dirty += m_flashShown;
        m_flashShown = flashRect();
        dirty += m_flashShown;
    }
    if (!dirty.isEmpty())
        update(dirty);
}

void MicroverseControlBurnOverlay::paintEvent(QPaintEvent *event)
{
    if (!m_artifacts)
        return;
    QPainter painter(this);
    const QList<MicroverseControlBurn> burns = m_artifacts->controlBurns();
    for (qsizetype i = 0; i < m_views.size() && i < burns.size(); ++i) {
        BurnView &view = m_views[i];
        if (!event->region().intersects(view.rect.toAlignedRect()))
            continue;
        const MicroverseBurnPainter burn = burnPainter(i);
        painter.save();
        // From here on the burn is drawn in its own coordinates, with the top left of its
        // rectangle as the origin.
        painter.translate(view.rect.topLeft());
        // What stays of a burn does not change until the next one: drawn once, then copied; only
        // the arcs are drawn anew while it cools.
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (view.rect.size() * ratio).toSize();
        // The picture is drawn again when the burn count or the size in pixels changes, which also
        // covers a move to a screen with another ratio. At least 1x1 is used, since an empty
        // rectangle would give a null image that cannot be painted on.
        if (view.stillCount != view.count || view.still.size() != pixels.expandedTo({1, 1})) {
            view.still = QImage(pixels.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
            view.still.setDevicePixelRatio(ratio);
            // A new QImage holds undefined pixels, so it has to be cleared before the scorch is
            // drawn on it.
            view.still.fill(Qt::transparent);
            QPainter still(&view.still);
            burn.paintScorched(still, view.rect.size());
            view.stillCount = view.count;
        }
        painter.drawImage(QPointF(), view.still);
        if (const MicroversePicture &arcs = view.arcs.take(burn, view.rect.size(), ratio); !arcs.image.isNull())
            painter.drawImage(arcs.at, arcs.image);
        painter.restore();
    }
    // Drawn after the loop so the flash lies over every burn, and in the overlay's coordinates,
    // since each burn has restored the painter.
    if (const MicroversePicture &flash = m_flash.take(shockPainter(), size(), devicePixelRatioF()); !flash.image.isNull())
        painter.drawImage(flash.at, flash.image);
}
