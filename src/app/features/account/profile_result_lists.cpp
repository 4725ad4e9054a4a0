/*
 * Turns lists of records into rows: watch history, viewed posts, and a general results page that
 * takes its loading and its rows from callbacks. The labels are put together first and go into
 * tile options, whose tap handlers open the player or the post details. The results page keeps a
 * cached and a live future, hands both to a panel and swaps them on refresh(), which serves the
 * panel's retry as well as the pull gesture.
 */
#include "features/account/profile_result_lists.h"

#include "core/isolated_join.h"
#include "core/utils.h"
#include "data/download_groups.h"
#include "data/download_links.h"
#include "data/watch_history_records.h"
#include "shared/icons.h"
#include "features/account/open_profile.h"
#include "features/account/profile_values.h"
#include "features/playback/open_player.h"
#include "shared/duration_label.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/pull_to_refresh.h"
#include "shared/scroll_content.h"
#include "shared/state_widgets.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

namespace {

const QColor kPlayBlue = QColor::fromRgb(0x7DD3FC);

// Called while the tile's base class is still being constructed, so the tile pointer may only be
// stored for the tap, not used here.
ResourceTileOptions watchHistoryOptions(const Resource &item, bool playable, QWidget *tile)
{
    ResourceTileOptions options;
    const QString subtitle = watchHistorySubtitle(item);
    options.subtitle = subtitle.isEmpty() ? QStringLiteral("برای ادامه تماشا لمس کنید") : subtitle;
    options.trailing = playable ? static_cast<QWidget *>(new IconView(AppIcon::Play, 22, kPlayBlue))
                                : static_cast<QWidget *>(new IconView(AppIcon::InfoOutline, 22, Theme::color(Theme::kOnSurfaceMuted)));
    options.trailing->setObjectName(playable ? QStringLiteral("watch-history-play") : QStringLiteral("watch-history-info"));
    // The record is captured by value, so the tap does not depend on the list it came from.
    options.onTap = [tile, item] { spawn(openWatchHistoryItem(tile, item)); };
    return options;
}

ResourceTileOptions viewedOptions(const Resource &item, QWidget *tile)
{
    ResourceTileOptions options;
    const QString label = viewedAtLabel(item);
    options.subtitle = label.isEmpty() ? QStringLiteral("برای مشاهده جزئیات لمس کنید") : label;
    options.onTap = [tile, item] { openProfilePostDetails(tile, item); };
    return options;
}

} // namespace

// Joins position, quality and episode, leaving out what is missing. A record at position 0 has no
// "continue from" part, and one with none of the three gives an empty text, which
// watchHistoryOptions() replaces with a hint.
QString watchHistorySubtitle(const Resource &record)
{
    const Resource file = watchHistoryFile(record);
    const qint64 position = watchHistoryPositionSeconds(record);
    QStringList parts;
    if (position > 0)
        parts << QStringLiteral("ادامه از ") + durationLabel(std::chrono::seconds(position));
    parts << downloadQualityLabel(file);
    const QString episode = file.firstString({"episode", "episode_number", "number"});
    if (!episode.trimmed().isEmpty())
        parts << QStringLiteral("قسمت ") + faDigits(episode);
    QStringList kept;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            kept << part;
    return joinIsolated(kept);
}

// An id or an address is enough. openWatchHistoryItem() applies the same test, so the two must
// change together, or the play icon would stand on a row that opens the details.
bool isPlayableHistoryFile(const Resource &file)
{
    return file.id() > 0 || !downloadUrlFromResource(file).isEmpty();
}

// Pads to two places before the digits are converted: 5 becomes 05, while 12 stays as it is.
QString twoFaDigits(qint64 number)
{
    return faDigits(QString::number(number).rightJustified(2, QLatin1Char('0')));
}

// Uses the first of the three time fields that has text. A time that cannot be parsed is shown as
// it came, with its digits converted; without any time the result is empty and the tile shows its
// hint.
QString viewedAtLabel(const Resource &record)
{
    const QString text = record.firstString({"last_viewed_at", "viewed_at", "created_at"});
    if (text.trimmed().isEmpty())
        return {};
    const QString prefix = QStringLiteral("آخرین بازدید: ");
    const auto parsed = ProfileValues::parseDateTime(text);
    if (!parsed)
        return prefix + faDigits(text);
    // Shown in the device's time zone, so the date can differ from the one in the record near
    // midnight.
    const QDateTime local = parsed->instant.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return prefix + faDigits(qint64(date.year())) + QLatin1Char('/') + twoFaDigits(date.month()) + QLatin1Char('/')
        + twoFaDigits(date.day()) + QStringLiteral(" - ") + twoFaDigits(time.hour()) + QLatin1Char(':')
        + twoFaDigits(time.minute());
}

// Takes the record by value because a reference could dangle once the coroutine waits. Without an
// id or address to play, it falls back to the details of the post.
QCoro::Task<> openWatchHistoryItem(QWidget *context, Resource record)
{
    const Resource post = watchHistoryPost(record);
    const Resource file = watchHistoryFile(record);
    const qint64 position = watchHistoryPositionSeconds(record);
    const QString url = downloadUrlFromResource(file);
    if (file.id() > 0 || !url.isEmpty()) {
        co_await openPlayerFromFileLink(context, file, post, url, position);
        co_return;
    }
    openProfilePostDetails(context, post);
}

WatchHistoryTile::WatchHistoryTile(const Resource &item, QWidget *parent)
    : ResourceTile(watchHistoryPost(item), new IconView(AppIcon::History, 24, Qt::white),
                   watchHistoryOptions(item, isPlayableHistoryFile(watchHistoryFile(item)), this), parent),
      m_item(item), m_playable(isPlayableHistoryFile(watchHistoryFile(item)))
{
    setObjectName(QStringLiteral("watch-history-tile"));
}

ViewedPostTile::ViewedPostTile(const Resource &item, QWidget *parent)
    : ResourceTile(item, new IconView(AppIcon::Visibility, 24, Qt::white), viewedOptions(item, this), parent),
      m_item(item)
{
    setObjectName(QStringLiteral("viewed-post-tile"));
}

// load and loadCached are called right here and must not be empty. rowBuilder and onItemTap may
// be: rows then become plain tiles, and a tile without a tap handler gets none.
ProfileActionResultsPage::ProfileActionResultsPage(const QString &title, AppIcon icon, Load load, LoadCached loadCached,
                                                   RowBuilder rowBuilder, ItemTap onItemTap, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_load(std::move(load)), m_loadCached(std::move(loadCached)),
      m_rowBuilder(std::move(rowBuilder)), m_onItemTap(std::move(onItemTap))
{
    setObjectName(QStringLiteral("profile-results"));
    m_future = SharedFuture<QList<Resource>>(m_load());
    m_cachedFuture = SharedFuture<std::optional<QList<Resource>>>(m_loadCached());
    m_panel = new CachedFuturePanel<QList<Resource>>(
        m_cachedFuture, m_future, [this](QWidget *p, const QList<Resource> &records) { return buildList(p, records); },
        [this] { spawn(refresh()); });
    AppPageOptions options;
    options.leading = createBackButton();
    options.showSearch = true;
    auto *page = new AppPage(title, m_panel, options);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

// Starts both reads again and finishes when the live one does, so the pull gesture lasts as long
// as the loading.
QCoro::Task<> ProfileActionResultsPage::refresh()
{
    m_cachedFuture = SharedFuture<std::optional<QList<Resource>>>(m_loadCached());
    m_future = SharedFuture<QList<Resource>>(m_load());
    m_panel->setFutures(m_cachedFuture, m_future);
    // A copy of its own, so a second refresh that replaces m_future does not change what this one
    // waits for. No member is used after the wait.
    auto live = m_future;
    try {
        co_await live;
    } catch (...) {
        // The panel shows the failure when it has nothing else; the pull just ends.
    }
}

// Builds the whole list anew for each set of records. The empty message also sits inside the
// scroll area, so an empty list can still be pulled to refresh.
QWidget *ProfileActionResultsPage::buildList(QWidget *parent, const QList<Resource> &records)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("profile-results-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 110);
    column->setSpacing(8);
    if (records.isEmpty()) {
        auto *empty = new EmptyState(QStringLiteral("موردی برای نمایش وجود ندارد."));
        empty->setObjectName(QStringLiteral("profile-results-empty"));
        empty->setFixedHeight(420);
        column->addWidget(empty);
    }
    for (const Resource &record : records) {
        // The builder may return null for a record it does not handle, which then gets the plain
        // tile below.
        QWidget *row = m_rowBuilder ? m_rowBuilder(content, record) : nullptr;
        if (!row) {
            ResourceTileOptions options;
            if (m_onItemTap) {
                // Copied into a local so that the handler holds the callback itself and not the
                // page.
                const ItemTap tap = m_onItemTap;
                options.onTap = [content, tap, record] { tap(content, record); };
            }
            row = new ResourceTile(record, new IconView(m_icon, 24, Qt::white), options);
            row->setObjectName(QStringLiteral("profile-result-tile"));
        }
        // The column's spacing parts the rows, so the last one ends 110 pixels above the bottom.
        if (auto *tile = qobject_cast<ResourceTile *>(row))
            tile->layout()->setContentsMargins(0, 0, 0, 0);
        column->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    column->addStretch();
    QScrollArea *scroll = seeThroughScrollArea(content);
    scroll->setObjectName(QStringLiteral("profile-results-list"));
    return new PullToRefresh(scroll, [this] { return refresh(); }, parent);
}
