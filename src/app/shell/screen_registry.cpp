#include "shell/screen_registry.h"

#include "features/account/open_login.h"
#include "features/browse/open_browse.h"
#include "features/detail/open_details.h"
#include "features/downloads/open_downloads.h"
#include "features/notifications/header_notification_button.h"
#include "features/playback/open_player.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/feature_hooks.h"
#include "shared/layout.h"
#include "shared/screens.h"
#include "shared/state_widgets.h"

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

} // namespace

namespace Screens {

QWidget *homeScreen(QWidget *parent)
{
    return placeholderScreen(QStringLiteral("خانه"), false, parent, QStringLiteral("home-screen"));
}

QWidget *categoriesScreen(QWidget *parent)
{
    return placeholderScreen(QStringLiteral("دسته‌بندی"), false, parent, QStringLiteral("categories-screen"));
}

QWidget *streamingScreen(QWidget *parent)
{
    return placeholderScreen(QStringLiteral("تازه‌ها"), false, parent, QStringLiteral("streaming-screen"));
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
    return placeholderScreen(post.title(), true, parent, QStringLiteral("detail-screen"));
}

QWidget *browseScreen(const BrowseArguments &, QWidget *parent)
{
    return placeholderScreen(QStringLiteral("جست‌وجو"), true, parent, QStringLiteral("browse-screen"));
}

QWidget *accountScreen(const AccountScreenArguments &, QWidget *parent)
{
    return placeholderScreen(QStringLiteral("حساب کاربری"), true, parent, QStringLiteral("account-screen"));
}

QWidget *playerScreen(const PlayerSource &source, bool, QWidget *parent)
{
    return placeholderScreen(source.title(), true, parent, QStringLiteral("player-screen"));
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
}
