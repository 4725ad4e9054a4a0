#pragma once
// The stand-in's comments: a thread per title that the client reads, adds to and reacts on.
#include "sample_data.h"
#include "test_server.h"

#include <QHash>
#include <QUrl>

#include <functional>

class SampleComments {
public:
    explicit SampleComments(QUrl mediaBase);

    // GET /api/posts/<slug>/comments for every catalogue title, POST /api/user/posts/<id>/comments,
    // POST /api/user/comments/<id>/like and /dislike. `authorized` tells whether a request carries
    // an accepted token.
    void install(TestServer &server, std::function<bool(const TestRequest &)> authorized);

    // The page of the title's comments, as the service answers it.
    SampleJson page(const QString &slug) const;

private:
    TestResponse add(int postId, const TestRequest &request);
    TestResponse react(const TestRequest &request);
    SampleJson author(int avatarId, const QString &name) const;

    QUrl m_mediaBase;
    QHash<QString, SampleJson> m_threads;   // by slug: the list of top-level comments
    int m_nextId = 700;
};
