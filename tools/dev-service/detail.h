#pragma once
// The stand-in's detail pages: full records of two titles (a film and a series on air) with every
// block the detail page shows, and the user's follow and mark state of each title, kept in memory.
#include "sample_data.h"
#include "test_server.h"

#include <QSet>
#include <QUrl>

#include <functional>

// The full record of "silent-harbor" or "north-station"; null for other slugs.
SampleJson sampleFullRecord(const QString &slug, const QUrl &mediaBase);

class SampleDetail {
public:
    explicit SampleDetail(QUrl mediaBase);

    // The full record of "silent-harbor" or "north-station"; null for other slugs.
    SampleJson fullRecord(const QString &slug) const;

    // GET /api/posts/{slug} of the two titles, and status, follow and mark under /api/user/posts/{id}/
    // for every catalogue and franchise title. `authorized` tells whether a request carries an accepted token.
    // Call before the catch-all route.
    void install(TestServer &server, std::function<bool(const TestRequest &)> authorized,
                 std::function<TestResponse(const SampleJson &body, int status)> answer);
    // The titles followed from their pages, by id.
    const QSet<int> &followed() const { return m_followed; }
    // The titles marked from their pages, by id.
    const QSet<int> &marked() const { return m_marked; }

private:
    QUrl m_mediaBase;
    QSet<int> m_followed;
    QSet<int> m_marked;
};
