#pragma once
// Every screen of the application, declared here and made in the shell's screen registry. The shell
// and the navigation helpers build screens only through these functions, so a screen is replaced
// there and nowhere else.
#include "data/resource.h"
#include "shared/icons.h"

#include <QCoroTask>
#include <QString>

#include <QList>

#include <functional>
#include <optional>

class PlayerSource;
class QWidget;
struct BrowseArguments;

// What the browse page is asked to filter by.
struct BrowseFilters {
    std::optional<Resource> cast;
    bool dubbedOnly = false;
    std::optional<Resource> genre;
    QString initialType;
    QString status;
    bool top250Imdb = false;
};

struct AccountScreenArguments {
    std::function<void()> onChanged;   // after a sign-in or sign-out made on the page
    bool initialSignup = false;        // open on the sign-up form
};

// A list of the user's own (history, marked, followed) opened from the profile page.
struct ProfileResultsArguments {
    enum class Rows { Default, WatchHistory, ViewedPosts };
    QString title;
    AppIcon icon = AppIcon::Movie;
    std::function<QCoro::Task<QList<Resource>>()> load;
    std::function<QCoro::Task<std::optional<QList<Resource>>>()> loadCached;
    Rows rows = Rows::Default;
};

namespace Screens {
QWidget *homeScreen(QWidget *parent);
QWidget *categoriesScreen(QWidget *parent);
QWidget *streamingScreen(QWidget *parent);
QWidget *downloadsScreen(bool showBackButton, QWidget *parent);
QWidget *notificationsScreen(QWidget *parent);
// The signed-in user's own collections.
QWidget *personalCollectionsScreen(QWidget *parent);
QWidget *detailScreen(const Resource &post, QWidget *parent);
// A public collection's page, opened with the collection record it was reached from.
QWidget *collectionScreen(const Resource &collection, QWidget *parent);
QWidget *browseScreen(const BrowseArguments &arguments, QWidget *parent);
// Pushed as a page with a back button; it closes itself with true after a successful sign-in.
QWidget *accountScreen(const AccountScreenArguments &arguments, QWidget *parent);
// The player page; standaloneWindow when it is the whole of a player window.
QWidget *playerScreen(const PlayerSource &source, bool standaloneWindow, QWidget *parent);
// The signed-in face of the account page for the user record `me`. `onSignOut` is given the
// dashboard itself, whose navigator it returns to the first page.
QWidget *profileDashboard(const Resource &me, std::function<QCoro::Task<>()> onRefresh,
                          std::function<QCoro::Task<>(QWidget *dashboard)> onSignOut, QWidget *parent);
QWidget *profileResultsScreen(const ProfileResultsArguments &arguments, QWidget *parent);
QWidget *subscriptionPlansScreen(QWidget *parent);
} // namespace Screens
