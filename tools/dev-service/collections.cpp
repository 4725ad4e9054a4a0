/*
 * Serves public collections, the account's own collections and the followed titles from sample
 * data. Public collections are rebuilt from the catalogue on each request, while the personal ones
 * live in m_personal, which the create, edit and delete routes change and which lasts as long as
 * the object. Routes under /api/user/ pass an authorization check before their handler runs; the
 * public ones do not. Lists go through one paging helper that adds the "meta" block. The installed
 * handlers keep a pointer to the object, so it has to outlive the server's use of them.
 */
#include "collections.h"

#include "catalogue.h"

#include <QDateTime>

#include <algorithm>

namespace {

// Gives a null string both for a missing key and for a value that is not text, so callers can test
// for emptiness without checking the type first.
QString text(const SampleJson &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::string s(const QString &value)
{
    return value.toStdString();
}

// Falls back when the value is missing, is not a number or does not fit an int, since toInt()
// reports each of these through the flag.
int intQuery(const TestRequest &request, const QString &key, int fallback)
{
    bool ok = false;
    const int value = request.queryValue(key).toInt(&ok);
    return ok ? value : fallback;
}

// The dates a collection's titles carry: gaps that fall back to the next key, and one that does
// not parse.
void dateTitle(SampleJson &post, int index)
{
    // The day stays within 1 to 28, so the date exists in every month. Index 5 gives month 6 and
    // day 1 + 35 % 28 = 8, that is 2024-06-08.
    const QString day = QStringLiteral("2024-%1-%2T10:00:00Z").arg(1 + index % 12, 2, 10, QLatin1Char('0')).arg(1 + (index * 7) % 28, 2, 10, QLatin1Char('0'));
    // The cases repeat every five titles, so a collection of five or more shows each kind of date.
    switch (index % 5) {
    case 0: post["created_at"] = s(day); break;
    case 1: post["created_at"] = "نامعلوم"; post["published_at"] = s(day); break;   // falls back
    case 2: post["updated_at"] = s(day); break;
    case 3: post["created_at"] = s(day.left(10)); break;   // a date alone
    case 4: break;   // no date: the oldest
    }
    // Only the fifth title gets the unreadable text; the tenth, which reaches the same case above,
    // is left as it came.
    if (index == 4)
        post["created_at"] = "not a date";
}

// The first key whose value parses decides, in the order listed, so a readable "created_at" wins
// over a later "updated_at". With no usable date the result is 0, the start of 1970, which sorts
// behind any later date.
qint64 dateOf(const SampleJson &post)
{
    for (const char *key : {"created_at", "published_at", "updated_at"}) {
        const QString value = text(post, key);
        // A missing key arrives as a null string, which is no valid date either, so the loop moves
        // on to the next key. A date without a time is read as local midnight.
        QDateTime when = QDateTime::fromString(value, Qt::ISODate);
        if (when.isValid())
            return when.toMSecsSinceEpoch();
    }
    return 0;
}

// Cuts one page out of a list. A given `total` changes only the number reported in "meta", not the
// entries returned.
SampleJson pageOf(const SampleJson &all, const TestRequest &request, int defaultPerPage, std::optional<qint64> total = {})
{
    // Pages count from 1, and zero or negative numbers are read as the first page. A "per_page" of
    // 0 becomes 1 and one of 500 becomes 100.
    const int number = std::max(1, intQuery(request, QStringLiteral("page"), 1));
    const int perPage = std::clamp(intQuery(request, QStringLiteral("per_page"), defaultPerPage), 1, 100);
    SampleJson data = SampleJson::array();
    // With 45 entries, page 2 of 30 covers indexes 30 to 44. A page past the end gives empty data
    // with the total unchanged.
    for (int i = (number - 1) * perPage; i < int(all.size()) && i < number * perPage; ++i)
        data.push_back(all[i]);
    return {{"data", data},
            {"meta", {{"current_page", number}, {"per_page", perPage}, {"total", total ? *total : qint64(all.size())}}}};
}

} // namespace

SampleCollections::SampleCollections(Settings settings, QUrl mediaBase)
    : m_settings(settings), m_mediaBase(std::move(mediaBase))
{
    // Each key must equal the id inside its record, because lookups use the key while answers
    // report the id. Ids 1 and 2 are taken here, which is why m_nextId starts at 3.
    m_personal[1] = {1, QStringLiteral("برای آخر هفته"), QStringLiteral("فیلم‌هایی که باید با هم ببینیم."), true, {101, 202}};
    m_personal[2] = {2, QStringLiteral("دیدنی‌های شهر"), QString(), false, {202}};
}

SampleJson SampleCollections::allPublicCollections() const
{
    SampleJson list = publicCollections(m_mediaBase);
    // Adds the full post records to a collection. An id that the catalogue does not know is
    // skipped, so the list can be shorter than the ids given.
    const auto withPosts = [&](SampleJson record, std::vector<int> ids) {
        SampleJson thumbnails = SampleJson::array();
        for (int id : ids) {
            if (const SampleTitle *title = catalogueTitle(id))
                thumbnails.push_back(cataloguePost(*title, m_mediaBase));
        }
        record["post_thumbnails"] = thumbnails;
        return record;
    };
    list.push_back(withPosts({{"id", 7}, {"title", "مجموعه هری پاتر"}, {"slug", "harry-potter"}, {"is_public", true},
                              {"description", "هشت فیلم، یک مدرسه جادوگری."}},
                             {102, 103, 104, 105, 106, 1001, 1002, 1003}));
    // Has no slug, so the lookup in install() reaches it by its id.
    list.push_back(withPosts({{"id", 42}, {"title", "بی‌نشانی"}, {"is_public", true}}, {301, 302, 1004}));
    return list;
}

// Takes only the ids from the collection's thumbnails and builds each post anew, so the dates
// added here do not end up in the collection record.
SampleJson SampleCollections::publicCollectionPosts(const SampleJson &collection, const QString &sort,
                                                    const QString &direction) const
{
    SampleJson posts = SampleJson::array();
    int index = 0;
    for (const SampleJson &thumbnail : collection.value("post_thumbnails", SampleJson::array())) {
        const int id = thumbnail.value("id", 0);
        if (const SampleTitle *title = catalogueTitle(id)) {
            SampleJson post = cataloguePost(*title, m_mediaBase);
            // The index moves on only for titles that were found, so the date pattern has no holes
            // when an id is unknown.
            dateTitle(post, index++);
            posts.push_back(std::move(post));
        }
    }
    // Any other sort value keeps the order of the thumbnails, and the direction is then ignored.
    if (sort == QLatin1String("latest")) {
        std::vector<SampleJson> sorted(posts.begin(), posts.end());
        // Newest first, with equal dates left in the service's order. Reversing for "asc" also
        // turns such ties round.
        std::stable_sort(sorted.begin(), sorted.end(), [](const SampleJson &a, const SampleJson &b) { return dateOf(a) > dateOf(b); });
        if (direction == QLatin1String("asc"))
            std::reverse(sorted.begin(), sorted.end());
        posts = SampleJson(sorted);
    }
    return posts;
}

// Builds the record for both the list and the detail answer. The thumbnails are part of each;
// `withPosts` adds the titles a second time under a key that depends on the collection.
SampleJson SampleCollections::personalRecord(const Personal &collection, bool withPosts) const
{
    SampleJson record = {{"id", collection.id},
                         {"title", s(collection.title)},
                         {"description", s(collection.description)},
                         {"is_public", collection.isPublic},
                         {"post_count", collection.posts.size()}};
    SampleJson thumbnails = SampleJson::array();
    SampleJson entries = SampleJson::array();
    for (int id : collection.posts) {
        if (const SampleTitle *title = catalogueTitle(id)) {
            SampleJson post = cataloguePost(*title, m_mediaBase);
            thumbnails.push_back(post);
            // A row has an id of its own, apart from the title's: title 101 becomes row 9101. The
            // delete route expects the title's id, not this one.
            entries.push_back({{"id", 9000 + id}, {"post_data", post}});
        }
    }
    record["post_thumbnails"] = thumbnails;
    if (withPosts) {
        // The first lists its entries as the service's collection rows; the others as plain titles.
        if (collection.id == 1)
            record["collection_posts"] = entries;
        else
            record["posts"] = thumbnails;
    }
    return record;
}

// Without "is_updated" in the query the updated and the other titles are both listed. With it,
// "true" or "1" selects the updated ones and any other value the rest.
SampleJson SampleCollections::followedPosts(const TestRequest &request, const QSet<int> &followed) const
{
    const bool wantUpdated = request.queryValue(QStringLiteral("is_updated")) == QLatin1String("true") ||
        request.queryValue(QStringLiteral("is_updated")) == QLatin1String("1");
    const bool filtered = request.hasQuery(QStringLiteral("is_updated"));
    // Seeded follows beside those made on the title pages: north-station has news.
    QSet<int> all = followed;
    // The set drops duplicates, so a seeded title that was also followed from its page appears
    // once.
    for (int id : {201, 202, 104, 1003})
        all.insert(id);
    std::vector<int> ids(all.begin(), all.end());
    // A QSet has no defined order; sorting by id keeps the pages consistent from one request to
    // the next.
    std::sort(ids.begin(), ids.end());
    SampleJson list = SampleJson::array();
    for (int id : ids) {
        const SampleTitle *title = catalogueTitle(id);
        if (!title)
            continue;
        // Of the seeded titles, 201 and 1003 count as updated and 104 and 202 do not. For the
        // others divisibility by three decides, so 102 is updated and 103 is not.
        const bool updated = id == 201 || id == 1003 || id % 3 == 0;
        if (filtered && updated != wantUpdated)
            continue;
        SampleJson post = cataloguePost(*title, m_mediaBase);
        post["is_updated"] = updated;
        // Removes the catalogue's own value first, so that of all followed titles only 202 can
        // carry "updated_at".
        post.erase("updated_at");
        if (updated && id == 201)
            post["last_updated_at"] = "2026-12-18 21:30";
        else if (!updated && id == 202)
            post["updated_at"] = "2026-12-10 08:00";
        list.push_back(std::move(post));
    }
    std::optional<qint64> total;
    // Reports more titles than the list holds; the entries themselves stay the real ones.
    if (m_settings.manyFollowedUpdates && wantUpdated)
        total = 120;
    return pageOf(list, request, 30, total);
}

void SampleCollections::install(TestServer &server, std::function<bool(const TestRequest &)> authorized,
                                std::function<TestResponse(const SampleJson &body, int status)> answer,
                                std::function<QSet<int>()> followed)
{
    // A collection with a slug answers to the slug alone, and the id works only where there is
    // none: "harry-potter" and "42" are found, while "7" does not lead to the former. No match
    // gives a null record, which the route turns into a 404.
    const auto collectionFor = [this](const QString &key) -> SampleJson {
        for (const SampleJson &record : allPublicCollections()) {
            const QString slug = text(record, "slug");
            if ((!slug.isEmpty() && slug == key) || (slug.isEmpty() && QString::number(record.value("id", 0)) == key))
                return record;
        }
        return nullptr;
    };
    server.onPrefix("GET", QStringLiteral("/api/collections/"), [collectionFor, answer, this](const TestRequest &request) {
        // What follows the prefix is split with empty parts kept: "42/posts" gives two parts,
        // while "42/" gives "42" and an empty one, which ends in the 404 below.
        const QStringList parts = request.path.mid(QStringLiteral("/api/collections/").size()).split(u'/');
        const SampleJson record = collectionFor(parts.value(0));
        if (record.is_null())
            return answer({{"message", "Not found"}}, 404);
        if (parts.size() == 1)
            return answer({{"data", record}}, 200);
        if (parts.size() == 2 && parts[1] == QLatin1String("posts"))
            return answer(pageOf(publicCollectionPosts(record, request.queryValue(QStringLiteral("sort")),
                                                       request.queryValue(QStringLiteral("direction"))),
                                 request, 30),
                          200);
        return answer({{"message", "Not found"}}, 404);
    });

    // Wraps a handler so that authorization is checked anew on each request; when it fails the
    // handler is not called, so no state changes.
    const auto guarded = [authorized, answer](std::function<TestResponse(const TestRequest &)> handler) {
        return [authorized, answer, handler](const TestRequest &request) {
            if (!authorized(request))
                return answer({{"message", "Unauthenticated."}}, 401);
            return handler(request);
        };
    };
    // followed() is called for each request and not once at installation, so the answer can
    // reflect follows made since.
    server.on("GET", QStringLiteral("/api/user/posts/followed"), guarded([this, answer, followed](const TestRequest &request) {
        return answer(followedPosts(request, followed()), 200);
    }));
    server.on("GET", QStringLiteral("/api/user/post-collections"), guarded([this, answer](const TestRequest &request) {
        SampleJson list = SampleJson::array();
        // The map is ordered by key, so collections are listed by rising id, which is also the
        // order of their creation.
        for (const auto &[id, collection] : m_personal)
            list.push_back(personalRecord(collection, false));
        return answer(pageOf(list, request, 30), 200);
    }));
    server.on("POST", QStringLiteral("/api/user/post-collections"), guarded([this, answer](const TestRequest &request) {
        SampleJson parsed;
        // A body that does not parse leaves `parsed` null, so it gets the same answer as one
        // without a title.
        try {
            parsed = SampleJson::parse(request.body.toStdString());
        } catch (const std::exception &) {
        }
        const QString title = parsed.is_object() ? text(parsed, "title").trimmed() : QString();
        if (title.isEmpty())
            return answer({{"message", "عنوان کالکشن الزامی است."}}, 422);
        // A non-empty title proves that the body is an object. Only a real boolean true makes the
        // collection public; the text "true" leaves it private.
        const auto isPublic = parsed.find("is_public");
        // The id is taken after the title was accepted, so a refused request uses up no number.
        Personal created{m_nextId++, title, text(parsed, "description"),
                         isPublic != parsed.end() && isPublic->is_boolean() && isPublic->get<bool>(), {}};
        m_personal[created.id] = created;
        // The collection is already stored at this point, so a client that gets no record can
        // still find it in the list.
        if (m_settings.createWithoutData)
            return answer({{"message", "کالکشن ساخته شد."}}, 201);
        return answer({{"message", "کالکشن ساخته شد."}, {"data", personalRecord(created, false)}}, 201);
    }));
    // Registered for any method; the branches below pick by method and number of path parts, and
    // what fits none of them ends in the final 404.
    server.onPrefix("*", QStringLiteral("/api/user/post-collections/"), guarded([this, answer](const TestRequest &request) {
        const QStringList parts = request.path.mid(QStringLiteral("/api/user/post-collections/").size()).split(u'/');
        // Text that is not a number becomes 0, which no collection has because ids start at 1.
        const auto found = m_personal.find(parts.value(0).toInt());
        if (found == m_personal.end())
            return answer({{"message", "کالکشن پیدا نشد."}}, 404);
        Personal &collection = found->second;
        if (parts.size() == 1 && request.method == "GET")
            return answer({{"data", personalRecord(collection, true)}}, 200);
        if (parts.size() == 1 && request.method == "DELETE") {
            // Ends the life of the record that `collection` refers to, so nothing after this may
            // use that reference.
            m_personal.erase(found);
            return answer({{"message", "کالکشن حذف شد."}}, 200);
        }
        if (parts.size() == 1 && request.method == "PATCH") {
            SampleJson parsed;
            try {
                parsed = SampleJson::parse(request.body.toStdString());
            } catch (const std::exception &) {
            }
            if (!parsed.is_object() || text(parsed, "title").trimmed().isEmpty())
                return answer({{"message", "عنوان کالکشن الزامی است."}}, 422);
            // Replaces all three fields: a description left out of the body becomes empty, and a
            // missing "is_public" makes the collection private.
            collection.title = text(parsed, "title").trimmed();
            collection.description = text(parsed, "description");
            collection.isPublic = parsed.value("is_public", false);
            return answer({{"data", personalRecord(collection, false)}}, 200);
        }
        if (parts.size() == 3 && parts[1] == QLatin1String("posts")) {
            const int postId = parts[2].toInt();
            auto &posts = collection.posts;
            // Both branches use this iterator. Appending to the vector can invalidate it, so the
            // check for a duplicate has to come before the push.
            const auto at = std::find(posts.begin(), posts.end(), postId);
            if (request.method == "POST") {
                if (!catalogueTitle(postId))
                    return answer({{"message", "عنوان پیدا نشد."}}, 404);
                if (at != posts.end())
                    return answer({{"message", "این عنوان در کالکشن هست."}}, 422);
                posts.push_back(postId);
                return answer({{"message", "اضافه شد."}}, 200);
            }
            if (request.method == "DELETE") {
                // Removing a title that is not in the collection succeeds as well, so repeating
                // the request is harmless.
                if (at != posts.end())
                    posts.erase(at);
                return answer({{"message", "حذف شد."}}, 200);
            }
        }
        return answer({{"message", "Not found"}}, 404);
    }));
}
