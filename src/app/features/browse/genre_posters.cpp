/*
 * Finds a poster for each genre and keeps the finds as a slug-to-URL map in the preferences.
 * loadGenres takes what the map already holds, sends the other genres through
 * loadPreferredGenrePosters, tries one shared search for those still without a poster, and then
 * writes the map back. loadCachedGenres runs no search: it joins the cached genre list with the
 * same map. Stored URLs are wrapped by genrePosterResource, so a card holds the same type whether
 * its poster was kept or just found.
 */
#include "features/browse/genre_posters.h"

#include "core/app_logger.h"
#include "data/api_client.h"
#include "platform/preference_store.h"


#include <algorithm>
#include <vector>

namespace {

const QString kThumbnail = QStringLiteral("post_thumbnail");

// Lower case with every run outside a-z and 0-9 dropped, so titles compare by letters and digits.
QString normalizedTitle(const QString &text)
{
    // "Spider-Man: Into the Spider-Verse" becomes "spidermanintothespiderverse". A title with no
    // Latin letter or digit reduces to an empty string, which equals no title in the curated
    // table.
    QString out;
    for (const QChar c : text.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
    }
    return out;
}

bool listsGenre(const Resource &post, const QString &slug)
{
    for (const Resource &genre : post.genres()) {
        if (genre.slug() == slug)
            return true;
    }
    return false;
}

QString posterUrlText(const Json &value)
{
    // Reading a non-string value as std::string would throw, so such a value is taken as its JSON
    // text instead: the number 5 gives "5".
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

PostFilters movieSearch(std::optional<QString> q, QStringList genres)
{
    // Both kinds of search share these filters. With a title the search is for one film; with
    // nullopt only the genres narrow it.
    PostFilters filters;
    filters.q = std::move(q);
    filters.genres = std::move(genres);
    filters.statuses = QStringList{QStringLiteral("published")};
    filters.sort = QStringLiteral("latest");
    return filters;
}

// The arguments are taken by value because the coroutine is still suspended after the caller's
// expressions have ended.
QCoro::Task<std::optional<Resource>> curatedSearch(QString slug, QString title)
{
    const QString direction = QStringLiteral("desc");
    const QStringList types{QStringLiteral("movie")};
    const PostFilters filters = movieSearch(title, {slug});
    try {
        const ResourceList posts = co_await api().posts(direction, 10, types, filters);
        // The title is a preference, not a condition: when no hit bears it, the first hit with a
        // thumbnail and this genre is taken.
        co_return selectGenrePoster(slug, posts, title);
    } catch (const std::exception &) {
        // A failed search counts as no poster, so it can't abort the batch it runs in; the genre
        // then goes on to the shared search in loadGenres.
        co_return std::nullopt;
    }
}

} // namespace

const QList<std::pair<QString, QString>> &genrePosterTitles()
{
    static const std::pair<const char *, const char *> table[] = {
        {"action", "Mad Max: Fury Road"},
        {"adventure", "Raiders of the Lost Ark"},
        {"animation", "Spider-Man: Into the Spider-Verse"},
        {"biography", "Oppenheimer"},
        {"comedy", "The Hangover"},
        {"crime", "Scarface"},
        {"documentary", "Free Solo"},
        {"drama", "The Shawshank Redemption"},
        {"family", "Paddington 2"},
        {"fantasy", "The Lord of the Rings: The Fellowship of the Ring"},
        {"film-noir", "Double Indemnity"},
        {"game-show", "Quiz Show"},
        {"history", "Gladiator"},
        {"horror", "The Exorcist"},
        {"music", "Whiplash"},
        {"musical", "La La Land"},
        {"mystery", "Knives Out"},
        {"reality-tv", "The Truman Show"},
        {"romance", "Titanic"},
        {"sci-fi", "Interstellar"},
        {"short", "The Wonderful Story of Henry Sugar"},
        {"sport", "Rocky"},
        {"talk-show", "Late Night"},
        {"thriller", "Se7en"},
        {"war", "Saving Private Ryan"},
        {"western", "The Good, the Bad and the Ugly"},
    };
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const QList<std::pair<QString, QString>> titles = [] {
        QList<std::pair<QString, QString>> out;
        // fromLatin1 reads one byte as one character, which holds while the table is plain ASCII;
        // an accented title in UTF-8 would need another conversion.
        for (const auto &[slug, title] : table)
            out.append({QString::fromLatin1(slug), QString::fromLatin1(title)});
        return out;
    }();
    return titles;
}

std::optional<QString> genrePosterTitle(const QString &slug)
{
    for (const auto &[key, title] : genrePosterTitles()) {
        if (key == slug)
            return title;
    }
    return std::nullopt;
}

std::optional<Resource> selectGenrePoster(const QString &slug, const QList<Resource> &posts,
                                          const std::optional<QString> &curatedTitle)
{
    // Unusable posts go first, so even a post with the curated title is passed over if it has no
    // thumbnail or doesn't list the genre. The order of the posts is kept, which makes the
    // fallback below the first usable hit of the search.
    QList<Resource> candidates;
    for (const Resource &post : posts) {
        if (!post.image(kThumbnail).isEmpty() && listsGenre(post, slug))
            candidates << post;
    }
    if (candidates.isEmpty())
        return std::nullopt;
    if (curatedTitle) {
        const QString wanted = normalizedTitle(*curatedTitle);
        for (const Resource &post : candidates) {
            // Either title may match, so a film listed under a translated title is still found by
            // its original one.
            if (normalizedTitle(post.title()) == wanted || normalizedTitle(post.originalTitle()) == wanted)
                return post;
        }
    }
    return candidates.first();
}

Json decodeGenrePosterUrls(const std::optional<QString> &stored)
{
    Json urls = Json::object();
    if (!stored || stored->trimmed().isEmpty())
        return urls;
    // With exceptions turned off, broken text yields a discarded value. That is not an object, so
    // it ends in the empty map like a valid array or number would.
    const Json decoded = Json::parse(stored->toStdString(), nullptr, false);
    if (!decoded.is_object())
        return urls;
    for (const auto &[key, value] : decoded.items()) {
        const QString slug = QString::fromStdString(key);
        const QString url = posterUrlText(value);
        // A dropped entry makes its genre count as missing, so loadGenres searches for it again.
        if (slug.trimmed().isEmpty() || url.trimmed().isEmpty())
            continue;
        // Values are stored as strings whatever they were before. The callers rely on this when
        // they call get<std::string>() without a type check.
        urls[key] = url.toStdString();
    }
    return urls;
}

Resource genrePosterResource(const QString &slug, const QString &url)
{
    const std::string key = slug.toStdString();
    // The collection name must stay equal to kThumbnail, because loadGenres reads the URL back
    // with image(kThumbnail) when it writes the map. A genre outside the table is titled with its
    // slug.
    return Resource::fromJson(Json{
        {"title", genrePosterTitle(slug).value_or(slug).toStdString()},
        {"images", Json::array({{{"collection", "post_thumbnail"}, {"url", url.toStdString()}}})},
        {"genres", Json::array({{{"slug", key}, {"name", key}}})},
    });
}

GenreCards genreCardsFromUrls(const QList<Resource> &genres, const Json &urls)
{
    GenreCards cards;
    for (const Resource &genre : genres) {
        const std::string slug = genre.slug().toStdString();
        std::optional<Resource> poster;
        // The check must come before the lookup: on a const JSON object, operator[] with an absent
        // key is undefined behaviour.
        if (urls.contains(slug))
            poster = genrePosterResource(genre.slug(), QString::fromStdString(urls[slug].get<std::string>()));
        cards.append({genre, std::move(poster)});
    }
    return cards;
}

QCoro::Task<QHash<QString, Resource>> loadPreferredGenrePosters(QList<Resource> genres)
{
    // Genres without a curated title drop out here and are absent from the result, as are those
    // whose search finds nothing.
    QList<std::pair<QString, QString>> curated;
    for (const Resource &genre : genres) {
        if (auto title = genrePosterTitle(genre.slug()))
            curated.append({genre.slug(), *title});
    }
    QHash<QString, Resource> found;
    // With ten curated genres the batches cover indexes 0 to 3, 4 to 7 and 8 to 9; std::min cuts
    // the last one short.
    for (qsizetype start = 0; start < curated.size(); start += kCuratedSearchesInFlight) {
        const qsizetype end = std::min<qsizetype>(start + kCuratedSearchesInFlight, curated.size());
        // The batch's searches are all on the wire before the first is awaited.
        std::vector<QCoro::Task<std::optional<Resource>>> batch;
        for (qsizetype i = start; i < end; ++i)
            batch.push_back(curatedSearch(curated[i].first, curated[i].second));
        for (qsizetype i = start; i < end; ++i) {
            if (std::optional<Resource> poster = co_await std::move(batch[size_t(i - start)]))
                found.insert(curated[i].first, *poster);
        }
    }
    co_return found;
}

QCoro::Task<GenreCards> loadGenres(std::shared_ptr<GenrePosterStore> store)
{
    const ResourceList genres = co_await api().genres();
    PreferenceStore *preferences = co_await PreferenceStore::open();
    const Json stored = decodeGenrePosterUrls(preferences->getString(kGenrePosterUrlsKey));

    QHash<QString, Resource> posters;
    QList<Resource> missing;
    for (const Resource &genre : genres) {
        const std::string slug = genre.slug().toStdString();
        // A kept URL settles the genre without a search, so a poster once stored stays the same on
        // later loads.
        if (stored.contains(slug))
            posters.insert(genre.slug(), genrePosterResource(genre.slug(), QString::fromStdString(stored[slug].get<std::string>())));
        else
            missing << genre;
    }

    if (!missing.isEmpty()) {
        const QHash<QString, Resource> preferred = co_await loadPreferredGenrePosters(missing);
        for (auto it = preferred.begin(); it != preferred.end(); ++it)
            posters.insert(it.key(), it.value());
        QList<Resource> stillMissing;
        QStringList slugs;
        for (const Resource &genre : missing) {
            if (!posters.contains(genre.slug())) {
                stillMissing << genre;
                slugs << genre.slug();
            }
        }
        if (!stillMissing.isEmpty()) {
            const QString direction = QStringLiteral("desc");
            const QStringList types{QStringLiteral("movie")};
            // One request names all the remaining slugs, and each genre then picks its own poster
            // from the shared result. A post listing several of these genres can serve more than
            // one card.
            const PostFilters filters = movieSearch(std::nullopt, slugs);
            try {
                const ResourceList batch = co_await api().posts(direction, 100, types, filters);
                for (const Resource &genre : stillMissing) {
                    if (auto poster = selectGenrePoster(genre.slug(), batch, genrePosterTitle(genre.slug())))
                        posters.insert(genre.slug(), *poster);
                }
            } catch (const std::exception &) {
                // The remaining genres show their gradient; a later visit searches again.
            }
        }
    }

    // When nothing is missing the map has no news, so it is written only if the last write failed.
    // Without the flag, a load that finds each URL in the preferences would skip the owed write.
    if (!missing.isEmpty() || store->writePending) {
        // Starting from the stored map keeps the URLs of genres that the current list doesn't
        // name.
        Json urls = stored;
        for (const Resource &genre : genres) {
            const auto poster = posters.constFind(genre.slug());
            if (poster == posters.constEnd())
                continue;
            const QString url = poster->image(kThumbnail);
            if (!url.isEmpty())
                urls[genre.slug().toStdString()] = url.toStdString();
        }
        preferences->setString(kGenrePosterUrlsKey, QString::fromStdString(urls.dump()));
        const bool written = co_await preferences->flush();
        // The cards that loaded are shown all the same; the map goes out again on the next load.
        store->writePending = !written;
        if (!written)
            appLogger().warning(QStringLiteral("genre poster map not stored"));
    }

    GenreCards cards;
    // Cards follow the order of the genre list, and a genre without a poster still gets one.
    for (const Resource &genre : genres)
        cards.append({genre, posters.contains(genre.slug()) ? std::optional(posters.value(genre.slug())) : std::nullopt});
    co_return cards;
}

QCoro::Task<std::optional<GenreCards>> loadCachedGenres()
{
    const std::optional<ResourceList> genres = co_await api().cachedGenres();
    // No cached list gives none, while a cached but empty list gives an empty set of cards.
    if (!genres)
        co_return std::nullopt;
    PreferenceStore *preferences = co_await PreferenceStore::open();
    co_return genreCardsFromUrls(*genres, decodeGenrePosterUrls(preferences->getString(kGenrePosterUrlsKey)));
}
