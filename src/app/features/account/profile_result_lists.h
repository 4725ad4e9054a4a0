#pragma once
// The profile's list pages: watch history (a tap resumes playback), view history (with the last
// visit), marked and followed titles. Each shows the stored list first, then the live one.
#include "core/async.h"
#include "data/resource.h"
#include "shared/icons.h"
#include "shared/resource_tile.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

template<typename T>
class CachedFuturePanel;

// "قسمت ..." and the rest of a watch-history row's subtitle; empty when it has none of its parts.
QString watchHistorySubtitle(const Resource &record);
// A file that can be played: a service id, or a link of its own.
bool isPlayableHistoryFile(const Resource &file);
// "آخرین بازدید: ..." of a view-history record, in local time; "" when it names no visit.
QString viewedAtLabel(const Resource &record);
// Two digits at least, in Persian digits.
QString twoFaDigits(qint64 number);

// The tap of a watch-history row: plays its file from the saved position, else opens the title.
QCoro::Task<> openWatchHistoryItem(QWidget *context, Resource record);

class WatchHistoryTile : public ResourceTile {
    Q_OBJECT
public:
    explicit WatchHistoryTile(const Resource &item, QWidget *parent = nullptr);
    const Resource &item() const { return m_item; }
    bool isPlayable() const { return m_playable; }

private:
    Resource m_item;
    bool m_playable = false;
};

class ViewedPostTile : public ResourceTile {
    Q_OBJECT
public:
    explicit ViewedPostTile(const Resource &item, QWidget *parent = nullptr);
    const Resource &item() const { return m_item; }

private:
    Resource m_item;
};

class ProfileActionResultsPage : public QWidget {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<QList<Resource>>()>;
    using LoadCached = std::function<QCoro::Task<std::optional<QList<Resource>>>()>;
    // May give no row (null): the record then gets the default one.
    using RowBuilder = std::function<QWidget *(QWidget *context, const Resource &record)>;
    using ItemTap = std::function<void(QWidget *context, const Resource &record)>;

    ProfileActionResultsPage(const QString &title, AppIcon icon, Load load, LoadCached loadCached,
                             RowBuilder rowBuilder = {}, ItemTap onItemTap = {}, QWidget *parent = nullptr);

    // A new stored read and live request in place of the old ones; completes with the live one.
    QCoro::Task<> refresh();
    CachedFuturePanel<QList<Resource>> *panel() const { return m_panel; }

private:
    QWidget *buildList(QWidget *parent, const QList<Resource> &records);

    AppIcon m_icon;
    Load m_load;
    LoadCached m_loadCached;
    RowBuilder m_rowBuilder;
    ItemTap m_onItemTap;
    SharedFuture<QList<Resource>> m_future;
    SharedFuture<std::optional<QList<Resource>>> m_cachedFuture;
    CachedFuturePanel<QList<Resource>> *m_panel = nullptr;
};
