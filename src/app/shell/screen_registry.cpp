/*
 * Builds the screens of the app from the feature classes and ties the shared code to the features.
 * The Screens functions hand back a plain QWidget, so a caller needs no feature header, and
 * installFeatureHooks fills the table of functions that shared pieces call. With CORVANE_DEV_HOOKS
 * set, homeScreen also reads environment variables and starts timers that open a chosen page over
 * the home page. Those openers run after homeScreen has returned, and the ones that wait on a
 * request or a delay hold the home page through a QPointer.
 */
#include "shell/screen_registry.h"

#include "build_config.h"
#include "features/account/account_screen.h"
#include "features/account/open_login.h"
#include "features/account/open_profile.h"
#include "features/account/profile_dashboard.h"
#include "features/account/profile_edit_pages.h"
#include "features/account/profile_result_lists.h"
#include "features/account/profile_values.h"
#include "features/account/subscription_plans_page.h"
#include "features/browse/browse_screen.h"
#include "features/browse/categories_screen.h"
#include "features/browse/streaming_screen.h"
#include "features/browse/open_browse.h"
#include "features/collections/collection_detail_screen.h"
#include "features/collections/open_collection.h"
#include "features/collections/personal_collections.h"
#include "features/detail/detail_screen.h"
#include "features/detail/open_details.h"
#include "features/downloads/open_downloads.h"
#include "features/home/home_screen.h"
#include "features/notifications/header_notification_button.h"
#include "features/notifications/notifications_screen.h"
#include "features/playback/open_player.h"
#include "features/playback/player_screen.h"
#include "features/special_experience/themed_pieces.h"
#include "shell/shell.h"
#include "platform/reduced_motion.h"
#include "core/async.h"
#include "core/json.h"
#include "core/theme.h"
#include "data/api_client.h"
#include "shared/controls.h"
#include "shared/feature_hooks.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/screens.h"
#include "shared/state_widgets.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

#if CORVANE_DEV_HOOKS
// Opens the page of a title once the shell shows, as if a poster of it had been pressed.
QCoro::Task<> openPostOnStart(QPointer<QWidget> home, QString slug)
{
    // A record with nothing but the slug is enough to open the page, so a failed request below
    // still leads somewhere.
    Resource post = Resource::fromJson(Json{{"slug", slug.toStdString()}});
    try {
        post = co_await api().post(slug);
    } catch (const std::exception &) {
        // The page asks again and shows what it gets.
    }
    // The home page may have been destroyed while the request ran; the QPointer is null then.
    if (home)
        openDetails(home, post);
}

// The shell page `index`, shown from the shell around `home`.
QWidget *showShellPage(QWidget *home, int index)
{
    // Climbs the parent chain, so it finds a shell only once the home page has been put into one.
    // ShellScreen builds the home page without a parent, which is why this must not run during
    // construction.
    for (QWidget *up = home; up; up = up->parentWidget()) {
        if (auto *shell = qobject_cast<ShellScreen *>(up)) {
            // Selecting comes first because it builds the page on its first visit; page() would
            // return null before that.
            shell->selectPage(index);
            return shell->page(index);
        }
    }
    return nullptr;
}

// The pages a run can ask to see first (CORVANE_OPEN_PAGE), each opened over the home page.
QCoro::Task<> openAdvancedSearchOnStart(QPointer<QWidget> home)
{
    openBrowse(home);
    // The sheet opens over the page once its route has come in.
    co_await delay(std::chrono::milliseconds(600));
    // The home page can go away during the delay, so it is tested again before it is used.
    if (!home)
        co_return;
    // Searches the whole window, since the browse page is opened over the home page and need not
    // be its descendant. If no such page is found, nothing happens.
    if (auto *browse = home->window()->findChild<BrowseScreen *>())
        browse->showAdvancedSearch();
}

// The profile pages as the dashboard opens them, over the signed-in user's record.
QCoro::Task<> openProfilePageOnStart(QPointer<QWidget> home, bool password)
{
    // Stays an empty object when the request fails, and for the password page, which takes no
    // record.
    Json user = Json::object();
    if (!password) {
        try {
            user = ProfileValues::map(jsonAt((co_await api().me()).json(), "user"));
        } catch (const std::exception &) {
            // The page shows an empty name and no selection.
        }
    }
    // Tested after the await, not before it: the home page may be gone by now. Without a navigator
    // there is nowhere to push the page.
    Navigator *navigator = home ? Navigator::of(home) : nullptr;
    if (!navigator)
        co_return;
    // The builder holds copies of the record and the flag, so it does not depend on this
    // coroutine's locals when the route calls it.
    spawn(navigator->push(fastRoute([user, password](Navigator *parent) -> QWidget * {
        if (password)
            return new ChangePasswordPage(parent);
        // The callback asks for the account again and drops the answer. It captures nothing, so
        // the coroutine does not rely on the lambda object staying alive.
        return new EditProfilePage(user, []() -> QCoro::Task<> { co_await api().me(); }, parent);
    })));
}

// The first collection of the home sections, opened as its card would be.
QCoro::Task<> openFirstCollectionOnStart(QPointer<QWidget> home)
{
    const ResourceList sections = co_await api().mainPageLists();
    for (const Resource &section : sections) {
        // Sections without collections are passed over: with 0, 0 and 3 collections in the first
        // three sections, the first one of the third is opened.
        const ResourceList collections = section.collections();
        if (!collections.isEmpty() && home) {
            openCollection(home, collections.first());
            co_return;
        }
    }
}

// Takes a plain function pointer, so a Screens function whose sole parameter is the parent can be
// passed as it is.
void pushOnStart(QWidget *home, QWidget *(*screen)(QWidget *parent))
{
    if (Navigator *navigator = Navigator::of(home))
        spawn(navigator->push(fastRoute([screen](Navigator *parent) { return screen(parent); })));
}

// The profile's history lists, as the dashboard's cards open them.
void pushProfileResultsOnStart(QWidget *home, ProfileResultsArguments arguments)
{
    // The arguments are captured by value, because the caller passes a temporary that ends with
    // the call.
    if (Navigator *navigator = Navigator::of(home))
        spawn(navigator->push(fastRoute([arguments](Navigator *parent) {
            return Screens::profileResultsScreen(arguments, parent);
        })));
}

// Maps a page name to the function that opens it. The lambdas capture nothing and so convert to
// function pointers. The numbers given to showShellPage are indexes of ShellScreen::buildPage: 1
// for categories, 3 for streaming; change both places together.
const std::pair<const char *, void (*)(QWidget *home)> kStartPages[] = {
    {"browse", [](QWidget *home) { openBrowse(home); }},
    {"categories", [](QWidget *home) { showShellPage(home, 1); }},
    {"streaming", [](QWidget *home) { showShellPage(home, 3); }},
    {"weekly",
     [](QWidget *home) {
         // The page comes back as a plain QWidget, or null outside a shell, so its type is checked
         // before the tab is set.
         if (QWidget *page = showShellPage(home, 3)) {
             if (auto *streaming = qobject_cast<StreamingScreen *>(page))
                 streaming->setTab(StreamingFeedTab::weeklyPlan);
         }
     }},
    {"advanced-search", [](QWidget *home) { spawn(openAdvancedSearchOnStart(home)); }},
    {"edit-profile", [](QWidget *home) { spawn(openProfilePageOnStart(home, false)); }},
    {"change-password", [](QWidget *home) { spawn(openProfilePageOnStart(home, true)); }},
    {"collection", [](QWidget *home) { spawn(openFirstCollectionOnStart(home)); }},
    {"personal-collections", [](QWidget *home) { pushOnStart(home, Screens::personalCollectionsScreen); }},
    {"notifications", [](QWidget *home) { openNotifications(home); }},
    {"watch-history",
     [](QWidget *home) {
         // The two functions become the page's load and loadCached, and the Rows value decides
         // which tile profileResultsScreen builds for a record.
         pushProfileResultsOnStart(home, {QStringLiteral("تاریخچه تماشا"), AppIcon::History,
                                          [] { return api().watchHistory(false, 1, 30); },
                                          [] { return api().cachedWatchHistory(); },
                                          ProfileResultsArguments::Rows::WatchHistory});
     }},
    {"view-history",
     [](QWidget *home) {
         pushProfileResultsOnStart(home, {QStringLiteral("تاریخچه بازدید"), AppIcon::Visibility,
                                          [] { return api().viewedPosts(1); }, [] { return api().cachedViewedPosts(); },
                                          ProfileResultsArguments::Rows::ViewedPosts});
     }},
    {"plans", [](QWidget *home) { pushOnStart(home, Screens::subscriptionPlansScreen); }},
};

void openPageOnStart(QWidget *home, const QString &name)
{
    // "collection:<slug>" opens that public collection, as a link to it would.
    if (const QLatin1String prefix("collection:"); name.startsWith(prefix)) {
        // The text after the prefix becomes the slug: "collection:abc" gives "abc".
        openCollection(home, Resource::fromJson(Json{{"slug", name.mid(prefix.size()).toStdString()}}));
        // The bare name "collection" has no colon, so it does not end here and is looked up in the
        // table.
        return;
    }
    // The names in the table differ from one another, so at most one entry runs; an unknown name
    // opens nothing.
    for (const auto &[key, open] : kStartPages) {
        if (name == QLatin1String(key))
            open(home);
    }
}

// Runs for as long as the home page lives: opens the account page, waits until it finishes,
// pauses, and starts again.
QCoro::Task<> keepAccountOpen(QPointer<QWidget> home)
{
    while (home) {
        auto opened = openLogin(home);
        co_await std::move(opened);
        // Without this pause, a page that finishes at once would make the loop spin.
        co_await delay(std::chrono::milliseconds(600));
    }
}
#endif

} // namespace

namespace Screens {

// The variables are independent, so a run that sets several gets each of their pages. Each timer
// has the home page as its context and is dropped if that is destroyed first. The delay of 1500 ms
// leaves time for the page to be placed in the shell, which showShellPage needs.
QWidget *homeScreen(QWidget *parent)
{
    QWidget *home = new HomeScreen(parent);
#if CORVANE_DEV_HOOKS
    // Keeps the account page open, reopening it whenever it closes, so a run without a desktop sees
    // each face after a sign-in or sign-out.
    if (qEnvironmentVariable("CORVANE_OPEN_ACCOUNT") == QLatin1String("1"))
        QTimer::singleShot(1500, home, [home] { spawn(keepAccountOpen(home)); });
    // Trimmed, so a value of spaces counts as unset.
    if (const QString slug = qEnvironmentVariable("CORVANE_OPEN_POST").trimmed(); !slug.isEmpty())
        QTimer::singleShot(1500, home, [home, slug] { spawn(openPostOnStart(home, slug)); });
    if (const QString page = qEnvironmentVariable("CORVANE_OPEN_PAGE").trimmed(); !page.isEmpty())
        QTimer::singleShot(1500, home, [home, page] { openPageOnStart(home, page); });
#endif
    return home;
}

QWidget *categoriesScreen(QWidget *parent)
{
    return new CategoriesScreen(parent);
}

QWidget *streamingScreen(QWidget *parent)
{
    return new StreamingScreen(parent);
}

QWidget *collectionScreen(const Resource &collection, QWidget *parent)
{
    return new CollectionDetailScreen(collection, parent);
}

QWidget *downloadsScreen(bool showBackButton, QWidget *parent)
{
    return createDownloadsScreen(showBackButton, parent);
}

QWidget *notificationsScreen(QWidget *parent)
{
    return new NotificationsScreen(parent);
}

QWidget *personalCollectionsScreen(QWidget *parent)
{
    return new PersonalCollectionsPage(parent);
}

QWidget *detailScreen(const Resource &post, QWidget *parent)
{
    return new DetailScreen(post, parent);
}

QWidget *browseScreen(const BrowseArguments &arguments, QWidget *parent)
{
    return new BrowseScreen(arguments, {}, parent);
}

QWidget *accountScreen(const AccountScreenArguments &arguments, QWidget *parent)
{
    // Translates the shared arguments into the feature's own options, which keeps the feature's
    // type out of the shared header.
    AccountScreenOptions options;
    options.onAuthChanged = arguments.onChanged;
    options.initialSignup = arguments.initialSignup;
    return new AccountScreen(std::move(options), parent);
}

// Both callbacks arrive by value and are moved on, so the dashboard receives its own copies.
QWidget *profileDashboard(const Resource &me, std::function<QCoro::Task<>()> onRefresh,
                          std::function<QCoro::Task<>(QWidget *dashboard)> onSignOut, QWidget *parent)
{
    return new ProfileDashboard(me, std::move(onRefresh), std::move(onSignOut), parent);
}

// Sets either a row builder or a tap handler and leaves the other empty. The two history kinds
// bring their own tiles; the default kind brings only the action for a pressed entry.
QWidget *profileResultsScreen(const ProfileResultsArguments &arguments, QWidget *parent)
{
    using Rows = ProfileResultsArguments::Rows;
    ProfileActionResultsPage::RowBuilder rows;
    ProfileActionResultsPage::ItemTap tap;
    switch (arguments.rows) {
    case Rows::WatchHistory:
        // The parent offered to the builder is not used, so whoever receives the tile has to place
        // it in a parent.
        rows = [](QWidget *, const Resource &record) -> QWidget * { return new WatchHistoryTile(record); };
        break;
    case Rows::ViewedPosts:
        rows = [](QWidget *, const Resource &record) -> QWidget * { return new ViewedPostTile(record); };
        break;
    case Rows::Default:
        tap = openProfilePostDetails;
        break;
    }
    return new ProfileActionResultsPage(arguments.title, arguments.icon, arguments.load, arguments.loadCached,
                                        std::move(rows), std::move(tap), parent);
}

QWidget *subscriptionPlansScreen(QWidget *parent)
{
    return new SubscriptionPlansPage(parent);
}

QWidget *playerScreen(const PlayerSource &source, bool standaloneWindow, QWidget *parent)
{
    return new PlayerScreen(source, standaloneWindow, parent);
}

} // namespace Screens

// Until this has run, the hooks set here are not connected to the features, so it has to come
// before any widget that calls them.
void installFeatureHooks()
{
    FeatureHooks &hooks = featureHooks();
    hooks.openBrowse = openBrowse;
    hooks.openDetails = openDetails;
    hooks.openLogin = openLogin;
    hooks.notificationBell = [](QWidget *parent) -> QWidget * { return new HeaderNotificationButton(parent); };
    installThemedPieces();
#if CORVANE_DEV_HOOKS
    // Only the value "1" changes the setting; otherwise it is left as it was.
    if (qEnvironmentVariable("CORVANE_REDUCED_MOTION") == QLatin1String("1"))
        reducedMotion().setPrefersReducedMotion(true);
#endif
}
