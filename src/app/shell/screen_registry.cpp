#include "shell/screen_registry.h"

#include "build_config.h"
#include "features/account/account_screen.h"
#include "features/account/open_login.h"
#include "features/browse/browse_screen.h"
#include "features/browse/categories_screen.h"
#include "features/browse/streaming_screen.h"
#include "features/browse/open_browse.h"
#include "features/detail/detail_screen.h"
#include "features/detail/open_details.h"
#include "features/downloads/open_downloads.h"
#include "features/home/home_screen.h"
#include "features/notifications/header_notification_button.h"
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
#include "shared/screens.h"
#include "shared/state_widgets.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A page for a screen that is not in this build yet: its title and a short note.
QWidget *placeholderScreen(const QString &title, bool backButton, QWidget *parent, const QString &objectName)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 24, 16, 24);
    column->addWidget(new EmptyState(QStringLiteral("این بخش به‌زودی در دسترس قرار می‌گیرد.")));
    AppPageOptions options;
    if (backButton)
        options.leading = createBackButton();
    auto *page = new AppPage(title, body, options, parent);
    page->setObjectName(objectName);
    return page;
}

#if CORVANE_DEV_HOOKS
// Opens the page of a title once the shell shows, as if a poster of it had been pressed.
QCoro::Task<> openPostOnStart(QPointer<QWidget> home, QString slug)
{
    Resource post = Resource::fromJson(Json{{"slug", slug.toStdString()}});
    try {
        post = co_await api().post(slug);
    } catch (const std::exception &) {
        // The page asks again and shows what it gets.
    }
    if (home)
        openDetails(home, post);
}

// The shell page `index`, shown from the shell around `home`.
QWidget *showShellPage(QWidget *home, int index)
{
    for (QWidget *up = home; up; up = up->parentWidget()) {
        if (auto *shell = qobject_cast<ShellScreen *>(up)) {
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
    if (!home)
        co_return;
    if (auto *browse = home->window()->findChild<BrowseScreen *>())
        browse->showAdvancedSearch();
}

const std::pair<const char *, void (*)(QWidget *home)> kStartPages[] = {
    {"browse", [](QWidget *home) { openBrowse(home); }},
    {"categories", [](QWidget *home) { showShellPage(home, 1); }},
    {"streaming", [](QWidget *home) { showShellPage(home, 3); }},
    {"weekly",
     [](QWidget *home) {
         if (QWidget *page = showShellPage(home, 3)) {
             if (auto *streaming = qobject_cast<StreamingScreen *>(page))
                 streaming->setTab(StreamingFeedTab::weeklyPlan);
         }
     }},
    {"advanced-search", [](QWidget *home) { spawn(openAdvancedSearchOnStart(home)); }},
};

void openPageOnStart(QWidget *home, const QString &name)
{
    for (const auto &[key, open] : kStartPages) {
        if (name == QLatin1String(key))
            open(home);
    }
}

QCoro::Task<> keepAccountOpen(QPointer<QWidget> home)
{
    while (home) {
        auto opened = openLogin(home);
        co_await std::move(opened);
        co_await delay(std::chrono::milliseconds(600));
    }
}
#endif

} // namespace

namespace Screens {

QWidget *homeScreen(QWidget *parent)
{
    QWidget *home = new HomeScreen(parent);
#if CORVANE_DEV_HOOKS
    // Keeps the account page open, reopening it whenever it closes, so a run without a desktop sees
    // each face after a sign-in or sign-out.
    if (qEnvironmentVariable("CORVANE_OPEN_ACCOUNT") == QLatin1String("1"))
        QTimer::singleShot(1500, home, [home] { spawn(keepAccountOpen(home)); });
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
    return placeholderScreen(collection.title(), true, parent, QStringLiteral("collection-screen"));
}

QWidget *downloadsScreen(bool showBackButton, QWidget *parent)
{
    return createDownloadsScreen(showBackButton, parent);
}

QWidget *notificationsScreen(QWidget *parent)
{
    return placeholderScreen(QStringLiteral("اعلان‌ها"), true, parent, QStringLiteral("notifications-screen"));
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
    AccountScreenOptions options;
    options.onAuthChanged = arguments.onChanged;
    options.initialSignup = arguments.initialSignup;
    return new AccountScreen(std::move(options), parent);
}

QWidget *profileDashboard(const Resource &me, std::function<QCoro::Task<>()>,
                          std::function<QCoro::Task<>(QWidget *dashboard)> onSignOut, QWidget *parent)
{
    // Until the dashboard is built: the user's name and the sign-out button.
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("profile-dashboard"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 32, 24, 24);
    column->setSpacing(18);
    const Json &user = jsonAt(me.json(), "user");
    const Json &nameValue = jsonAt(user.is_object() ? user : me.json(), "name");
    QString name = nameValue.is_null() ? QString() : jsonText(nameValue).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("کاربر Corvane");
    auto *label = new QLabel(name, body);
    label->setObjectName(QStringLiteral("profile-name"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Theme::font(Theme::TextStyle::HeadlineSmall, QFont::Bold));
    label->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(label);
    auto *signOut = new AccentButton(QStringLiteral("خروج از حساب"), AppIcon::Login, AccentButton::Kind::Text, body);
    signOut->setObjectName(QStringLiteral("profile-sign-out-button"));
    QObject::connect(signOut, &QAbstractButton::clicked, body, [body, onSignOut] { spawn(onSignOut(body)); });
    column->addWidget(signOut, 0, Qt::AlignHCenter);
    column->addStretch();
    return body;
}

QWidget *playerScreen(const PlayerSource &source, bool standaloneWindow, QWidget *parent)
{
    return new PlayerScreen(source, standaloneWindow, parent);
}

} // namespace Screens

void installFeatureHooks()
{
    FeatureHooks &hooks = featureHooks();
    hooks.openBrowse = openBrowse;
    hooks.openDetails = openDetails;
    hooks.openLogin = openLogin;
    hooks.notificationBell = [](QWidget *parent) -> QWidget * { return new HeaderNotificationButton(parent); };
    installThemedPieces();
#if CORVANE_DEV_HOOKS
    if (qEnvironmentVariable("CORVANE_REDUCED_MOTION") == QLatin1String("1"))
        reducedMotion().setPrefersReducedMotion(true);
#endif
}
