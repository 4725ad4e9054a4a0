#pragma once
// The followed titles, with and without updates, in two tabs; signed out, an invitation to sign in.
#include "core/async.h"
#include "data/api_client.h"
#include "data/resource.h"
#include "shared/state_widgets.h"

#include <QAbstractButton>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>


// One tab's row texts.
QString followedPostsEmptyText(bool isUpdated);
QString followedPostSubtitle(const Resource &post, bool isUpdated);

class FollowedPostsNotificationTab : public QWidget {
    Q_OBJECT
public:
    explicit FollowedPostsNotificationTab(bool isUpdated, QWidget *parent = nullptr);
    bool isUpdated() const { return m_isUpdated; }
    QCoro::Task<> refresh();
    CachedFuturePanel<ResourceList> *panel() const { return m_panel; }

private:
    QWidget *buildList(QWidget *parent, const ResourceList &posts);

    bool m_isUpdated;
    SharedFuture<std::optional<ResourceList>> m_cached;
    SharedFuture<ResourceList> m_future;
    CachedFuturePanel<ResourceList> *m_panel;
};

class NotificationsScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsScreen(QWidget *parent = nullptr);
    bool showsTabs() const { return m_tabs != nullptr; }
    // The tab of titles with updates (0) or without (1); null until it was first shown.
    FollowedPostsNotificationTab *tab(int index) const;
    void selectTab(int index);
    int currentTab() const { return m_current; }
    QCoro::Task<> requestLogin();

private:
    void build();

    QPointer<QWidget> m_page;
    QPointer<QStackedWidget> m_tabs;
    QPointer<FollowedPostsNotificationTab> m_tab[2];
    QPointer<QAbstractButton> m_tabButton[2];
    int m_current = 0;
};
