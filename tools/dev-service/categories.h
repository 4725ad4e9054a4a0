#pragma once
// The stand-in's categories and new-and-coming data: the genre list, the well-known film of each
// genre that the categories page searches for, and the week's airing series.
#include "sample_data.h"
#include "test_server.h"

#include <functional>

namespace samplecategories {
using Json = std::function<TestResponse(const SampleJson &body, int status)>;

// GET /api/genres and /api/posts/streaming; GET /api/posts answers the curated films first and then
// what the search of the catalogue finds. Install after the search routes.
void install(TestServer &server, const QUrl &mediaBase, Json json);

// The curated films a request's query selects, in table order.
SampleJson curatedMatches(const TestRequest &request, const QUrl &mediaBase);
// The airing series of the streaming feed, each with its weekly day in one of several spellings.
SampleJson airingSeries(const QUrl &mediaBase);
} // namespace samplecategories
