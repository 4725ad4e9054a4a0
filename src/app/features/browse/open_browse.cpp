/*
 * Reduces browse filters to plain arguments and pushes the browse route with them; filterKey turns
 * the cast and genre records into the text keys the page takes.
 */
#include "features/browse/open_browse.h"

#include "core/async.h"
#include "shared/navigation.h"
#include "shared/screens.h"

namespace {
std::optional<QString> filterKey(const std::optional<Resource> &record)
{
    if (!record)
        return std::nullopt;
    const QString slug = record->slug();
    if (!slug.isEmpty())
        return slug;
    if (record->id() > 0)
        return QString::number(record->id());
    return std::nullopt;
}
} // namespace

BrowseArguments BrowseArguments::from(const BrowseFilters &filters)
{
    BrowseArguments arguments;
    arguments.cast = filterKey(filters.cast);
    if (filters.cast)
        arguments.castLabel = filters.cast->title();
    arguments.dubbedOnly = filters.dubbedOnly;
    arguments.genre = filterKey(filters.genre).value_or(QString());
    arguments.initialType = filters.initialType;
    arguments.status = filters.status;
    arguments.top250Imdb = filters.top250Imdb;
    return arguments;
}

void openBrowse(QWidget *context, const BrowseFilters &filters)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return;
    const BrowseArguments arguments = BrowseArguments::from(filters);
    // The route's builder holds its own copy of the arguments, since the filters are only a
    // reference and may be gone by the time the page is built.
    spawn(navigator->push(fastRoute([arguments](Navigator *parent) { return Screens::browseScreen(arguments, parent); })));
}
