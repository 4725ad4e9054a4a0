/*
 * Draws a bell button with a badge that counts the user's followed posts. refreshCount leads to
 * every load and lets callers share a running one; loadCount shows the cached count first, then
 * the service's. Each load notes the token it counts for, and checkToken compares that with the
 * current one on show and on paint, queuing a recount when they differ.
 */
#include "features/notifications/header_notification_button.h"

#include "core/theme.h"
#include "core/utils.h"
#include "data/api_client.h"
#include "shared/controls.h"
#include "shared/overlays.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kButton = 44;
// Has to hold kBadgeOutside plus the 2 pixel halo painted around the badge, 5 in all, or the
// widget's edge would cut them off.
constexpr int kRoom = 6;          // around the button, for the badge
constexpr int kBadgeOutside = 3;  // the badge sits this far beyond the button's corner
constexpr int kBadgeMin = 18;

QFont badgeFont()
{
    return Theme::font(Theme::TextStyle::LabelSmall, QFont::Bold);
}
} // namespace

HeaderNotificationButton::HeaderNotificationButton(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("header-notification-button"));
    m_button = new IconButton(AppIcon::NotificationsNone, QStringLiteral("اعلان‌ها"), this, kButton);
    m_button->setObjectName(QStringLiteral("notification-bell"));
    m_button->move(kRoom, kRoom);
    setAppTooltip(m_button, QStringLiteral("اعلان‌ها"));
    setFixedSize(sizeHint());
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // The lambda captures nothing and gets the widget as a parameter: parameters are copied
        // into the coroutine, while captures would vanish with the temporary lambda.
        spawn([](QPointer<QWidget> self) -> QCoro::Task<> {
            if (self)
                co_await showSnackBar(self, QStringLiteral("اعلان جدیدی ندارید"));
        }(this));
    });
    spawn(refreshCount());
}

QSize HeaderNotificationButton::sizeHint() const
{
    return {kButton + 2 * kRoom, kButton + 2 * kRoom};
}

QString HeaderNotificationButton::badgeTextFor(int count)
{
    if (count <= 0)
        return {};
    // 99 is still written out, and from 100 on the text stays the same, which bounds the badge's
    // width.
    if (count >= 100)
        return QStringLiteral("+۹۹");
    return faDigits(count);
}

QString HeaderNotificationButton::badgeText() const
{
    return badgeTextFor(m_count);
}

QRectF HeaderNotificationButton::badgeRect() const
{
    if (m_count <= 0)
        return {};
    const QFontMetrics metrics(badgeFont());
    // A text 7 pixels wide would need 17 and gets the minimum of 18; one of 21 gets 31.
    const qreal width = std::max<qreal>(kBadgeMin, metrics.horizontalAdvance(badgeText()) + 10);
    const QRect button = m_button->geometry();
    // The top end corner: the left one when reading right to left.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // QRect::right() is the last pixel inside, hence the + 1. With the button at 6 and 44 wide, a
    // badge of 18 starts at 49 + 1 + 3 - 18 = 35 and ends at 53; right to left it starts at 3.
    const qreal x = rtl ? button.left() - kBadgeOutside : button.right() + 1 + kBadgeOutside - width;
    return {x, qreal(button.top() - kBadgeOutside), width, qreal(kBadgeMin)};
}

void HeaderNotificationButton::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    update();
}

void HeaderNotificationButton::paintEvent(QPaintEvent *)
{
    // Any repaint thus notices a changed user, even when nobody told the button.
    checkToken();
    if (m_count <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge = badgeRect();
    const qreal radius = badge.height() / 2;
    painter.setPen(Qt::NoPen);
    // The translucent halo goes first, so the badge and its outline cover its middle.
    painter.setBrush(Theme::withAlpha(Theme::color(Theme::kError), 0.28));
    painter.drawRoundedRect(badge.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    painter.setPen(QPen(Theme::color(Theme::kBackground), 1.5));
    painter.setBrush(Theme::color(Theme::kError));
    painter.drawRoundedRect(badge, radius, radius);
    painter.setPen(Qt::white);
    painter.setFont(badgeFont());
    // Keeps the plus sign of "+۹۹" to the left of the digits on a right-to-left page.
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(badge, Qt::AlignCenter, badgeText());
}

void HeaderNotificationButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A check queued while the button was hidden starts no load, so the token is compared again
    // here.
    checkToken();
}

bool HeaderNotificationButton::event(QEvent *event)
{
    // Coming back to the application counts again.
    if (event->type() == QEvent::ApplicationStateChange && QApplication::applicationState() == Qt::ApplicationActive)
        spawn(refreshCount());
    return QWidget::event(event);
}

void HeaderNotificationButton::checkToken()
{
    // Nothing to compare until a load has noted its token. The queued flag lets many repaints ask
    // for just one check.
    if (m_checkQueued || !m_countToken || *m_countToken == api().token())
        return;
    // The user changed since the last load: count again after this frame, if still shown.
    m_checkQueued = true;
    // Loading right here could change the count in the middle of a paint. With this as its
    // context, the timer does not fire once the button is destroyed.
    QTimer::singleShot(0, this, [this] {
        m_checkQueued = false;
        if (isVisible())
            spawn(refreshCount());
    });
}

QCoro::Task<> HeaderNotificationButton::refreshCount()
{
    if (m_loading) {
        // Awaits a copy, since the member is reset when the load ends.
        const SharedFuture<void> running = *m_loading;
        co_await running;
        co_return;
    }
    const SharedFuture<void> load(loadCount(QPointer<HeaderNotificationButton>(this)));
    m_loading = load;
    // Runs at once when the load has already finished (signed out).
    load.onDone([self = QPointer<HeaderNotificationButton>(this), load] {
        if (!self)
            return;
        if (self->m_loading && *self->m_loading == load)
            self->m_loading.reset();
        // The user changed while the load ran: exactly one more.
        if (self->isVisible() && self->m_countToken && *self->m_countToken != api().token())
            spawn(self->refreshCount());
    });
    co_await load;
}

QCoro::Task<> HeaderNotificationButton::loadCount(QPointer<HeaderNotificationButton> self)
{
    const std::optional<QString> token = api().token();
    // Noted before the first wait, so a user change during the load can be told afterwards.
    self->m_countToken = token;
    if (!token || token->isEmpty()) {
        self->setCount(0);
        co_return;
    }
    const std::optional<ResourceList> cached = co_await api().cachedFollowedPosts(60, true);
    if (!self)
        co_return;
    // Gives the badge a number before the service answers; without a cached list the old number
    // stays.
    if (cached && cached->size() != self->m_count)
        self->setCount(int(cached->size()));
    try {
        const qint64 total = co_await api().followedPostsCount();
        // An answer for a token that is no longer current is dropped. The total is 64 bits wide
        // and is capped so that it cannot overflow the int.
        if (self && api().token() == token)
            self->setCount(int(std::min<qint64>(total, std::numeric_limits<int>::max())));
    } catch (...) {
        // A failed count keeps the number shown.
    }
}
