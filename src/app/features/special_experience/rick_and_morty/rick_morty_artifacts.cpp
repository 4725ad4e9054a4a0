/*
 * Records what happens to the page parts and controls under a world: how far each theft has gone,
 * where burns landed, the last shock and the cable's tip. A click enters through shockAt(), which
 * tries the registered parts first and then the control under the pointer, adds a mark and
 * announces it with changed(). It also stores the stage's global origin, without which no control
 * can be placed, so refreshControlBurnPositions() does nothing before the first shock. Thefts go
 * from present to stealing to stolen and return only through reset(). After dispose() none of
 * these records change any more.
 */
#include "features/special_experience/rick_and_morty/rick_morty_artifacts.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace {

// Pixels added on each side of a burned control: a 40x30 button gets a burn rect of 46x36.
constexpr qreal kControlInflate = 3;
constexpr qreal kMinControl = 26;

int indexOf(RickMortyArtifact artifact)
{
    return int(artifact);
}

// Turns a point into fractions of the size, so a mark keeps its relative place when the part is
// resized: (50, 30) in 200x100 becomes (0.25, 0.3). Sizes below 1 count as 1 to avoid dividing by
// zero, and points outside are pulled to the edge.
QPointF normalised(QPointF p, QSizeF size)
{
    return {std::clamp(p.x() / std::max<qreal>(size.width(), 1), 0.0, 1.0),
            std::clamp(p.y() / std::max<qreal>(size.height(), 1), 0.0, 1.0)};
}

// No root is taken, so callers compare with squared limits: 0.25 stands for half a pixel, 144 for
// 12 pixels.
qreal squaredDistance(QPointF a, QPointF b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

// Only what a user acts on counts as a control.
bool isInteractive(const QWidget *widget)
{
    // A widget of another class can count as a control by setting the "interactive" property to
    // true; an unset property reads as false.
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QAbstractSlider *>(widget)
           || qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QLineEdit *>(widget)
           || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
           || widget->property("interactive").toBool();
}

} // namespace

RickMortyArtifactController::RickMortyArtifactController(QObject *parent) : QObject(parent)
{
    m_theft.fill(RickMortyTheftState::present);
}

const char *RickMortyArtifactController::memberName(RickMortyArtifact artifact)
{
    switch (artifact) {
    case RickMortyArtifact::Poster: return "poster";
    case RickMortyArtifact::Synopsis: return "synopsis";
    case RickMortyArtifact::Metadata: return "metadata";
    }
    return "";
}

const char *RickMortyArtifactController::stateName(RickMortyTheftState state)
{
    switch (state) {
    case RickMortyTheftState::present: return "present";
    case RickMortyTheftState::stealing: return "stealing";
    case RickMortyTheftState::stolen: return "stolen";
    }
    return "";
}

RickMortyTheftState RickMortyArtifactController::stateOf(RickMortyArtifact artifact) const
{
    return m_theft[indexOf(artifact)];
}

void RickMortyArtifactController::beginTheft(RickMortyArtifact artifact)
{
    if (m_disposed || stateOf(artifact) != RickMortyTheftState::present)
        return;
    m_theft[indexOf(artifact)] = RickMortyTheftState::stealing;
    Q_EMIT changed();
}

// Only a theft under way can finish, so a late call after reset() does not take a part that is
// present again.
void RickMortyArtifactController::finishTheft(RickMortyArtifact artifact)
{
    if (m_disposed || stateOf(artifact) != RickMortyTheftState::stealing)
        return;
    m_theft[indexOf(artifact)] = RickMortyTheftState::stolen;
    Q_EMIT changed();
}

// The last slot registered for a part is the one shockAt() tests.
void RickMortyArtifactController::registerPart(RickMortyArtifact artifact, QWidget *part)
{
    m_parts[indexOf(artifact)] = part;
}

void RickMortyArtifactController::unregisterPart(RickMortyArtifact artifact, QWidget *part)
{
    // A newer slot of the same part keeps its place.
    if (m_parts[indexOf(artifact)] == part)
        m_parts[indexOf(artifact)] = nullptr;
}

QWidget *RickMortyArtifactController::partFor(RickMortyArtifact artifact) const
{
    return m_parts[indexOf(artifact)];
}

int RickMortyArtifactController::burnCountOf(RickMortyArtifact artifact) const
{
    // Every burn leaves one mark, and the marks stop with the burns.
    return int(m_burnMarks[indexOf(artifact)].size());
}

QList<QPointF> RickMortyArtifactController::burnMarksOf(RickMortyArtifact artifact) const
{
    return m_burnMarks[indexOf(artifact)];
}

// Answers for burned controls only, in stage coordinates and including their inflated edge. Dead
// page parts are covered by the blocker in their own slot.
bool RickMortyArtifactController::blocksPointerAt(QPointF local) const
{
    return std::any_of(m_controlBurns.begin(), m_controlBurns.end(), [local](const MicroverseControlBurn &burn) {
        return burn.count >= kDeadAt && burn.rect.contains(local);
    });
}

void RickMortyArtifactController::updateCableTip(std::optional<QPointF> tip)
{
    if (m_disposed || tip == m_cableTip)
        return;
    // Hover storms of sub-pixel moves do not move the cable.
    if (tip && m_cableTip && squaredDistance(*tip, *m_cableTip) < 0.25)
        return;
    m_cableTip = tip;
    Q_EMIT cableTipChanged();
}

// The widget's rect relative to the stage origin of the last shock. There is no rect for a widget
// that is gone, hidden or empty, nor before any shock.
std::optional<QRectF> RickMortyArtifactController::stageRectOf(const QWidget *box) const
{
    if (!box || !m_stageOrigin || !box->isVisible() || box->width() <= 0 || box->height() <= 0)
        return std::nullopt;
    const QPointF topLeft = QPointF(box->mapToGlobal(QPoint(0, 0))) - *m_stageOrigin;
    return QRectF(topLeft, QSizeF(box->size()));
}

// Climbs from the widget under the pointer to its window, since the hit may be a label inside a
// button, and keeps the smallest control that contains the point. Areas are compared before the
// rect is inflated.
std::optional<RickMortyArtifactController::Target>
RickMortyArtifactController::findInteractiveTarget(QPointF global, QPointF local, const QWidget *view, QSizeF stageSize) const
{
    std::optional<Target> best;
    qreal bestArea = 0;
    QWidget *hit = QApplication::widgetAt(global.toPoint());
    // Where the platform cannot say which window is there, the view answers for itself.
    if (!hit && view)
        hit = view->childAt(view->mapFromGlobal(global.toPoint()));
    // Innermost first; an equal area met later never wins.
    for (QWidget *w = hit; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!isInteractive(w) || w->width() < kMinControl || w->height() < kMinControl)
            continue;
        // Leaves out controls that nearly fill the stage, such as a large text view. On a 1000x800
        // stage the limits are 920 and 480: 950x500 is skipped, while a 950x60 bar still counts.
        if (w->width() > 0.92 * stageSize.width() && w->height() > 0.6 * stageSize.height())
            continue;
        const std::optional<QRectF> rect = stageRectOf(w);
        if (!rect || local.x() < rect->left() || local.x() >= rect->right() || local.y() < rect->top() || local.y() >= rect->bottom())
            continue;
        const qreal area = rect->width() * rect->height();
        if (!best || area < bestArea) {
            best = Target{rect->adjusted(-kControlInflate, -kControlInflate, kControlInflate, kControlInflate), w};
            bestArea = area;
        }
    }
    return best;
}

// Returns true only when a new mark was made; a miss or a dead target gives false and no signal.
bool RickMortyArtifactController::shockAt(QPointF global, QPointF local, const QWidget *view, QSizeF stageSize)
{
    if (m_disposed)
        return false;
    // Global (500, 400) and local (120, 90) put the origin at (380, 310). It has to be set before
    // the control search, because stageRectOf() finds nothing without it.
    m_stageOrigin = global - local;
    for (RickMortyArtifact artifact : {RickMortyArtifact::Poster, RickMortyArtifact::Synopsis, RickMortyArtifact::Metadata}) {
        const QWidget *part = partFor(artifact);
        if (!part || !part->isVisible() || part->width() <= 0 || part->height() <= 0)
            continue;
        const QPointF at = part->mapFromGlobal(global);
        if (at.x() < 0 || at.y() < 0 || at.x() >= part->width() || at.y() >= part->height())
            continue;
        QList<QPointF> &marks = m_burnMarks[indexOf(artifact)];
        // A dead part takes the click and nothing happens, whatever lies under it.
        if (marks.size() >= kDeadAt)
            return false;
        marks << normalised(at, part->size());
        registerShock(local);
        return true;
    }
    const std::optional<Target> target = findInteractiveTarget(global, local, view, stageSize);
    if (!target)
        return false;
    MicroverseControlBurn *burn = nullptr;
    // Searched from the newest burn back, so the latest match wins. Without the same widget, the
    // centres must be less than 12 px apart and both sides differ by less than 18 px.
    for (auto it = m_controlBurns.rbegin(); it != m_controlBurns.rend() && !burn; ++it) {
        // The same control, or one laid out again a few pixels away.
        const bool same = it->box == target->box
                          || (squaredDistance(it->rect.center(), target->rect.center()) < 144
                              && std::abs(it->rect.width() - target->rect.width()) < 18
                              && std::abs(it->rect.height() - target->rect.height()) < 18);
        if (same)
            burn = &*it;
    }
    if (burn && burn->count >= kDeadAt)
        return false;
    if (!burn) {
        m_controlBurns.append(MicroverseControlBurn{});
        burn = &m_controlBurns.last();
    }
    // The rect is renewed before the mark is computed, so the mark fits the control's present
    // place: local (120, 65) in a 46x36 rect at (97, 47) gives (0.5, 0.5).
    burn->rect = target->rect;
    burn->box = target->box;
    ++burn->count;
    burn->marks << normalised(local - burn->rect.topLeft(), burn->rect.size());
    registerShock(local);
    return true;
}

void RickMortyArtifactController::registerShock(QPointF local)
{
    m_lastShockPosition = local;
    // The revision lets a listener tell two shocks at the same spot apart. Both fields are set
    // before the signal, so listeners read the new values.
    ++m_shockRevision;
    Q_EMIT changed();
}

void RickMortyArtifactController::markScrolledDown()
{
    if (m_disposed || m_scrolledDown)
        return;
    m_scrolledDown = true;
    Q_EMIT changed();
}

void RickMortyArtifactController::refreshControlBurnPositions()
{
    if (m_disposed || !m_stageOrigin || m_controlBurns.isEmpty())
        return;
    bool moved = false;
    for (auto it = m_controlBurns.begin(); it != m_controlBurns.end();) {
        const std::optional<QRectF> now = stageRectOf(it->box);
        // A control that is hidden or gone loses its burn for good; shown again, it starts from
        // none. erase() already gives the next entry, hence the jump past the increment.
        if (!now) {
            it = m_controlBurns.erase(it);
            moved = true;
            continue;
        }
        const QRectF rect = now->adjusted(-kControlInflate, -kControlInflate, kControlInflate, kControlInflate);
        // Shifts up to 0.2 px and size changes up to 0.1 px are ignored, which avoids needless
        // signals. The marks are fractions of the rect and need no update.
        if (squaredDistance(rect.topLeft(), it->rect.topLeft()) > 0.04 || std::abs(rect.width() - it->rect.width()) > 0.1
            || std::abs(rect.height() - it->rect.height()) > 0.1) {
            it->rect = rect;
            moved = true;
        }
        ++it;
    }
    if (moved)
        Q_EMIT changed();
}

void RickMortyArtifactController::reset()
{
    if (m_disposed)
        return;
    // Taken before anything is cleared, since afterwards it would be false. A reset with nothing
    // recorded sends no changed().
    const bool recorded = std::any_of(m_theft.begin(), m_theft.end(), [](RickMortyTheftState s) { return s != RickMortyTheftState::present; })
                          || std::any_of(m_burnMarks.begin(), m_burnMarks.end(), [](const QList<QPointF> &m) { return !m.isEmpty(); })
                          || !m_controlBurns.isEmpty() || m_lastShockPosition || m_scrolledDown;
    m_theft.fill(RickMortyTheftState::present);
    for (QList<QPointF> &marks : m_burnMarks)
        marks.clear();
    m_controlBurns.clear();
    m_stageOrigin.reset();
    m_lastShockPosition.reset();
    m_shockRevision = 0;
    m_scrolledDown = false;
    if (m_cableTip) {
        m_cableTip.reset();
        Q_EMIT cableTipChanged();
    }
    // Sent last, so slots that refresh on it find no burns and every part present.
    if (recorded)
        Q_EMIT changed();
}

void RickMortyArtifactController::dispose()
{
    // The tip is dropped without a signal. Thefts and burns stay readable, but the changing
    // methods return early from now on.
    m_disposed = true;
    m_cableTip.reset();
}
