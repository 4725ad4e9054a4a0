#pragma once
// The genre cards of the categories page and the posters found for them: kept choices first, else a
// search for a well-known film of the genre, else one batch search over the genres still without one.
#include "core/json.h"
#include "data/resource.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

struct GenreCardData {
    Resource genre;
    std::optional<Resource> poster;
};
using GenreCards = QList<GenreCardData>;

// Slug to poster thumbnail URL, kept as JSON text under this preference key.
inline const QString kGenrePosterUrlsKey = QStringLiteral("category_genre_poster_urls_v1");
inline constexpr int kCuratedSearchesInFlight = 4;

// The curated film of each known genre, in table order.
const QList<std::pair<QString, QString>> &genrePosterTitles();
std::optional<QString> genrePosterTitle(const QString &slug);

// The poster of genre `slug` among `posts`: one with a thumbnail that lists the genre, the curated
// title preferred when given.
std::optional<Resource> selectGenrePoster(const QString &slug, const QList<Resource> &posts,
                                          const std::optional<QString> &curatedTitle);
// The stored map as a JSON object of slug to URL text; anything unreadable gives an empty one.
Json decodeGenrePosterUrls(const std::optional<QString> &stored);
Resource genrePosterResource(const QString &slug, const QString &url);
GenreCards genreCardsFromUrls(const QList<Resource> &genres, const Json &urls);
// The curated searches, kCuratedSearchesInFlight at a time, each batch waited out.
QCoro::Task<QHash<QString, Resource>> loadPreferredGenrePosters(QList<Resource> genres);

// Survives loads: a write of the map that failed is made again by the next load.
struct GenrePosterStore {
    bool writePending = false;
};

// The live cards; a failed genre request fails the load, a failed write only logs and is retried.
QCoro::Task<GenreCards> loadGenres(std::shared_ptr<GenrePosterStore> store);
// Cards from the service client's cached genre list and the stored URLs alone, or none.
QCoro::Task<std::optional<GenreCards>> loadCachedGenres();
