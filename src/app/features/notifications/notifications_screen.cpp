/*
 * Builds the page of followed titles: two lists split by whether a title has updates, or a sign-in
 * invitation when no token is held. The screen's build() reads the token once and lays out one
 * form or the other, so a completed sign-in calls it again to replace the whole page. In the
 * signed-in form, selectTab() creates a list the first time its tab is wanted. Each list hands a
 * cached and a live request to one panel, which turns a result into tiles through buildList();
 * refreshing replaces both requests together.
 */
#include "features/notifications/notifications_screen.h"

#include "features/account/open_profile.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/pull_to_refresh.h"
#include "shared/resource_tile.h"
#include "shared/scroll_content.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Shared by the cached and the live request, at creation and on refresh, so both ask for the same
// page size.
constexpr int kPerPage = 60;

// A tab of the bar: the selected one sits on the rounded accent gradient in white, the other is grey.
class NotificationsTabButton : public QAbstractButton {
public:
    NotificationsTabButton(const QString &label, QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setText(label);
        setCheckable(true);
        // Exclusive among siblings of one parent: checking one button unchecks the other, and
        // clicking the checked one leaves it checked.
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold));
        setMinimumHeight(42);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {120, 42}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(filledButtonGradient(box));
            painter.drawRoundedRect(box, 14, 14);
        }
        // Set for both states, since the selected branch leaves NoPen behind and text drawn with
        // that would not show.
        painter.setPen(isChecked() ? QColor(Qt::white) : Theme::color(Theme::kOnSurfaceMuted));
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter, text());
        paintFocusRing(painter, this, box, 14);
    }
};

// The first non-blank of the update dates, as sent.
QString firstDate(const Resource &post)
{
    // Order is priority. Keys are asked for one at a time so that a blank value is passed over:
    // with "updated_at" holding only spaces and "last_update_at" holding "2024-05-01", the result
    // is "2024-05-01".
    for (std::string_view key : {std::string_view("updated_at"), std::string_view("last_update_at"),
                                 std::string_view("last_updated_at"), std::string_view("latest_update_at")}) {
        const QString text = post.firstString({key});
        if (!text.trimmed().isEmpty())
            return text;
    }
    return {};
}

} // namespace

QString followedPostsEmptyText(bool isUpdated)
{
    return isUpdated ? QStringLiteral("عنوان به‌روزرسانی‌شده‌ای در دنبال‌شده‌ها ندارید.")
                     : QStringLiteral("عنوان بدون به‌روزرسانی در دنبال‌شده‌ها ندارید.");
}

// The date follows its label exactly as received, with no parsing or reformatting; a post without
// a usable date gets a full sentence instead.
QString followedPostSubtitle(const Resource &post, bool isUpdated)
{
    const QString date = firstDate(post);
    if (!date.isEmpty())
        return (isUpdated ? QStringLiteral("به‌روزرسانی جدید: ") : QStringLiteral("آخرین بررسی: ")) + date;
    return isUpdated ? QStringLiteral("این عنوان از دنبال‌شده‌ها به‌روزرسانی جدید دارد.")
                     : QStringLiteral("فعلا به‌روزرسانی جدیدی برای این عنوان ثبت نشده است.");
}

FollowedPostsNotificationTab::FollowedPostsNotificationTab(bool isUpdated, QWidget *parent)
    : QWidget(parent), m_isUpdated(isUpdated)
{
    setObjectName(isUpdated ? QStringLiteral("notifications-updated-tab") : QStringLiteral("notifications-other-tab"));
    m_cached = SharedFuture<std::optional<ResourceList>>(api().cachedFollowedPosts(kPerPage, isUpdated));
    m_future = SharedFuture<ResourceList>(api().followedPosts(kPerPage, isUpdated));
    // The futures must be assigned before this point, as the panel is constructed from them.
    m_panel = new CachedFuturePanel<ResourceList>(
        m_cached, m_future, [this](QWidget *p, const ResourceList &posts) { return buildList(p, posts); },
        [this] { spawn(refresh()); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
}

QCoro::Task<> FollowedPostsNotificationTab::refresh()
{
    m_cached = SharedFuture<std::optional<ResourceList>>(api().cachedFollowedPosts(kPerPage, m_isUpdated));
    m_future = SharedFuture<ResourceList>(api().followedPosts(kPerPage, m_isUpdated));
    m_panel->setFutures(m_cached, m_future);
    // Awaits a copy of its own: another refresh may replace m_future, or the tab may go away,
    // while this one is suspended. Nothing after the await touches the tab.
    auto live = m_future;
    co_await live;
}

QWidget *FollowedPostsNotificationTab::buildList(QWidget *parent, const ResourceList &posts)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 110);
    column->setSpacing(8);
    // The empty message goes into the same scrolled column as tiles would, so an empty list can
    // still be pulled to refresh.
    if (posts.isEmpty()) {
        auto *empty = new EmptyState(followedPostsEmptyText(m_isUpdated));
        empty->setFixedHeight(420);
        column->addWidget(empty);
    }
    for (const Resource &post : posts) {
        ResourceTileOptions options;
        options.subtitle = followedPostSubtitle(post, m_isUpdated);
        // The post is captured by value because the tap comes long after the reference into
        // `posts` has ended.
        options.onTap = [this, post] { openProfilePostDetails(this, post); };
        options.trailing = m_isUpdated ? new IconView(AppIcon::NewReleases, 22, QColor::fromRgba(0xFFF59E0B))
                                       : new IconView(AppIcon::CheckCircle, 22, QColor::fromRgba(0xFF22C55E));
        auto *icon = new IconView(m_isUpdated ? AppIcon::NotificationsActive : AppIcon::NotificationsNone, 24, Qt::white);
        auto *tile = new ResourceTile(post, icon, options);
        tile->setObjectName(QStringLiteral("followed-post-tile"));
        column->addWidget(tile);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    column->addStretch();
    QScrollArea *scroll = seeThroughScrollArea(content);
    scroll->setObjectName(QStringLiteral("followed-posts-list"));
    return new PullToRefresh(scroll, [this] { return refresh(); }, parent);
}

NotificationsScreen::NotificationsScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("notifications-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

FollowedPostsNotificationTab *NotificationsScreen::tab(int index) const
{
    return index >= 0 && index < 2 ? m_tab[index].data() : nullptr;
}

// Does nothing while signed out or for an index other than 0 and 1, leaving the current index as
// it was.
void NotificationsScreen::selectTab(int index)
{
    if (!m_tabs || index < 0 || index > 1)
        return;
    m_current = index;
    // A tab makes its requests when first shown and keeps them, and its scroll, afterwards.
    if (!m_tab[index]) {
        m_tab[index] = new FollowedPostsNotificationTab(index == 0);
        m_tabs->insertWidget(index, m_tab[index]);
    }
    // Chosen by pointer, so the result does not depend on the position the stack gave the tab.
    m_tabs->setCurrentWidget(m_tab[index]);
    // Keeps the bar in step when the call comes from code rather than a click. setChecked() does
    // not emit clicked(), so this cannot re-enter selectTab().
    if (m_tabButton[index])
        m_tabButton[index]->setChecked(true);
}

QCoro::Task<> NotificationsScreen::requestLogin()
{
    // The screen may be destroyed while sign-in is pending, so it is checked before build() is
    // called on it.
    QPointer self(this);
    const bool signedIn = co_await ensureAuthenticated(this);
    if (self && signedIn)
        build();
}

void NotificationsScreen::build()
{
    QWidget *old = m_page;
    // The old tabs belong to the page being replaced. Clearing the pointers makes selectTab()
    // create new ones in the new stack, and leaves showsTabs() false if the signed-out form
    // follows.
    m_tabs = nullptr;
    m_tab[0] = m_tab[1] = nullptr;
    AppPageOptions options;
    options.leading = createBackButton();
    QWidget *body = nullptr;
    if (!api().hasNonEmptyToken()) {
        options.showSearch = true;
        body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->addStretch();
        auto *invite = new EmptyState(QStringLiteral("برای دیدن اعلان‌ها ابتدا وارد حساب شوید."),
                                      QStringLiteral("ورود به حساب"), [this] { spawn(requestLogin()); });
        invite->setObjectName(QStringLiteral("notifications-sign-in"));
        column->addWidget(invite);
        column->addStretch();
    } else {
        body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(16, 12, 16, 0);
        column->setSpacing(12);
        auto *bar = new QWidget;
        bar->setObjectName(QStringLiteral("notifications-tab-bar"));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        const QString labels[2] = {QStringLiteral("به‌روزرسانی‌شده"), QStringLiteral("بدون به‌روزرسانی")};
        for (int i = 0; i < 2; ++i) {
            auto *button = new NotificationsTabButton(labels[i]);
            button->setObjectName(i == 0 ? QStringLiteral("notifications-tab-updated") : QStringLiteral("notifications-tab-other"));
            m_tabButton[i] = button;
            row->addWidget(button, 1);
            connect(button, &QAbstractButton::clicked, this, [this, i] { selectTab(i); });
        }
        column->addWidget(new GlassPanel(bar, GlassPanelOptions{{6, 6, 6, 6}, 20, std::nullopt, 0, {}}));
        auto *stack = new QStackedWidget;
        m_tabs = stack;
        column->addWidget(stack, 1);
    }
    auto *page = new AppPage(QStringLiteral("اعلان‌ها"), body, options);
    m_page = page;
    layout()->addWidget(page);
    if (old) {
        layout()->removeWidget(old);
        // Deferred, because build() can be reached from the invitation's own button, which sits
        // inside this old page.
        old->deleteLater();
    }
    // Last, once the stack is in the page: this creates the first list and so starts its requests.
    // The other tab waits until it is selected.
    if (m_tabs)
        selectTab(0);
}
