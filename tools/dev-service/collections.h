#pragma once
// The stand-in's collections and follows: the public collections with their titles, the sample
// account's own collections (kept in memory) and the followed titles with and without updates.
#include "sample_data.h"
#include "test_server.h"

#include <QSet>
#include <QUrl>

#include <functional>
#include <map>

class SampleCollections {
public:
    struct Settings {
        bool createWithoutData = false;   // a created collection is answered without its record
        bool manyFollowedUpdates = false; // the updated follows count 120 in "meta"."total"
    };
    SampleCollections(Settings settings, QUrl mediaBase);

    // `followed` gives the titles followed from their pages; call before the catch-all route.
    void install(TestServer &server, std::function<bool(const TestRequest &)> authorized,
                 std::function<TestResponse(const SampleJson &body, int status)> answer,
                 std::function<QSet<int>()> followed);

    // Every public collection the stand-in knows: those of the home page, one named "harry-potter"
    // and one without a slug (id 42).
    SampleJson allPublicCollections() const;
    // A public collection's titles with their dates, in the service's order or sorted by date.
    SampleJson publicCollectionPosts(const SampleJson &collection, const QString &sort, const QString &direction) const;

private:
    struct Personal {
        int id;
        QString title;
        QString description;
        bool isPublic;
        std::vector<int> posts;
    };
    SampleJson personalRecord(const Personal &collection, bool withPosts) const;
    SampleJson followedPosts(const TestRequest &request, const QSet<int> &followed) const;

    Settings m_settings;
    QUrl m_mediaBase;
    std::map<int, Personal> m_personal;
    int m_nextId = 3;
};
