/*
 * Builds the row of round buttons on the hero and runs the requests behind them. A click spawns
 * PostActionPanel::run, which admits one action at a time, waits for the service, flips the follow
 * or mark flag only after success and passes the state on to the buttons through refreshButtons.
 * loadStatus fills the same flags at construction, or later when a record gains its id. Both
 * coroutines hold the panel in a QPointer, because it may be deleted while they wait. The buttons
 * know nothing of requests: they fade between colours and cache their drawing under a key.
 */
#include "features/detail/post_action_panel.h"

#include "core/async.h"
#include "core/json.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "features/collections/open_add_to_collection.h"
#include "features/detail/detail_looks.h"
#include "features/special_experience/open_experience.h"
#include "shared/controls.h"
#include "shared/hero_backdrop.h"
#include "shared/overlays.h"
#include "shared/state_widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {

using DetailLooks::mix;

// The sizeHint in the header repeats this number, so the two have to change together.
constexpr int kDiameter = 44;
const QString kSignInFirst = QStringLiteral("برای این بخش وارد حساب کاربری شوید");

// Only the boolean true counts: 1 or "true" do not.
bool isTrue(const Json &object, std::string_view key)
{
    const Json &value = jsonAt(object, key);
    return value.is_boolean() && value.get<bool>();
}

} // namespace

HeroActionIconButton::HeroActionIconButton(AppIcon icon, const QString &label, HeroBackdrop *backdrop, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_label(label), m_backdrop(backdrop), m_fade(new QVariantAnimation(this))
{
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    setToolTip(label);
    setAccessibleName(label);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(200);
    // Each step of the fade only asks for a repaint; the colours are mixed from the current value
    // while painting.
    connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // The backdrop is optional. When there is one, a new blurred picture has to reach the button,
    // hence the repaint.
    if (backdrop)
        connect(backdrop, &HeroBackdrop::changed, this, qOverload<>(&QWidget::update));
    // A change of look is applied at once; only a change of state through setState fades.
    new ExperienceScopeWatcher(this, [this] { restyle(false); });
    DetailLooks::followDetailRoles(this, [this] { restyle(false); });
    restyle(false);
}

void HeroActionIconButton::setState(AppIcon icon, const QString &label, bool active, bool busy)
{
    m_busy = busy;
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // When only the busy state differs, or nothing does, the method ends here, so the start of a
    // request neither restarts a fade nor cuts a running one short.
    if (icon == m_icon && label == m_label && active == m_active) {
        update();
        return;
    }
    m_icon = icon;
    m_label = label;
    m_active = active;
    setToolTip(label);
    setAccessibleName(label);
    restyle(true);
}

void HeroActionIconButton::restyle(bool animate)
{
    const DetailLook look = DetailLook::of(this);
    m_iconSize = look.actionDials.value_or(22);
    m_dials = look.actionDials.has_value();
    const DetailLooks::ActionColors colors = DetailLooks::actionColors(look, m_active);
    // How far a running fade has come, or 1 when none runs. It has to be read before the animation
    // is stopped below.
    const double t = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
    // The new fade starts from the colours now on screen, so a change in mid-fade does not jump:
    // halfway from black to white, it starts at the grey between them. This must come before m_to
    // is overwritten. The width is not blended.
    m_from = {mix(m_from.fill, m_to.fill, t), mix(m_from.border, m_to.border, t), mix(m_from.icon, m_to.icon, t), m_to.width};
    m_to = {colors.fill, colors.border, colors.icon, colors.borderWidth};
    m_fade->stop();
    // Before the first styling there is no valid colour to fade from. Without a fade both ends are
    // made equal, so any mix gives the target colour.
    if (animate && m_from.fill.isValid())
        m_fade->start();
    else
        m_from = m_to;
    update();
}

qreal HeroActionIconButton::iconSize() const
{
    return m_iconSize;
}

qreal HeroActionIconButton::borderWidth() const
{
    return m_to.width;
}

// This and the other colour getters return the target of a fade, not the mixed colour that is on
// screen while it runs.
QColor HeroActionIconButton::fillColor() const
{
    return m_to.fill;
}

QColor HeroActionIconButton::borderColor() const
{
    return m_to.border;
}

QColor HeroActionIconButton::iconColor() const
{
    return m_to.icon;
}

// Gathers what the cached drawing in paintEvent depends on. A new input to that drawing belongs in
// here too, or an outdated picture could be shown. The fade's progress is part of it, so each step
// gets its own key.
quint64 HeroActionIconButton::paintKey() const
{
    const double t = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
    return qHashMulti(0, t, m_from.fill.rgba(), m_from.border.rgba(), m_from.icon.rgba(), m_to.fill.rgba(),
                      m_to.border.rgba(), m_to.icon.rgba(), m_to.width, m_dials, int(m_icon), iconSize(),
                      m_backdrop ? m_backdrop->generation() : -1);
}

void HeroActionIconButton::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    m_paintCache.draw(target, this, paintKey(), [&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const double t = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
        const qreal width = m_to.width;
        const QRectF circle = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        // The frosted ground goes down first, clipped to the circle, so that it shows through
        // wherever the fill drawn over it is translucent.
        if (m_backdrop && !m_backdrop->isEmpty()) {
            QPainterPath clip;
            clip.addEllipse(circle);
            m_backdrop->paint(painter, this, clip);
        }
        painter.setPen(QPen(mix(m_from.border, m_to.border, t), width));
        painter.setBrush(mix(m_from.fill, m_to.fill, t));
        painter.drawEllipse(circle);
        const QColor icon = mix(m_from.icon, m_to.icon, t);
        if (m_dials) {
            ThemedPieces::paintSiloDialIcon(painter, m_icon, QRectF(rect()), icon, iconSize());
        } else {
            const qreal s = iconSize();
            // An icon of 22 starts at (44 - 22) / 2 = 11, which centres it.
            paintIcon(painter, m_icon, QRectF((kDiameter - s) / 2, (kDiameter - s) / 2, s, s), icon);
        }
    });
    // Drawn on the widget directly, outside the cached part, because focus is not in the key.
    paintFocusRing(target, this, QRectF(rect()), kDiameter / 2.0);
}

// QAbstractButton emits clicked from its own release handler, so bypassing that handler is what
// holds the action back while busy.
void HeroActionIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_busy) {
        // No action while one runs: the press is taken and goes nowhere.
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

// Swallowing the press keeps the button from going down, so the release of the key that follows
// does not click it either.
void HeroActionIconButton::keyPressEvent(QKeyEvent *event)
{
    // Enter reaches buttons as Space.
    if (m_busy && event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

PostActionPanel::PostActionPanel(const Resource &post, HeroBackdrop *backdrop, QWidget *parent)
    : QWidget(parent), m_post(post)
{
    setObjectName(QStringLiteral("post-action-panel"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The buttons are made without a parent; adding them to the row's layout makes the panel their
    // owner.
    m_follow = new HeroActionIconButton(AppIcon::NotificationsNone, QStringLiteral("دنبال کردن"), backdrop);
    m_follow->setObjectName(QStringLiteral("post-follow-button"));
    m_mark = new HeroActionIconButton(AppIcon::BookmarkBorder, QStringLiteral("نشان کردن"), backdrop);
    m_mark->setObjectName(QStringLiteral("post-mark-button"));
    m_add = new HeroActionIconButton(AppIcon::PlaylistAdd, QStringLiteral("افزودن به لیست"), backdrop);
    m_add->setObjectName(QStringLiteral("post-add-to-list-button"));
    row->addWidget(m_follow);
    row->addSpacing(8);
    row->addWidget(m_mark);
    row->addSpacing(8);
    row->addWidget(m_add);
    // Each brings its own gap and takes no room without its experience.
    for (ExperienceKind kind : kExperienceKinds)
        row->addWidget(createExperienceButton(kind));
    connect(m_follow, &QAbstractButton::clicked, this, [this] { spawn(run(Action::Follow)); });
    connect(m_mark, &QAbstractButton::clicked, this, [this] { spawn(run(Action::Mark)); });
    connect(m_add, &QAbstractButton::clicked, this, [this] { spawn(run(Action::AddToList)); });
    spawn(loadStatus());
}

void PostActionPanel::setPost(const Resource &post)
{
    // Read before m_post is replaced. The status is loaded only when the id goes from missing to
    // present, so flags the user has toggled since survive a newer copy of the record.
    const bool hadId = m_post.integer("id") >= 1;
    m_post = post;
    if (!hadId && post.integer("id") >= 1)
        spawn(loadStatus());
}

QCoro::Task<> PostActionPanel::loadStatus()
{
    const qint64 id = m_post.integer("id");
    // A record without an id has no status to ask for.
    if (!api().isSignedIn() || id < 1)
        co_return;
    QPointer self(this);
    Resource status;
    try {
        status = co_await api().postStatus(id);
    } catch (const ApiException &e) {
        // A refused token has been dropped by the client already; any other failure is reported.
        if (e.statusCode() == 401)
            co_return;
        throw;
    }
    if (!self)
        co_return;
    m_followed = isTrue(status.json(), "is_followed");
    m_marked = isTrue(status.json(), "is_marked");
    refreshButtons();
}

QCoro::Task<> PostActionPanel::run(Action action)
{
    if (!api().isSignedIn()) {
        SnackBarOptions options;
        options.duration = 4s;
        spawn(showSnackBar(this, kSignInFirst, options));
        co_return;
    }
    // A record without an id (a page whose load failed) names no title to follow, mark or add.
    if (m_busy || m_post.integer("id") < 1)
        co_return;
    QPointer self(this);
    // Set before the first wait, so a second click that arrives during the request ends at the
    // check above.
    m_busy = true;
    refreshButtons();
    const qint64 id = m_post.integer("id");
    std::exception_ptr failure;
    try {
        switch (action) {
        case Action::Follow:
            if (m_followed)
                co_await api().unfollowPost(id);
            else
                co_await api().followPost(id);
            // Reached only if the call did not throw, so a failed request leaves the old state in
            // place. The flag belongs to the panel, hence the check that it still exists.
            if (self)
                m_followed = !m_followed;
            break;
        case Action::Mark:
            if (m_marked)
                co_await api().unmarkPost(id);
            else
                co_await api().markPost(id);
            if (self)
                m_marked = !m_marked;
            break;
        case Action::AddToList:
            // The panel stays busy until the sheet's task ends, and neither flag changes.
            co_await showAddToCollectionSheet(this, m_post);
            break;
        }
    } catch (...) {
        // Kept for later so that success and failure share the clean-up below: busy is cleared and
        // the buttons refreshed before the message appears.
        failure = std::current_exception();
    }
    // With the panel gone there is no place to report to, and a failure is dropped.
    if (!self)
        co_return;
    m_busy = false;
    refreshButtons();
    if (failure) {
        SnackBarOptions options;
        options.duration = 4s;
        spawn(showSnackBar(this, failureText(failure), options));
    }
}

// All three buttons receive the same busy state, so one running action blocks the other two as
// well. The add button has no lasting state and is never shown as active.
void PostActionPanel::refreshButtons()
{
    m_follow->setState(m_followed ? AppIcon::NotificationsActive : AppIcon::NotificationsNone,
                       m_followed ? QStringLiteral("دنبال می‌کنید") : QStringLiteral("دنبال کردن"), m_followed, m_busy);
    m_mark->setState(m_marked ? AppIcon::Bookmark : AppIcon::BookmarkBorder,
                     m_marked ? QStringLiteral("نشان شده") : QStringLiteral("نشان کردن"), m_marked, m_busy);
    m_add->setState(AppIcon::PlaylistAdd, QStringLiteral("افزودن به لیست"), false, m_busy);
}
