#pragma once
// The stand-in's search: GET /api/posts with every filter, sort and paging key the search page
// sends, the sample account's viewed titles, and the filter option lists (cast, genres,
// countries) with the score ranges.
#include "sample_data.h"
#include "test_server.h"

#include <functional>

namespace samplebrowse {
using Json = std::function<TestResponse(const SampleJson &body, int status)>;
using Authorized = std::function<bool(const TestRequest &request)>;

// `authorized` guards the viewed titles; every answer goes out through `json`.
void install(TestServer &server, const QUrl &mediaBase, Json json, Authorized authorized);

// The sample account's viewed titles: 75, the sample titles among the first.
std::vector<int> viewedIds();
// The actor records, in the service's order.
SampleJson actorRecords(const QUrl &mediaBase);
// One answer of GET /api/posts for a request's query (its "data" list): the page of `first` followed
// by what the search finds, so that records put first push the rest on to later pages, none skipped.
SampleJson searchPosts(const TestRequest &request, const QUrl &mediaBase, SampleJson first = SampleJson::array());
} // namespace samplebrowse
