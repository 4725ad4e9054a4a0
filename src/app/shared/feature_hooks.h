#pragma once
// What shared widgets open or hold of the features, which they never include: the shell fills these
// hooks at start (installFeatureHooks) with what the features provide. An empty hook does nothing.
#include "data/resource.h"

#include <QCoroTask>

#include <functional>

class QWidget;
struct BrowseFilters;

struct FeatureHooks {
    std::function<void(QWidget *context, const BrowseFilters &filters)> openBrowse;
    std::function<void(QWidget *context, const Resource &post)> openDetails;
    // Yields true only after a successful sign-in on the page.
    std::function<QCoro::Task<bool>(QWidget *context, std::function<void()> onChanged, bool initialSignup)> openLogin;
    // The notification bell of the top bars.
    std::function<QWidget *(QWidget *parent)> notificationBell;
};

FeatureHooks &featureHooks();
