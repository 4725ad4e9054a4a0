#pragma once
// The titles the stand-in relates to each title: GET /api/posts/<id>/related.
#include "sample_data.h"
#include "test_server.h"

#include <functional>

namespace samplerelated {
// Answers through `json` (the service's delays and framing) with records made by `record`.
void install(TestServer &server, std::function<TestResponse(const SampleJson &)> json,
             std::function<SampleJson(const SampleTitle &)> record);
// The ids related to `id`, in the service's order; silent-harbor's five include itself, as the
// service sometimes sends.
std::vector<int> relatedIds(int id);
} // namespace samplerelated
