/*
 * Turns a filter set and a query into one page of titles. With the filters at their defaults, a
 * blank query and Top-250 off, the page comes from the viewed titles; otherwise catalogueQuery
 * builds the request and applyLocalAdvancedFilters thins out the answer. The live and the cached
 * loader make the same choice, so a cached page stands for the same search as the live one. Both
 * count the titles before the local filter runs.
 */
#include "features/browse/browse_filters.h"

#include "features/browse/browse_filters_p.h"
#include "shared/truthy.h"

#include <cmath>

namespace browseinternal {

bool resourceFlag(const Resource &title)
{
    const auto flagged = [](const Json &object) {
        if (!object.is_object())
            return false;
        for (const char *key : {"dubbed", "has_dubbed", "is_dubbed"}) {
            if (detailTruthy(jsonAt(object, key)))
                return true;
        }
        return false;
    };
    const Json &summary = jsonAt(title.json(), "media_summary");
    return flagged(title.json()) || flagged(title.flags()) || (summary.is_object() && flagged(summary));
}

std::optional<double> scoreRangeNumber(const Json &value)
{
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else {
        bool ok = false;
        number = jsonText(value).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Text such as "inf" or "nan" parses without an error, so this test is needed to keep such
    // values out of the bounds, where comparing and clamping would break down.
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace browseinternal

using namespace browseinternal;

SearchScoreRange SearchScoreRange::imdbFromFilters(const Resource &filters)
{
    const Json &ranges = jsonAt(filters.json(), "ranges");
    if (!ranges.is_object())
        return {};
    const Json &imdb = jsonAt(ranges, "imdb_rate");
    if (!imdb.is_object())
        return {};
    const auto min = scoreRangeNumber(jsonAt(imdb, "min"));
    const auto max = scoreRangeNumber(jsonAt(imdb, "max"));
    // Equal ends are refused as well: 5 to 5 falls back to 0 to 10, just as 8 to 3 does. This also
    // gives clamp the order it needs, since std::clamp requires min not to exceed max.
    if (!min || !max || *min >= *max)
        return {};
    return {*min, *max};
}

// With bounds 2 to 9, a range of 0 to 9.5 becomes 2 to 9, and one wholly below, such as 0 to 1,
// collapses to 2 to 2.
ScoreRange SearchScoreRange::clamp(ScoreRange range) const
{
    return {std::clamp(range.start, min, max), std::clamp(range.end, min, max)};
}

QString searchSortDirection(const std::optional<QString> &sort)
{
    return sort == QStringLiteral("title") ? QStringLiteral("asc") : QStringLiteral("desc");
}

bool shouldUseViewedPostsForSearch(bool top250Imdb, const QString &query)
{
    return query.trimmed().isEmpty() && !top250Imdb;
}

// The IMDb range is measured against imdbBounds and not against 0 to 10: with bounds 1 to 9.5,
// only a range of 1 to 9.5 counts as untouched.
bool BrowseFilterSet::isAtDefaults() const
{
    return !type && !status && !sort && !castSlug && genres.isEmpty() && countries.isEmpty() &&
        imdbRange.start == imdbBounds.min && imdbRange.end == imdbBounds.max && neskRange == ScoreRange{0, 10} &&
        !hasSubtitlesOnly && !dubbedOnly && !has4kOnly && !hasHdrOnly;
}

bool BrowseFilterSet::usesViewedPostDefaults(const QString &query) const
{
    return isAtDefaults() && shouldUseViewedPostsForSearch(top250Imdb, query);
}

// Each test adds 0 or 1, so three genres still count once. The seven tests and the five flags make
// up the highest count of 12. Of the types, only "mini_series" counts.
int BrowseFilterSet::activeAdvancedFilters() const
{
    int count = 0;
    count += type == QStringLiteral("mini_series");
    count += !genres.isEmpty();
    count += !countries.isEmpty();
    count += castSlug.has_value();
    count += sort.has_value();
    count += imdbRange.start > imdbBounds.min || imdbRange.end < imdbBounds.max;
    count += neskRange.start > 0 || neskRange.end < 10;
    for (bool flag : {hasSubtitlesOnly, dubbedOnly, has4kOnly, hasHdrOnly, top250Imdb})
        count += flag;
    return count;
}

CatalogueQuery BrowseFilterSet::catalogueQuery(const QString &query) const
{
    CatalogueQuery request;
    request.direction = searchSortDirection(sort);
    if (type)
        request.postTypes = QStringList{*type};
    PostFilters &f = request.filters;
    if (const QString q = query.trimmed(); !q.isEmpty())
        f.q = q;
    if (status)
        f.statuses = QStringList{*status};
    if (!genres.isEmpty())
        f.genres = genres;
    if (!countries.isEmpty())
        f.countries = countries;
    // An empty castSlug adds nothing to the request, yet it has a value, so isAtDefaults is false
    // and the catalogue is searched.
    if (castSlug && !castSlug->isEmpty())
        f.casts = QStringList{*castSlug};
    // A score end resting on its bound is left out: with bounds 0 to 10, a range of 7 to 10 sends
    // only the minimum of 7.
    if (imdbRange.start > imdbBounds.min)
        f.imdbRateMin = imdbRange.start;
    if (imdbRange.end < imdbBounds.max)
        f.imdbRateMax = imdbRange.end;
    if (neskRange.start > 0)
        f.neskRateMin = neskRange.start;
    if (neskRange.end < 10)
        f.neskRateMax = neskRange.end;
    if (top250Imdb)
        f.top250Imdb = true;
    if (hasSubtitlesOnly)
        f.hasSubtitles = true;
    if (hasHdrOnly)
        f.hasHdr = true;
    if (has4kOnly)
        f.has4k = true;
    f.sort = sort;
    return request;
}

ResourceList BrowseFilterSet::applyLocalAdvancedFilters(ResourceList titles) const
{
    if (!dubbedOnly)
        return titles;
    ResourceList kept;
    for (Resource &title : titles) {
        if (resourceFlag(title))
            kept.append(std::move(title));
    }
    return kept;
}

// The filters and the query are taken by value, so they live in the coroutine and stay unchanged
// while it waits.
QCoro::Task<BrowsePage> loadBrowsePage(BrowseFilterSet filters, int page, QString query)
{
    if (filters.usesViewedPostDefaults(query)) {
        if (!api().isSignedIn())
            co_return BrowsePage{};
        ResourceList viewed = co_await api().viewedPosts(page);
        const int received = int(viewed.size());
        co_return BrowsePage{std::move(viewed), received};
    }
    const CatalogueQuery request = filters.catalogueQuery(query);
    ResourceList answer =
        co_await api().posts(request.direction, kBrowsePageSize, request.postTypes, request.filters, page);
    // Counted before the local filter: if 30 titles arrive and 4 are dubbed, received is 30, so
    // the caller can still tell that the page was full.
    const int received = int(answer.size());
    co_return BrowsePage{filters.applyLocalAdvancedFilters(std::move(answer)), received};
}

QCoro::Task<std::optional<BrowsePage>> loadCachedBrowsePage(BrowseFilterSet filters, QString query)
{
    std::optional<ResourceList> cached;
    if (filters.usesViewedPostDefaults(query)) {
        // Signed out, the answer is an empty page and not std::nullopt, so the caller treats it as
        // a cache hit with no titles.
        if (!api().isSignedIn())
            co_return BrowsePage{};
        cached = co_await api().cachedViewedPosts();
        if (!cached)
            co_return std::nullopt;
        const int received = int(cached->size());
        co_return BrowsePage{std::move(*cached), received};
    }
    const CatalogueQuery request = filters.catalogueQuery(query);
    cached = co_await api().cachedPosts(request.direction, kBrowsePageSize, request.postTypes, request.filters);
    if (!cached)
        co_return std::nullopt;
    const int received = int(cached->size());
    co_return BrowsePage{filters.applyLocalAdvancedFilters(std::move(*cached)), received};
}
