#pragma once
// The content of the add-to-collection sheet, apart so tests can drive it without the sheet.
#include "core/async.h"
#include "data/api_client.h"
#include "data/resource.h"
#include "shared/state_widgets.h"

#include <QPointer>
#include <QWidget>

#include <optional>

// A collection of a mutation's answer: its "data" object, when it is one.
std::optional<Resource> collectionFromMutationResult(const Json &answer);
// "post_count", else "posts_count", else the number of "post_thumbnails" entries.
qint64 collectionTitleCount(const Resource &collection);

class AddToCollectionContent : public QWidget {
    Q_OBJECT
public:
    // `context` is where snacks show once the sheet has gone.
    AddToCollectionContent(const Resource &post, QWidget *context, QWidget *parent = nullptr);
    QCoro::Task<> addTo(Resource collection);
    QCoro::Task<> createCollection();
    CachedFuturePanel<ResourceList> *panel() const { return m_panel; }

private:
    void queueLoad();
    QWidget *buildList(QWidget *parent, const ResourceList &collections);
    void finish(const QString &title);

    Resource m_post;
    QPointer<QWidget> m_context;
    SharedFuture<std::optional<ResourceList>> m_cached;
    SharedFuture<ResourceList> m_future;
    CachedFuturePanel<ResourceList> *m_panel = nullptr;
};
