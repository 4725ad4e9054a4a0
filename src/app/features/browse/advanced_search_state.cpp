/*
 * Makes changed copies of the filter set and holds the constant option lists of its dropdowns.
 * copyWith copies the state and passes each field of Changes to one of two apply overloads, chosen
 * by whether the field can be empty. filterOptionKey stands apart and gives the text by which a
 * filter names an option.
 */
#include "features/browse/advanced_search_state.h"

namespace {
// For fields that can be empty. A default Change holds NotGiven, its first alternative, so get_if
// returns null and the field stays; a given std::nullopt is written and clears it.
template<typename T>
void apply(std::optional<T> &field, const AdvancedSearchState::Change<T> &change)
{
    if (const auto *given = std::get_if<std::optional<T>>(&change))
        field = *given;
}

// For fields that always have a value: only an empty optional means keep, so false or an empty
// list is written.
template<typename T>
void apply(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}
} // namespace

const AdvancedSearchState &AdvancedSearchState::defaults()
{
    static const AdvancedSearchState state;
    return state;
}

AdvancedSearchState AdvancedSearchState::copyWith(const Changes &changes) const
{
    AdvancedSearchState next = *this;
    apply(next.type, changes.type);
    apply(next.sort, changes.sort);
    apply(next.castMember, changes.castMember);
    apply(next.releaseYear, changes.releaseYear);
    apply(next.genres, changes.genres);
    apply(next.countries, changes.countries);
    apply(next.imdbRange, changes.imdbRange);
    apply(next.neskRange, changes.neskRange);
    apply(next.hasSubtitlesOnly, changes.hasSubtitlesOnly);
    apply(next.hasDubbedOnly, changes.hasDubbedOnly);
    apply(next.has4kOnly, changes.has4kOnly);
    apply(next.hasHdrOnly, changes.hasHdrOnly);
    return next;
}

const QList<AdvancedDropdownOption> &advancedSortOptions()
{
    static const QList<AdvancedDropdownOption> options = {
        {std::nullopt, QStringLiteral("پیش‌فرض")},
        {QStringLiteral("latest"), QStringLiteral("جدیدترین")},
        {QStringLiteral("oldest"), QStringLiteral("قدیمی‌ترین")},
        {QStringLiteral("release_year"), QStringLiteral("سال انتشار")},
        {QStringLiteral("imdb_rate"), QStringLiteral("امتیاز IMDb")},
        {QStringLiteral("nesk_rate"), QStringLiteral("امتیاز Nesk")},
        {QStringLiteral("title"), QStringLiteral("عنوان")},
    };
    return options;
}

const QList<AdvancedDropdownOption> &advancedTypeOptions()
{
    static const QList<AdvancedDropdownOption> options = {
        {std::nullopt, QStringLiteral("همه")},
        {QStringLiteral("movie"), QStringLiteral("فیلم")},
        {QStringLiteral("tv_show"), QStringLiteral("سریال")},
        {QStringLiteral("mini_series"), QStringLiteral("مینی‌سریال")},
    };
    return options;
}

// Slug "drama" with id 7 gives "drama", no slug with id 7 gives "7", and no slug with id 0 gives
// an empty text.
QString filterOptionKey(const Resource &option)
{
    const QString slug = option.slug();
    if (!slug.isEmpty())
        return slug;
    return option.id() > 0 ? QString::number(option.id()) : QString();
}
