#pragma once
// The signed-in user's own collections: the list page with its cards, and the page of one
// collection whose titles can be removed from it.
#include "core/async.h"
#include "data/api_client.h"
#include "data/resource.h"
#include "shared/state_widgets.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;

// The titles of a collection record: its first present entry list, each entry's nested title (or the
// entry itself), only those with a positive id.
ResourceList personalCollectionPosts(const Resource &collection);
// The title record of one collection entry: its "post", "resource" or "post_data" object.
Resource postFromCollectionItem(const Resource &item);
// Only the boolean true makes a collection public.
bool isPublicCollection(const Resource &collection);

class PersonalCollectionCard : public QWidget {
    Q_OBJECT
public:
    PersonalCollectionCard(const Resource &collection, std::function<void()> onTap, std::function<void()> onEdit,
                           std::function<void()> onDelete, QWidget *parent = nullptr);
    QMenu *optionsMenu() const { return m_menu; }

private:
    QMenu *m_menu;
};

class PersonalCollectionsPage : public QWidget {
    Q_OBJECT
public:
    explicit PersonalCollectionsPage(QWidget *parent = nullptr);
    QCoro::Task<> refresh();
    QCoro::Task<> create();
    QCoro::Task<> edit(Resource collection);
    QCoro::Task<> remove(Resource collection);
    CachedFuturePanel<ResourceList> *panel() const { return m_panel; }

private:
    QCoro::Task<> reloadAfter(QCoro::Task<Json> request);
    QWidget *buildList(QWidget *parent, const ResourceList &collections);

    SharedFuture<std::optional<ResourceList>> m_cached;
    SharedFuture<ResourceList> m_future;
    CachedFuturePanel<ResourceList> *m_panel;
};

class PersonalCollectionDetailPage : public QWidget {
    Q_OBJECT
public:
    explicit PersonalCollectionDetailPage(const Resource &collection, QWidget *parent = nullptr);
    QCoro::Task<> refresh();
    QCoro::Task<> removePost(Resource post);
    CachedFuturePanel<Resource> *panel() const { return m_panel; }

private:
    QWidget *buildRecord(QWidget *parent, const Resource &record);

    Resource m_collection;
    qint64 m_id;
    SharedFuture<std::optional<Resource>> m_cached;
    SharedFuture<Resource> m_future;
    CachedFuturePanel<Resource> *m_panel;
};
