// The page parts under a world: the slot around each, the hand that carries one off, and the burns.
#include "features/special_experience/color_matrix.h"
#include "features/special_experience/experience_animation.h"
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_microverse_painters.h"
#include "features/special_experience/rick_and_morty/rick_morty_world_events.h"
#include "platform/reduced_motion.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

using ExperienceKit::Curve;

namespace {

// Grey, darker and at 0.38 of its opacity: a dead part.
const ColorMatrix kDeadPart({0.18, 0.18, 0.18, 0, -34, 0.16, 0.16, 0.16, 0, -34, 0.12, 0.12, 0.12, 0, -34, 0, 0, 0, 0.38, 0});

QString memberOf(RickMortyArtifact artifact)
{
    return QLatin1String(RickMortyArtifactController::memberName(artifact));
}

// The part's own view clips the hand: the page's scrolled area, else the window.
QWidget *clipHostOf(QWidget *part)
{
    // The search starts at the parent, so a part that is itself a scroll area is not its own host.
    // The host has to be an ancestor of the part, because partRect() maps into it with mapTo().
    for (QWidget *w = part->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            return area->viewport();
    }
    return part->window();
}

// Takes every press on a dead part, so nothing in it reacts; the wheel still scrolls the page.
class PointerBlocker : public QWidget {
public:
    explicit PointerBlocker(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("rick-morty-artifact-blocker"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    // An accepted event stops here instead of climbing to the parent. The wheel has no handler in
    // this class, so QWidget's default ignores it and it travels on to the page.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

// The still is taken here from the part's live children, so the part's body must still be shown at
// this moment. RickMortyArtifactSlot::showFroopy() therefore builds the motion first and hides the
// body afterwards.
FroopyGrabMotion::FroopyGrabMotion(RickMortyArtifact artifact, QWidget *part, QWidget *host)
    : QWidget(host), m_artifact(artifact), m_part(part), m_controller(ExperienceAnimation::controller(this, kDurationMs))
{
    setObjectName(QStringLiteral("rick-morty-froopy-grab-") + memberOf(artifact));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without the window's ground behind it: the part's rounded corners stay see-through.
    const qreal ratio = part->devicePixelRatioF();
    // The pixmap is in device pixels: a 200x300 part at ratio 1.5 gives 300x450. An empty part
    // still gets one pixel, as a painter cannot work on a null pixmap.
    m_still = QPixmap((QSizeF(part->size()) * ratio).toSize().expandedTo({1, 1}));
    m_still.setDevicePixelRatio(ratio);
    m_still.fill(Qt::transparent);
    part->render(&m_still, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString hand = artifact == RickMortyArtifact::Metadata ? QStringLiteral(":/assets/rick_and_morty/froopy-hand-purple.png")
                                                                  : QStringLiteral(":/assets/rick_and_morty/froopy-hand-coral.png");
    m_hand = ExperienceAssets::picture(hand);
    if (!m_hand.isNull()) {
        // The hand is drawn at 1.45 times the part's size, never larger: decoded at that size once.
        const QSize shown = (QSizeF(part->size()) * 1.45 * devicePixelRatioF()).toSize();
        m_hand = m_hand.scaled(shown.expandedTo({1, 1}), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    connect(m_controller, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // The motion covers its host from (0, 0), so host coordinates are also its own painting
    // coordinates. partRect() and handRect() count on this.
    setGeometry(host->rect());
    raise();
    show();
    // With reduced motion the controller is set straight to its last moment and never runs, so no
    // movement is shown.
    if (reducedMotion().prefersReducedMotion())
        m_controller->setCurrentTime(kDurationMs);
    else
        m_controller->start();
}

double FroopyGrabMotion::value() const
{
    // At time 0 the answer is fixed at 0, without asking the controller for a current value.
    return m_controller->currentTime() == 0 ? 0.0 : m_controller->currentValue().toDouble();
}

// The part's place in the host, read anew at each call, so the picture follows a part that the
// page scrolls or lays out again. Without a part it is empty.
QRectF FroopyGrabMotion::partRect() const
{
    if (!m_part)
        return {};
    return QRectF(m_part->mapTo(parentWidget(), QPoint(0, 0)), QSizeF(m_part->size()));
}

// Moves and tilts the still as the hand carries it off: metadata leaves to the right, the other
// parts to the left. At carry 1 a 200x300 part has moved 380 px sideways and 24 px down and is
// turned by 0.045 radians, about 2.6 degrees.
QTransform FroopyGrabMotion::partTransform() const
{
    const QRectF part = partRect();
    const double d = m_artifact == RickMortyArtifact::Metadata ? 1 : -1;
    const double t = ExperienceKit::curveAt(Curve::EaseInOutCubic, value());
    const double carry = ExperienceKit::interval(t, 0.52, 1.0, Curve::EaseInCubic);
    QTransform transform;
    transform.translate(d * carry * 1.9 * part.width(), 0.08 * carry * part.height());
    // QTransform applies the last call first: the part's centre goes to the origin, the turn
    // happens there, then the centre goes back and the carry shift follows. In another order the
    // part would swing around the host's corner.
    transform.translate(part.center().x(), part.center().y());
    transform.rotateRadians(d * carry * 0.045);
    transform.translate(-part.center().x(), -part.center().y());
    return transform;
}

// The hand comes in from the side it will leave by. At reach 0 it stands 1.75 part widths out, at
// reach 1 with carry 0 it is centred on the part, and carry takes it out again by 1.9 widths. That
// is the factor partTransform() uses, so hand and part leave side by side.
QRectF FroopyGrabMotion::handRect() const
{
    const QRectF part = partRect();
    const double d = m_artifact == RickMortyArtifact::Metadata ? 1 : -1;
    const double t = ExperienceKit::curveAt(Curve::EaseInOutCubic, value());
    const double reach = ExperienceKit::interval(t, 0.0, 0.44, Curve::EaseOutCubic);
    const double carry = ExperienceKit::interval(t, 0.52, 1.0, Curve::EaseInCubic);
    // A 200x300 part gives a box of 290x435, in which paintEvent() fits the picture.
    const QSizeF size = part.size() * 1.45;
    const QPointF shift(((1 - reach) * 1.75 + carry * 1.9) * d * part.width(), carry * 0.06 * part.height());
    return QRectF(part.center() - QPointF(size.width() / 2, size.height() / 2) + shift, size);
}

void FroopyGrabMotion::paintEvent(QPaintEvent *)
{
    if (!m_part)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.save();
    // The transform is combined with the painter's own, which keeps the device scaling. The
    // restore below lets the hand be drawn without the part's tilt, over the part. If the hand's
    // picture is missing, the part is still carried off alone.
    painter.setTransform(partTransform(), true);
    painter.drawPixmap(partRect(), m_still, QRectF(m_still.rect()));
    painter.restore();
    if (m_hand.isNull())
        return;
    // Fitted inside its box, keeping its shape.
    const QRectF box = handRect();
    const QSizeF fitted = QSizeF(m_hand.size()).scaled(box.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_hand);
}

// The scorch marks over a burned part: hot for 720 ms after each burn, then a still picture.
class MicroverseBurnableSlot::Scorch : public QWidget {
public:
    Scorch(RickMortyArtifact artifact, QWidget *parent) : QWidget(parent), m_artifact(artifact), m_heat(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("rick-morty-microverse-scorch-") + memberOf(artifact));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        m_heat->setStartValue(1.0);
        m_heat->setEndValue(0.0);
        m_heat->setDuration(kHeatMs);
        m_heat->setEasingCurve(ExperienceKit::easing(Curve::EaseOutCubic));
        // While it cools only the newest burn's arcs change; the still under them stays. Their
        // picture is laid on a worker meanwhile.
        connect(m_heat, &QVariantAnimation::valueChanged, this, [this] {
            // The bounds are asked for at heat 1, not at the current heat, so the repainted area
            // does not change from tick to tick. toAlignedRect() rounds outwards, so no edge pixel
            // is left stale.
            update(MicroverseBurnPainter{m_marks, int(m_marks.size()), 1, 0}.arcBounds(size()).toAlignedRect());
            if (isVisible())
                m_arcs.lay(burnPainter(), size(), devicePixelRatioF());
        });
    }

    double heat() const
    {
        // An animation that has never run is stopped at time 0 and counts as cold, although its
        // start value is 1. One that has just started is also at time 0, but running, and so
        // counts as hot. After its end it stays at the full time, where the value is 0.
        return m_heat->state() == QAbstractAnimation::Running || m_heat->currentTime() > 0 ? m_heat->currentValue().toDouble() : 0.0;
    }

    void setMarks(const QList<QPointF> &marks)
    {
        // Comparing the counts is enough: the controller only appends marks or clears them all,
        // and after a clearing refresh() has deleted this widget. The check also keeps unrelated
        // changes from heating old burns again.
        if (marks.size() == m_marks.size())
            return;
        m_marks = marks;
        m_still = QImage();
        m_heat->setObjectName(QStringLiteral("rick-morty-microverse-burn-%1-%2").arg(memberOf(m_artifact)).arg(marks.size()));
        // start() does nothing on a running animation, so a burn that lands while the last one
        // cools needs the stop to begin again at full heat.
        m_heat->stop();
        if (reducedMotion().prefersReducedMotion())
            m_heat->setCurrentTime(m_heat->duration());
        else
            m_heat->start();
        update();
        if (marks.size() < RickMortyArtifactController::kDeadAt) {
            // What the part dies with is drawn after this burn's frame, so the killing one only copies it.
            QTimer::singleShot(0, this, [this] {
                // This seed has to match the one burnPainter() makes when the count reaches
                // kDeadAt, or the prepared picture would not belong to the killing burn. The timer
                // is bound to this widget and is dropped if the widget goes first.
                MicroverseBurnPainter::prepareDead(size(), int(m_artifact) * 17 + RickMortyArtifactController::kDeadAt * 31, devicePixelRatioF());
            });
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const MicroverseBurnPainter burn = burnPainter();
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        if (pixels.isEmpty())
            return;
        // What stays after the burn is drawn once; only the arcs change while it cools.
        if (m_still.size() != pixels) {
            m_still = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_still.setDevicePixelRatio(ratio);
            m_still.fill(Qt::transparent);
            QPainter still(&m_still);
            burn.paintScorched(still, size());
        }
        QPainter painter(this);
        painter.drawImage(QPoint(), m_still);
        if (const MicroversePicture &arcs = m_arcs.take(burn, size(), ratio); !arcs.image.isNull())
            painter.drawImage(arcs.at, arcs.image);
    }

private:
    MicroverseBurnPainter burnPainter() const
    {
        const int n = int(m_marks.size());
        // The seed depends on part and count alone, so repaints of one burn agree while the next
        // burn looks different. An artifact of value 1 with 2 marks gives 17 + 62 = 79.
        return {m_marks, n, heat(), int(m_artifact) * 17 + n * 31};
    }

    RickMortyArtifact m_artifact;
    QVariantAnimation *m_heat;
    QList<QPointF> m_marks;
    QImage m_still;
    MicroversePictureAhead<MicroverseBurnPainter> m_arcs{microverseArcsPicture};
};

MicroverseBurnableSlot::MicroverseBurnableSlot(RickMortyArtifact artifact, RickMortyArtifactController *artifacts, QWidget *slot,
                                               QWidget *part)
    : m_artifact(artifact), m_artifacts(artifacts), m_slot(slot), m_part(part)
{
    // While the Microverse is on this slot stands for its part.
    artifacts->registerPart(artifact, slot);
    // The burns live in the controller, not here, so a slot built after they happened shows them
    // at once.
    refresh();
}

MicroverseBurnableSlot::~MicroverseBurnableSlot()
{
    if (m_artifacts)
        m_artifacts->unregisterPart(m_artifact, m_slot);
    clear();
}

// The overlays are children of the slot, which lives on when the world changes, so they are
// deleted by hand. Setting a null effect also deletes the grey one. Slot and part must still exist
// when this runs.
void MicroverseBurnableSlot::clear()
{
    delete m_scorch;
    m_scorch = nullptr;
    delete m_blocker;
    m_blocker = nullptr;
    if (m_part->graphicsEffect())
        m_part->setGraphicsEffect(nullptr);
}

double MicroverseBurnableSlot::heat() const
{
    return m_scorch ? m_scorch->heat() : 0.0;
}

// Brings the overlays in line with the controller's count and can be called at any time. A count
// of 0, as after the controller's reset() or without a controller, removes everything; past that
// return the controller is known to exist.
void MicroverseBurnableSlot::refresh()
{
    const int burns = m_artifacts ? m_artifacts->burnCountOf(m_artifact) : 0;
    if (burns <= 0) {
        clear();
        return;
    }
    if (!m_scorch) {
        m_scorch = new Scorch(m_artifact, m_slot);
        m_scorch->setGeometry(m_slot->rect());
        m_scorch->show();
    }
    const bool dead = burns >= RickMortyArtifactController::kDeadAt;
    // The blocker doubles as the sign that the part is already grey, so effect and blocker are
    // made once. The effect sits on the part and not on the slot, which leaves the scorch, a
    // sibling of the part, in its own colours.
    if (dead && !m_blocker) {
        auto *grey = new ColorMatrixEffect(m_part);
        grey->setMatrix(kDeadPart);
        m_part->setGraphicsEffect(grey);
        m_blocker = new PointerBlocker(m_slot);
        m_blocker->setGeometry(m_slot->rect());
        m_blocker->show();
    }
    m_scorch->setMarks(m_artifacts->burnMarksOf(m_artifact));
    // The scorch ends on top of the blocker. It lets the pointer through, so presses still reach
    // the blocker beneath it.
    if (m_blocker)
        m_blocker->raise();
    m_scorch->raise();
}

// The overlays are in no layout, so the slot's resizeEvent() has to call this to keep them over
// the whole slot.
void MicroverseBurnableSlot::place()
{
    for (QWidget *overlay : {static_cast<QWidget *>(m_scorch), m_blocker}) {
        if (overlay)
            overlay->setGeometry(m_slot->rect());
    }
}

RickMortyArtifactSlot::RickMortyArtifactSlot(RickMortyArtifact artifact, QWidget *child, QWidget *parent)
    : QWidget(parent), m_artifact(artifact), m_body(new QWidget(this))
{
    setObjectName(QStringLiteral("rick-morty-artifact-") + memberOf(artifact));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *inner = new QVBoxLayout(m_body);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    if (child)
        inner->addWidget(child);
    // A part that was carried off keeps its space, so the page does not move.
    QSizePolicy policy = m_body->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    if (child) {
        // Body and slot both take the child's policy, so the page's layout stretches the slot as
        // it would the child itself.
        policy.setHorizontalPolicy(child->sizePolicy().horizontalPolicy());
        policy.setVerticalPolicy(child->sizePolicy().verticalPolicy());
    }
    m_body->setSizePolicy(policy);
    outer->addWidget(m_body);
    setSizePolicy(policy);
    new ExperienceScopeWatcher(this, [this] { rescope(); });
    rescope();
}

RickMortyArtifactSlot::~RickMortyArtifactSlot()
{
    // The burnable part goes first, while the slot and its body are still whole, since its clear()
    // touches both. The grab is a child of the clip host, not of this slot, and would otherwise
    // stay on the page.
    m_burnable.reset();
    delete m_grab;
}

bool RickMortyArtifactSlot::isPartShown() const
{
    // isHidden() tells only whether the body itself was hidden, so a present part counts as shown
    // even while its page is not on screen.
    return !m_body->isHidden();
}

double RickMortyArtifactSlot::heat() const
{
    return m_burnable ? m_burnable->heat() : 0.0;
}

// Finds the controller and mode that hold at the slot's present place. Without a scope, a theme
// that is on, a world and a controller the mode is plain; a controller thus implies a world, which
// the mode choice below reads.
void RickMortyArtifactSlot::rescope()
{
    RickMortyScope *scope = RickMortyScope::maybeOf(this);
    RickMortyArtifactController *artifacts = scope && scope->themed() && scope->world() ? scope->artifacts() : nullptr;
    Mode mode = Mode::plain;
    if (artifacts)
        mode = *scope->world() == RickMortyWorld::Microverse ? Mode::microverse : Mode::froopyland;
    if (artifacts != m_artifacts) {
        // The burnable part is dropped before the controller is exchanged, because it unregisters
        // from the one it was built with. If the Microverse stays on, it is built again below with
        // the new controller.
        m_burnable.reset();
        if (m_artifacts)
            disconnect(m_watch);
        m_artifacts = artifacts;
        if (artifacts)
            m_watch = connect(artifacts, &RickMortyArtifactController::changed, this, &RickMortyArtifactSlot::refresh);
    }
    m_mode = mode;
    if (mode != Mode::microverse)
        m_burnable.reset();
    else if (!m_burnable)
        m_burnable = std::make_unique<MicroverseBurnableSlot>(m_artifact, m_artifacts, this, m_body);
    refresh();
}

// Runs on each change of the controller. Outside Froopyland the part is treated as present, which
// ends a running grab and brings a stolen part back into view.
void RickMortyArtifactSlot::refresh()
{
    if (m_mode == Mode::froopyland && m_artifacts)
        showFroopy(m_artifacts->stateOf(m_artifact));
    else
        showFroopy(RickMortyTheftState::present);
    if (m_burnable)
        m_burnable->refresh();
}

void RickMortyArtifactSlot::showFroopy(RickMortyTheftState state)
{
    // A slot that is not visible gets no motion; its body is just hidden. While the part is being
    // stolen the grab's still stands in for the hidden body.
    if (state == RickMortyTheftState::stealing && !m_grab && isVisible())
        m_grab = new FroopyGrabMotion(m_artifact, this, clipHostOf(this));
    if (state != RickMortyTheftState::stealing && m_grab)
        delete m_grab;
    m_body->setVisible(state == RickMortyTheftState::present);
}

void RickMortyArtifactSlot::resizeEvent(QResizeEvent *)
{
    if (m_burnable)
        m_burnable->place();
}

namespace ThemedPieces {

QWidget *rickMortyArtifactSlot(RickMortyArtifact artifact, QWidget *child)
{
    return new RickMortyArtifactSlot(artifact, child);
}

} // namespace ThemedPieces
