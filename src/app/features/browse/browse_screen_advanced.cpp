/*
 * Carries an advanced search from the button press to reloaded results. A press starts a coroutine
 * that refreshes the IMDb bounds from the service, copies the screen's filters into a sheet state,
 * opens the sheet and merges its answer back before the reload. The option lists live in a helper
 * object that is a child of the screen, which also holds the flag that stops a second sheet. The
 * screen may be destroyed during a wait, so it is checked again before it is next used.
 */
#include "features/browse/browse_screen.h"

#include "data/api_client.h"
#include "features/browse/advanced_search_sheet.h"

#include <QPointer>

namespace {

// The screen's option lists for the advanced search: each made on its first use and kept for the
// screen's life, so every opening of the sheet shares them.
class AdvancedSearchOptionLoads : public QObject {
public:
    explicit AdvancedSearchOptionLoads(QObject *screen) : QObject(screen)
    {
        setObjectName(QStringLiteral("advanced-search-option-loads"));
    }

    // Finds the screen's helper or makes it on first use. As a child it is deleted with the
    // screen, so the returned pointer holds only while the screen lives.
    static AdvancedSearchOptionLoads *of(QObject *screen)
    {
        // Without a meta-object of its own, findChild would take any child for one of these.
        for (QObject *child : screen->children()) {
            if (auto *loads = dynamic_cast<AdvancedSearchOptionLoads *>(child))
                return loads;
        }
        return new AdvancedSearchOptionLoads(screen);
    }

    SharedFuture<OptionList> genres() { return live(m_genres, [] { return api().filterGenres(); }); }
    SharedFuture<std::optional<OptionList>> cachedGenres()
    {
        return cached(m_cachedGenres, [] { return api().cachedFilterGenres(); });
    }
    SharedFuture<OptionList> countries() { return live(m_countries, [] { return api().filterCountries(); }); }
    SharedFuture<std::optional<OptionList>> cachedCountries()
    {
        return cached(m_cachedCountries, [] { return api().cachedFilterCountries(); });
    }
    SharedFuture<OptionList> cast() { return live(m_cast, [] { return api().filterCast(); }); }
    SharedFuture<std::optional<OptionList>> cachedCast()
    {
        return cached(m_cachedCast, [] { return api().cachedFilterCast(); });
    }

    bool opening = false;   // a sheet is being opened or is open

private:
    // The slot is one of the members below, taken by reference. The request goes out only while
    // the slot holds no valid future; later calls get the stored one.
    template<typename Make>
    static SharedFuture<OptionList> live(SharedFuture<OptionList> &slot, Make make)
    {
        if (!slot.isValid())
            slot = SharedFuture<OptionList>(make());
        return slot;
    }
    template<typename Make>
    static SharedFuture<std::optional<OptionList>> cached(SharedFuture<std::optional<OptionList>> &slot, Make make)
    {
        if (!slot.isValid())
            slot = SharedFuture<std::optional<OptionList>>(make());
        return slot;
    }

    SharedFuture<OptionList> m_genres;
    SharedFuture<std::optional<OptionList>> m_cachedGenres;
    SharedFuture<OptionList> m_countries;
    SharedFuture<std::optional<OptionList>> m_cachedCountries;
    SharedFuture<OptionList> m_cast;
    SharedFuture<std::optional<OptionList>> m_cachedCast;
};

AdvancedSearchState startingState(const BrowseFilterSet &filters)
{
    // The status and the Top-250 flag have no control in the sheet and are not handed over.
    AdvancedSearchState state;
    state.type = filters.type;
    state.genres = filters.genres;
    state.countries = filters.countries;
    state.sort = filters.sort;
    state.castMember = filters.castSlug;
    state.imdbRange = filters.imdbRange;
    state.neskRange = filters.neskRange;
    state.hasSubtitlesOnly = filters.hasSubtitlesOnly;
    state.hasDubbedOnly = filters.dubbedOnly;
    state.has4kOnly = filters.has4kOnly;
    state.hasHdrOnly = filters.hasHdrOnly;
    return state;
}

// Starts from the current filters, so fields the sheet does not carry, such as the Top-250 flag
// and the bounds, pass through unchanged. The status is the exception: an applied answer clears
// it.
BrowseFilterSet applied(BrowseFilterSet filters, const AdvancedSearchState &answer)
{
    // The label belongs to the old cast slug, so it goes when the slug changes. This must be
    // compared before castSlug is overwritten below.
    if (answer.castMember != filters.castSlug)
        filters.castLabel = std::nullopt;
    filters.type = answer.type;
    filters.genres = answer.genres;
    filters.countries = answer.countries;
    filters.sort = answer.sort;
    filters.castSlug = answer.castMember;
    filters.imdbRange = answer.imdbRange;
    filters.neskRange = answer.neskRange;
    filters.hasSubtitlesOnly = answer.hasSubtitlesOnly;
    filters.dubbedOnly = answer.hasDubbedOnly;
    filters.has4kOnly = answer.has4kOnly;
    filters.hasHdrOnly = answer.hasHdrOnly;
    filters.status = std::nullopt;
    return filters;
}

// The IMDb bounds follow the service: an untouched range follows them, a narrowed one is clamped.
BrowseFilterSet withBounds(BrowseFilterSet filters, const SearchScoreRange &bounds)
{
    // Must be worked out before the bounds are replaced. With bounds and range both 0 to 10, new
    // bounds of 1 to 9 move the range to 1 to 9.
    const bool untouched = filters.imdbRange.start == filters.imdbBounds.min && filters.imdbRange.end == filters.imdbBounds.max;
    filters.imdbBounds = bounds;
    filters.imdbRange = untouched ? ScoreRange{bounds.min, bounds.max} : bounds.clamp(filters.imdbRange);
    return filters;
}

QCoro::Task<> runAdvancedSearch(QPointer<BrowseScreen> screen)
{
    auto *loads = AdvancedSearchOptionLoads::of(screen);
    // Set before the first wait, or a second press during the bounds request would open another
    // sheet.
    loads->opening = true;
    try {
        auto pending = api().postFilters();
        const Resource answer = co_await std::move(pending);
        if (!screen) {
            co_return;
        }
        screen->setFilters(withBounds(screen->filters(), SearchScoreRange::imdbFromFilters(answer)));
    } catch (const std::exception &) {
        // The sheet opens with the bounds already held.
    }
    // Needed here as well, since a failed request can also end after the screen has gone.
    if (!screen)
        co_return;
    const BrowseFilterSet before = screen->filters();
    AdvancedSearchSheetInputs inputs;
    inputs.initialState = startingState(before);
    inputs.imdbBounds = before.imdbBounds;
    inputs.cachedGenreOptions = loads->cachedGenres();
    inputs.genreOptions = loads->genres();
    inputs.cachedCountryOptions = loads->cachedCountries();
    inputs.countryOptions = loads->countries();
    inputs.cachedCastOptions = loads->cachedCast();
    inputs.castOptions = loads->cast();
    // Typed searches ask the service each time and are not kept in the shared option loads.
    inputs.genreSearch = [](const QString &q) { return api().filterGenres(q); };
    inputs.countrySearch = [](const QString &q) { return api().filterCountries(q); };
    inputs.castSearch = [](const QString &q) { return api().filterCast(q, 1, 100); };
    auto sheet = showAdvancedSearchSheet(screen, std::move(inputs));
    const std::optional<AdvancedSearchState> result = co_await std::move(sheet);
    if (!screen)
        co_return;
    // Cleared before the answer is looked at, so a dismissed sheet also frees the button. The
    // helper can be touched here because the screen was just found alive.
    loads->opening = false;
    if (!result)
        co_return;
    // The filters are read afresh rather than taken from the copy made before the sheet opened, so
    // a change made meanwhile to a field the sheet lacks survives.
    screen->setFilters(applied(screen->filters(), *result));
    co_await screen->reload();
}

} // namespace

void BrowseScreen::showAdvancedSearch()
{
    // One sheet at a time: a second press while it opens does nothing.
    if (AdvancedSearchOptionLoads::of(this)->opening)
        return;
    // The coroutine can outlive the screen, so it gets a QPointer, which turns null on
    // destruction.
    spawn(runAdvancedSearch(QPointer(this)));
}
