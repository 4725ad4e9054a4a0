#pragma once
// The browse page's one filter set: its defaults, the choice between the viewed titles and the
// catalogue search, the request of one page of titles, the dubbed filter applied locally, and the
// count shown on the filters button.
#include "data/api_client.h"
#include "data/resource.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// A chosen score range, both ends included.
struct ScoreRange {
    double start = 0;
    double end = 10;
    bool operator==(const ScoreRange &) const = default;
};

// The lowest and highest IMDb score the filter can express, as the service reports them.
struct SearchScoreRange {
    double min = 0;
    double max = 10;
    bool operator==(const SearchScoreRange &) const = default;

    // "ranges"."imdb_rate" of the answer of ApiClient::postFilters; 0 to 10 when missing or unusable.
    static SearchScoreRange imdbFromFilters(const Resource &filters);
    // Each end limited to min..max on its own.
    ScoreRange clamp(ScoreRange range) const;
};

// "asc" for "title", "desc" for every other key and for none.
QString searchSortDirection(const std::optional<QString> &sort);
// The viewed titles stand in for a search while the query is blank and Top-250 is off.
bool shouldUseViewedPostsForSearch(bool top250Imdb, const QString &query);

// One request of the catalogue search, as ApiClient::posts takes it.
struct CatalogueQuery {
    QString direction;
    std::optional<QStringList> postTypes;
    PostFilters filters;
};

inline constexpr int kBrowsePageSize = 30;

struct BrowseFilterSet {
    std::optional<QString> type;
    QStringList genres;
    std::optional<QString> status;
    QStringList countries;
    std::optional<QString> sort;
    // A person by slug or id; an empty text is a person without either, shown but never sent.
    std::optional<QString> castSlug;
    std::optional<QString> castLabel;   // the person's name on the actor pill; never sent
    ScoreRange imdbRange;
    SearchScoreRange imdbBounds;
    ScoreRange neskRange;
    bool hasSubtitlesOnly = false;
    bool dubbedOnly = false;
    bool top250Imdb = false;
    bool has4kOnly = false;
    bool hasHdrOnly = false;

    // Top-250 is not part of this test: it enters through shouldUseViewedPostsForSearch.
    bool isAtDefaults() const;
    bool usesViewedPostDefaults(const QString &query) const;
    // The badge of the filters button, at most 12; a status never counts.
    int activeAdvancedFilters() const;
    // The catalogue search for `query` (trimmed here).
    CatalogueQuery catalogueQuery(const QString &query) const;
    // Only the dubbed titles, in their order, while dubbedOnly is set.
    ResourceList applyLocalAdvancedFilters(ResourceList titles) const;
};

// One page of titles as kept, and how many the service sent: paging goes by the page as sent.
struct BrowsePage {
    ResourceList titles;
    int received = 0;
};

// One page of titles for `query`: the viewed titles (none at all signed out, with no request) or
// the catalogue search with the local filter applied. A service failure comes through unchanged.
QCoro::Task<BrowsePage> loadBrowsePage(BrowseFilterSet filters, int page, QString query);
// Its cached twin (always the first page); none when nothing usable is cached.
QCoro::Task<std::optional<BrowsePage>> loadCachedBrowsePage(BrowseFilterSet filters, QString query);
