#pragma once
// The page of one public collection: its intro, a sort control and the grid of its first 30 titles.
#include "core/async.h"
#include "data/api_client.h"
#include "data/resource.h"
#include "shared/layout.h"
#include "shared/state_widgets.h"

#include <QComboBox>
#include <QPointer>
#include <QWidget>

#include <optional>

struct AppTheme;

struct CollectionSortOption {
    QString label;
    QString sortKey;
    QString direction;
    bool serverSort = false;
};

// In drop-down order; the last is the initial one.
const QList<CollectionSortOption> &collectionSortOptions();
// The titles in display order for `option`: the service's order for "default", else by date, newest
// first (equal dates by larger id), reversed for "asc".
ResourceList applyCollectionSort(const ResourceList &posts, const CollectionSortOption &option);

// The drop-down of the sort options; its open list takes the Harry Potter colour under that scope.
class CollectionSortDropdown : public QComboBox {
    Q_OBJECT
public:
    explicit CollectionSortDropdown(int selected, QWidget *parent = nullptr);
    // The field's fill, and the background of the open list, as they are now: the theme's.
    QColor fieldColor() const;
    QColor popupColor() const;
    QColor iconColor() const { return m_iconColor; }
    void showPopup() override;

private:
    void retheme(const AppTheme &theme);

    QColor m_iconColor;
};

class CollectionDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit CollectionDetailScreen(const Resource &collection, QWidget *parent = nullptr);

    // The key of every request: the opened record's slug, else its id.
    QString collectionKey() const;
    const Resource &collection() const { return m_collection; }
    int selectedSort() const { return m_selected; }
    void selectSort(int index);
    QCoro::Task<> refresh();
    // The page widget now shown (inside the experience when there is one).
    AppPage *page() const { return m_page; }
    QWidget *experience() const { return m_experience; }
    CachedFuturePanel<ResourceList> *panel() const { return m_panel; }

private:
    QCoro::Task<> loadCollection(bool useCache);
    void queueLoad();
    QCoro::Task<ResourceList> loadPosts();
    QCoro::Task<std::optional<ResourceList>> loadCachedPosts();
    void setCollection(const Resource &record);
    void build();
    QWidget *buildBody(QWidget *parent, const ResourceList &posts);
    QString introText() const;
    QString experienceKey() const;

    Resource m_argument;
    Resource m_collection;
    int m_selected;
    int m_loadGeneration = 0;
    SharedFuture<std::optional<ResourceList>> m_cachedPosts;
    SharedFuture<ResourceList> m_posts;
    QPointer<AppPage> m_page;
    QPointer<QWidget> m_experience;
    QPointer<CachedFuturePanel<ResourceList>> m_panel;
    QPointer<PageIntroPanel> m_intro;   // of the body now shown
    QString m_builtKey;   // experience key ("" without one) the page was built for
};
