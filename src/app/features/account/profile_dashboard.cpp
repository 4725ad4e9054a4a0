/*
 * Builds the signed-in account page once and afterwards updates the same widgets when a newer user
 * record arrives. readValues() turns the record into members, and showIdentity() and showBanner()
 * carry those members into the widgets; the constructor and setMe() both go that way, so the
 * values have to be read before anything is shown. The identity block and the grid get tap
 * handlers that hold a guarded pointer to the dashboard and open pages through push(). Width is
 * handled apart from the data: applyWidth() switches margins, spacing and avatar size at one
 * breakpoint.
 */
#include "features/account/profile_dashboard.h"

#include "core/async.h"
#include "core/theme.h"
#include "data/api_client.h"
#include "features/account/account_link_panels.h"
#include "features/account/auth_cards.h"
#include "features/account/profile_cards.h"
#include "features/account/profile_edit_pages.h"
#include "features/account/profile_values.h"
#include "shared/controls.h"
#include "shared/flow_layout.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/network_image.h"
#include "shared/paint_cache.h"
#include "shared/pull_to_refresh.h"
#include "shared/screens.h"
#include "shared/scroll_content.h"
#include "shared/top_bar.h"
#include "shared/window_width.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kWideAvatar = 68;
constexpr int kNarrowAvatar = 56;
constexpr int kRing = 3;

} // namespace

// The round avatar in its thin gradient ring: the picture of the user's avatar, or a person icon.
class ProfileAvatarRing : public QWidget {
public:
    // Holds no inner widget until the first setUrl(); image() and place() both cope with that.
    explicit ProfileAvatarRing(QWidget *parent) : QWidget(parent) { setFixedSize(kNarrowAvatar, kNarrowAvatar); }

    // Null before the first setUrl() and while the person icon is shown. The cast alone tells the
    // two kinds of inner widget apart, so no flag has to be kept in step.
    AppNetworkImage *image() const { return qobject_cast<AppNetworkImage *>(m_inner); }

    void setUrl(const QString &url)
    {
        // The m_inner test lets the first call through even for an empty URL, which equals the
        // initial m_url; without it a user with no avatar would get an empty ring instead of the
        // icon.
        if (m_inner && url == m_url)
            return;
        m_url = url;
        // The inner widget is replaced only when its kind changes: going from one picture to
        // another keeps the same AppNetworkImage, which just gets the new URL at the end. On the
        // first call m_inner is null, and deleting null does nothing.
        if (url.isEmpty() || !image()) {
            delete m_inner;
            if (!url.isEmpty()) {
                auto *picture = new AppNetworkImage(this);
                picture->setObjectName(QStringLiteral("profile-avatar-image"));
                picture->setCacheSize(136, 136);
                picture->setPlaceholderColor(QColor(0x1E, 0x29, 0x3B));
                m_inner = picture;
            } else {
                auto *icon = new IconView(AppIcon::Person, 28, Theme::color(Theme::kOnSurfaceMuted), this);
                icon->setObjectName(QStringLiteral("profile-avatar-placeholder"));
                m_inner = icon;
            }
            place();
            // A child created under an already visible parent stays hidden until shown, as when
            // setMe() brings a user's first avatar.
            m_inner->show();
        }
        if (AppNetworkImage *picture = image())
            picture->setUrl(url);
    }

    void setDiameter(int diameter)
    {
        // The size has to be set first, since place() measures width().
        setFixedSize(diameter, diameter);
        place();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The ring keeps its size while the page is resized around it: painted once per diameter.
        QPainter target(this);
        m_ring.draw(target, this, 0, [this](QPainter &painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            // Half a pixel in on each side keeps the antialiased edge inside the widget. At
            // diameter 56 the gradient disc is 55 across and the dark disc over it 49, leaving a
            // band 3 wide as the ring.
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.setPen(Qt::NoPen);
            painter.setBrush(filledButtonGradient(box));
            painter.drawEllipse(box);
            painter.setBrush(QColor(0x0F, 0x17, 0x2A));
            painter.drawEllipse(box.adjusted(kRing, kRing, -kRing, -kRing));
        });
    }

private:
    // Fits the inner widget to the current width. A picture fills the space inside the ring,
    // rounded by half its side into a circle: 56 gives a side of 56 - 2 * 3 = 50 at (3, 3) with
    // radius 25. An icon keeps its own size and is centred, so one 28 wide lands at (14, 14).
    void place()
    {
        if (!m_inner)
            return;
        const int diameter = width();
        const int inner = diameter - 2 * kRing;
        if (AppNetworkImage *picture = image()) {
            picture->setLayoutSize(inner, inner);
            picture->setCornerRadius(inner / 2.0);
            picture->setGeometry(kRing, kRing, inner, inner);
        } else {
            const int icon = m_inner->sizeHint().width();
            m_inner->setGeometry((diameter - icon) / 2, (diameter - icon) / 2, icon, icon);
        }
    }

    QString m_url;
    QWidget *m_inner = nullptr;
    PaintCache m_ring;
};

// The order of steps matters: readValues() runs first because the hero buttons and the Telegram
// panel take their values at construction, and showBanner() runs once the Telegram panel is in the
// column because it looks up that position. Both callbacks have been moved into members, so the
// body must use m_onRefresh and not the parameter.
ProfileDashboard::ProfileDashboard(const Resource &me, std::function<QCoro::Task<>()> onRefresh,
                                   std::function<QCoro::Task<>(QWidget *dashboard)> onSignOut, QWidget *parent)
    : QWidget(parent), m_onRefresh(std::move(onRefresh)), m_onSignOut(std::move(onSignOut))
{
    setObjectName(QStringLiteral("profile-dashboard"));
    readValues(me);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("profile-dashboard-content"));
    m_column = new QVBoxLayout(m_content);
    m_column->setSpacing(16);
    m_column->addWidget(buildIdentity());
    m_telegram = new TelegramAccountSyncPanel(m_telegramId, m_onRefresh);
    m_column->addWidget(m_telegram);
    m_column->addWidget(new SectionHeader(QStringLiteral("امکانات حساب")));
    m_grid = buildGrid();
    m_column->addWidget(m_grid);
    m_column->addStretch(1);
    showIdentity();
    showBanner();

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("profile-dashboard-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSeeThroughContent(m_scroll, m_content);
    m_scroll->viewport()->installEventFilter(this);
    m_pull = new PullToRefresh(m_scroll, m_onRefresh, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pull);
    new WindowWidthWatcher(this, [this] { applyWidth(); });
    // Sets the first margins and avatar size right away; it touches m_column and m_avatarRing, so
    // both must exist by now.
    applyWidth();
}

// Runs the constructor's read-then-show sequence on the existing widgets. Only the pills, the
// banner and the avatar's inner widget may be replaced.
void ProfileDashboard::setMe(const Resource &me)
{
    readValues(me);
    showIdentity();
    m_telegram->setTelegramId(m_telegramId);
    showBanner();
}

void ProfileDashboard::readValues(const Resource &me)
{
    m_user = ProfileValues::map(jsonAt(me.json(), "user"));
    m_name = ProfileValues::string(m_user, "name", QStringLiteral("کاربر Corvane"));
    m_email = ProfileValues::string(m_user, "email");
    // The leading :: is needed: inside the class the member avatarUrl() hides the free function of
    // the same name.
    m_avatarUrl = ::avatarUrl(m_user);
    const Json &vip = jsonAt(m_user, "has_active_vip");
    // The type is checked before get<bool>(), which throws on other types. A missing value, a null
    // or a number such as 1 therefore counts as no active subscription.
    m_vip = vip.is_boolean() && vip.get<bool>();
    m_verified = !ProfileValues::string(m_user, "email_verified_at").isEmpty();
    m_telegramId = ProfileValues::string(m_user, "telegram_id");
}

QWidget *ProfileDashboard::buildIdentity()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    m_avatarRing = new ProfileAvatarRing(body);
    row->addWidget(m_avatarRing, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    m_nameLabel = new ElidedLabel;
    m_nameLabel->setObjectName(QStringLiteral("profile-name"));
    m_nameLabel->setTextFont(Theme::font(Theme::TextStyle::TitleLarge, QFont::Bold));
    m_nameLabel->setColor(Qt::white);
    nameRow->addWidget(m_nameLabel, 0);
    m_verifiedBadge = new IconView(AppIcon::Verified, 20, QColor(0x60, 0xA5, 0xFA));
    m_verifiedBadge->setObjectName(QStringLiteral("profile-verified-badge"));
    m_verifiedBadge->setToolTip(QStringLiteral("ایمیل تایید شده"));
    nameRow->addWidget(m_verifiedBadge, 0, Qt::AlignVCenter);
    // Takes up the spare width, so the badge stays next to the name instead of drifting to the far
    // edge.
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    m_emailLabel = new ElidedLabel;
    m_emailLabel->setObjectName(QStringLiteral("profile-email"));
    m_emailLabel->setTextDirection(Qt::LeftToRight);
    // AlignAbsolute keeps the address on the right: without it Qt swaps AlignRight to the left in
    // a right-to-left layout.
    m_emailLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    m_emailLabel->setTextFont(Theme::font(Theme::TextStyle::BodyMedium));
    m_emailLabel->setColor(Theme::color(Theme::kOnSurfaceMuted));
    texts->addWidget(m_emailLabel);
    row->addLayout(texts, 1);
    column->addLayout(row);

    m_pillBox = new QWidget;
    m_pillBox->setObjectName(QStringLiteral("profile-pills"));
    auto *flow = new FlowLayout(m_pillBox, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_pillBox);

    // The handlers hold a QPointer, which turns null when the dashboard is destroyed, so a late
    // call does nothing instead of using a dead object.
    QPointer<ProfileDashboard> self(this);
    m_hero = new ProfileHeroActions(
        m_user,
        [self] {
            if (self && self->m_onSignOut)
                spawn(self->m_onSignOut(self));
        },
        [self] {
            if (self)
                self->push([](QWidget *parent) { return Screens::subscriptionPlansScreen(parent); });
        });
    column->addWidget(m_hero);

    auto *panel = new GlassPanel(body);
    panel->setObjectName(QStringLiteral("profile-identity-panel"));
    return panel;
}

void ProfileDashboard::showIdentity()
{
    m_avatarRing->setUrl(m_avatarUrl);
    // Fetched again after each setUrl(), which may have deleted the old picture; a pointer kept
    // from before would dangle.
    m_avatarImage = m_avatarRing->image();
    m_nameLabel->setText(m_name);
    m_verifiedBadge->setVisible(m_verified);
    m_emailLabel->setText(m_email);

    // The first pill is always present, so on the first call the texts differ from the empty
    // m_pills and the row gets built. An unverified user with no subscription and no remaining
    // time gets two pills: no subscription, and e-mail not verified.
    std::vector<std::pair<AppIcon, QString>> pills;
    if (m_vip)
        pills.emplace_back(AppIcon::WorkspacePremium, QStringLiteral("اشتراک فعال"));
    else
        pills.emplace_back(AppIcon::LockClock, QStringLiteral("بدون اشتراک فعال"));
    const QString remaining =
        ProfileValues::subscriptionRemainingLabel(ProfileValues::string(m_user, "subscription_expire_at"));
    if (!remaining.isEmpty())
        pills.emplace_back(AppIcon::CalendarMonth, remaining);
    if (!m_verified)
        pills.emplace_back(AppIcon::MarkEmailUnread, QStringLiteral("ایمیل تایید نشده"));
    QStringList texts;
    for (const auto &pill : pills)
        texts << pill.second;
    // The pills hold nothing of the user's: made again only when their texts change.
    if (texts == m_pills)
        return;
    m_pills = texts;
    // Deleting a widget also takes it out of its layout, so the new pills start from an empty row.
    for (InfoPill *pill : m_pillBox->findChildren<InfoPill *>(Qt::FindDirectChildrenOnly))
        delete pill;
    for (const auto &[icon, text] : pills)
        m_pillBox->layout()->addWidget(new InfoPill(icon, text));
}

void ProfileDashboard::showBanner()
{
    // The invitation needs all three: no active subscription, an unverified e-mail and an address
    // to verify. If it is already in the wanted state, the banner is left alone along with
    // whatever it is doing.
    const bool wanted = !m_vip && !m_verified && !m_email.isEmpty();
    if (wanted == (m_banner != nullptr))
        return;
    if (!wanted) {
        // The request it may be running ends quietly: its panel is gone.
        m_banner->hide();
        // Deletion waits for the event loop, so a call still running inside the banner can return
        // first. The pointer is cleared at once, which lets a later setMe() make a new banner.
        m_banner->deleteLater();
        m_banner = nullptr;
        return;
    }
    m_banner = new EmailVipGiftBanner(m_onRefresh);
    // Looked up from the Telegram panel, not a fixed index: with the identity at 0 and the panel
    // at 1, the banner goes in at 2, above the section header. Inserting also gives it a parent;
    // shown before that, it would open as a window of its own.
    m_column->insertWidget(m_column->indexOf(m_telegram) + 1, m_banner);
    m_banner->show();
}

ProfileActionGrid *ProfileDashboard::buildGrid()
{
    QPointer<ProfileDashboard> self(this);
    // Turns a page factory into a tap handler. The factory is copied into the handler because the
    // cards keep it long after this function has returned.
    const auto pushing = [self](std::function<QWidget *(QWidget *)> page) {
        return [self, page] {
            if (self)
                self->push(page);
        };
    };
    const auto results = [pushing](ProfileResultsArguments arguments) {
        return pushing([arguments](QWidget *parent) { return Screens::profileResultsScreen(arguments, parent); });
    };
    using Rows = ProfileResultsArguments::Rows;
    const std::function<QCoro::Task<>()> refresh = m_onRefresh;
    std::vector<ProfileListCard *> cards{
        new ProfileListCard(QStringLiteral("ویرایش پروفایل"), QStringLiteral("تغییر نام نمایشی و آواتار"), AppIcon::ManageAccounts,
                            pushing([self, refresh](QWidget *parent) {
                                // The user as the last refresh left it.
                                return new EditProfilePage(self ? self->m_user : Json::object(), refresh, parent);
                            })),
        new ProfileListCard(QStringLiteral("تغییر رمز عبور"), QStringLiteral("به‌روزرسانی رمز عبور حساب"), AppIcon::LockReset,
                            pushing([](QWidget *parent) { return new ChangePasswordPage(parent); })),
        new ProfileListCard(QStringLiteral("تاریخچه تماشا"), QStringLiteral("ادامه تماشای عنوان‌های قبلی"), AppIcon::History,
                            results({QStringLiteral("تاریخچه تماشا"), AppIcon::History,
                                     [] { return api().watchHistory(false, 1, 30); },
                                     [] { return api().cachedWatchHistory(); }, Rows::WatchHistory})),
        new ProfileListCard(QStringLiteral("تاریخچه بازدید"), QStringLiteral("عنوان‌هایی که قبلا دیده‌اید"), AppIcon::Visibility,
                            results({QStringLiteral("تاریخچه بازدید"), AppIcon::Visibility, [] { return api().viewedPosts(1); },
                                     [] { return api().cachedViewedPosts(); }, Rows::ViewedPosts})),
        new ProfileListCard(QStringLiteral("دانلودها"), QStringLiteral("مدیریت دانلودهای فعال و تکمیل‌شده"), AppIcon::Download,
                            pushing([](QWidget *parent) { return Screens::downloadsScreen(true, parent); })),
        new ProfileListCard(QStringLiteral("نشان‌شده‌ها"), QStringLiteral("فیلم‌ها و سریال‌های ذخیره‌شده"), AppIcon::Bookmark,
                            results({QStringLiteral("نشان‌شده‌ها"), AppIcon::Bookmark, [] { return api().markedPosts(); },
                                     [] { return api().cachedMarkedPosts(); }, Rows::Default})),
        new ProfileListCard(QStringLiteral("دنبال‌شده‌ها"), QStringLiteral("عنوان‌هایی که دنبال می‌کنید"),
                            AppIcon::NotificationsActive,
                            results({QStringLiteral("دنبال‌شده‌ها"), AppIcon::NotificationsActive,
                                     [] { return api().followedPosts(30); }, [] { return api().cachedFollowedPosts(30); },
                                     Rows::Default})),
        new ProfileListCard(QStringLiteral("اعلان‌ها"), QStringLiteral("به‌روزرسانی دنبال‌شده‌ها و موارد بدون تغییر"),
                            AppIcon::Notifications,
                            pushing([](QWidget *parent) { return Screens::notificationsScreen(parent); })),
        new ProfileListCard(QStringLiteral("کالکشن‌های من"), QStringLiteral("مجموعه‌های شخصی شما"), AppIcon::FolderSpecial,
                            pushing([](QWidget *parent) { return Screens::personalCollectionsScreen(parent); })),
        new ProfileListCard(QStringLiteral("پشتیبانی"), QStringLiteral("ارتباط با پشتیبانی Corvane در تلگرام"),
                            AppIcon::SupportAgent,
                            [self] {
                                if (self)
                                    spawn(openNeskSupport(self));
                            }),
    };
    // Names the support card by its position, so it must stay last in the list, and this must come
    // before the vector is moved away.
    cards.back()->setObjectName(QStringLiteral("profile-support-button"));
    return new ProfileActionGrid(std::move(cards));
}

// Does nothing when the dashboard sits in no Navigator. The factory is captured by value, so it
// does not depend on this call's parameter when the route builds its page.
void ProfileDashboard::push(std::function<QWidget *(QWidget *parent)> page)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    spawn(navigator->push(fastRoute([page](Navigator *parent) { return page(parent); })));
}

void ProfileDashboard::applyWidth()
{
    // Called for every new window width; the column is only laid out again when the breakpoint is crossed.
    const bool wide = windowWidth(this) >= kWideWindowWidth;
    // m_wide starts out false, so without m_widthApplied a window that starts narrow would look
    // unchanged and never get its margins.
    if (m_widthApplied && wide == m_wide)
        return;
    m_widthApplied = true;
    m_wide = wide;
    const int side = m_wide ? 36 : 16;
    m_column->setContentsMargins(side, m_wide ? 24 : 16, side, 110);
    m_column->setSpacing(m_wide ? 20 : 16);
    m_avatarRing->setDiameter(m_wide ? kWideAvatar : kNarrowAvatar);
}

bool ProfileDashboard::eventFilter(QObject *watched, QEvent *event)
{
    // One pixel more than the view, so the list always scrolls and the pull works at any size.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        m_content->setMinimumHeight(m_scroll->viewport()->height() + 1);
    // The filter only watches: the resize still goes on to the viewport. A view 600 high gives the
    // content a minimum of 601.
    return QWidget::eventFilter(watched, event);
}
