/*
 * Builds the widget that wraps a page in its theme and the button that toggles the theme, and can
 * turn a scroll view's movement upside down. createExperience prefers a registered host and
 * otherwise wraps the page in a plain frame; experienceChild gets the page back from either.
 * Object names come from one table keyed by kind. The scroll controller stands apart: it is
 * attached to a view, mirrors the position when its flag changes and reverses the wheel while the
 * flag is set.
 */
#include "features/special_experience/open_experience.h"

#include "features/special_experience/breaking_bad/breaking_bad_experience.h"
#include "features/special_experience/breaking_bad/breaking_bad_experience_button.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_experience.h"
#include "features/special_experience/interstellar/interstellar_experience.h"
#include "features/special_experience/money_heist/money_heist_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_experience.h"
#include "features/special_experience/silo/silo_experience.h"
#include "features/special_experience/stranger_things/stranger_things_experience.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The names are string literals, so the Latin-1 views made from them stay valid for the whole run.
struct KindNames {
    ExperienceKind kind;
    const char *name;     // the experience widget's object name
    const char *button;   // the toggle button's key
};
constexpr KindNames kNames[] = {
    {ExperienceKind::BreakingBad, "breaking-bad-experience", "breaking-bad-experience-button"},
    {ExperienceKind::HarryPotter, "harry-potter-experience", "harry-potter-experience-button"},
    {ExperienceKind::StrangerThings, "stranger-things-experience", "stranger-things-experience-button"},
    {ExperienceKind::HouseOfDragon, "house-dragon-experience", "house-dragon-experience-button"},
    {ExperienceKind::Silo, "silo-experience", "silo-experience-button"},
    {ExperienceKind::Interstellar, "interstellar-experience", "interstellar-experience-button"},
    {ExperienceKind::MoneyHeist, "money-heist-experience", "money-heist-experience-button"},
    {ExperienceKind::RickAndMorty, "rick-morty-experience", "rick-morty-experience-button"},
};

// The search result is dereferenced without a check, so a kind must have its row in kNames before
// it is passed here.
const KindNames &namesOf(ExperienceKind kind)
{
    return *std::find_if(std::begin(kNames), std::end(kNames), [kind](const KindNames &n) { return n.kind == kind; });
}

// A theme without a registered experience shows its page as it is and installs no scope.
class ExperienceFrame : public QWidget {
public:
    // A null child leaves an empty frame. Otherwise the layout makes the frame the child's parent
    // and, with no margins, lets it fill the frame.
    ExperienceFrame(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (child)
            layout->addWidget(child);
    }
    QWidget *child() const { return m_child; }

private:
    // Becomes null when the page is deleted elsewhere, so child() does not return a dangling
    // pointer.
    QPointer<QWidget> m_child;
};

} // namespace

QWidget *createExperience(ExperienceKind kind, const QString &key, QWidget *child, QWidget *parent)
{
    if (ExperienceHost *host = createRegisteredExperience(kind, key, child)) {
        host->setObjectName(QLatin1String(namesOf(kind).name));
        // The factory takes no parent, so it is set here, after construction.
        host->setParent(parent);
        return host;
    }
    auto *frame = new ExperienceFrame(child, parent);
    frame->setObjectName(QLatin1String(namesOf(kind).name));
    // The host receives the key in its constructor; the plain frame carries it as a dynamic
    // property instead.
    frame->setProperty("experienceKey", key);
    return frame;
}

// Uses dynamic_cast because ExperienceFrame has no Q_OBJECT for qobject_cast to work with. A null
// pointer or a widget of another type gives null.
QWidget *experienceChild(const QWidget *experience)
{
    if (const auto *host = dynamic_cast<const ExperienceHost *>(experience))
        return host->child();
    const auto *frame = dynamic_cast<const ExperienceFrame *>(experience);
    return frame ? frame->child() : nullptr;
}

QWidget *createExperienceButton(ExperienceKind kind, QWidget *parent)
{
    if (kind == ExperienceKind::BreakingBad)
        return new BreakingBadExperienceButton(parent);
    if (kind == ExperienceKind::HarryPotter)
        return new HarryPotterExperienceButton(parent);
    if (kind == ExperienceKind::RickAndMorty)
        return new RickAndMortyExperienceButton(parent);
    if (kind == ExperienceKind::StrangerThings)
        return new StrangerThingsExperienceButton(parent);
    if (kind == ExperienceKind::MoneyHeist)
        return new MoneyHeistExperienceButton(parent);
    if (kind == ExperienceKind::HouseOfDragon)
        return new HouseOfDragonExperienceButton(parent);
    if (kind == ExperienceKind::Silo)
        return new SiloExperienceButton(parent);
    if (kind == ExperienceKind::Interstellar)
        return new InterstellarExperienceButton(parent);
    // A theme without its own button has no scope to toggle: an empty box.
    auto *button = new QWidget(parent);
    // Still named from the table, so a lookup by object name finds the placeholder as well.
    button->setObjectName(QLatin1String(namesOf(kind).button));
    button->setFixedSize(0, 0);
    return button;
}

UpsideDownScrollController::UpsideDownScrollController(const QString &debugLabel, QObject *parent)
    : QObject(parent), m_debugLabel(debugLabel)
{
}

// The filter sits on the viewport because that is where a scroll area receives its wheel events.
// The old viewport is released first; passing null only detaches. The new view's position is not
// touched.
void UpsideDownScrollController::attach(QAbstractScrollArea *view)
{
    if (m_view)
        m_view->viewport()->removeEventFilter(this);
    m_view = view;
    if (view)
        view->viewport()->installEventFilter(this);
}

// The scroll bar's own value, not mirrored while upside down; 0 without a view.
int UpsideDownScrollController::offset() const
{
    return m_view ? m_view->verticalScrollBar()->value() : 0;
}

void UpsideDownScrollController::setUpsideDown(bool upsideDown)
{
    // Mirroring twice returns to the start, so a repeated call with the same value must not reach
    // the code below.
    if (upsideDown == m_upsideDown)
        return;
    m_upsideDown = upsideDown;
    // The flag is kept even without a view, so a view attached later has its wheel reversed at
    // once.
    if (!m_view)
        return;
    QScrollBar *bar = m_view->verticalScrollBar();
    // The distance from the top becomes the distance from the bottom: in a range of 0 to 1000, 200
    // becomes 800, and switching back gives 200 again.
    bar->setValue(std::clamp(bar->minimum() + bar->maximum() - bar->value(), bar->minimum(), bar->maximum()));
}

bool UpsideDownScrollController::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_upsideDown || event->type() != QEvent::Wheel || !m_view || watched != m_view->viewport())
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    // A wheel event's deltas cannot be changed, so a copy is made with both negated: an angle of
    // 120 becomes -120. Pixel deltas come from touchpads, angle deltas from any wheel.
    QWheelEvent reversed(wheel->position(), wheel->globalPosition(), -wheel->pixelDelta(), -wheel->angleDelta(),
                         wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                         wheel->pointingDevice());
    // Sent to the scroll bar rather than the viewport, so it does not come back through this
    // filter. Delivery is synchronous, which is why an event on the stack is enough.
    QCoreApplication::sendEvent(m_view->verticalScrollBar(), &reversed);
    wheel->accept();
    // Stops the original event here; otherwise the viewport would also scroll in the normal
    // direction.
    return true;
}
