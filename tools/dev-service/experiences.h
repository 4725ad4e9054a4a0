#pragma once
// Sample titles of the eight franchises whose pages turn into special experiences: full records like
// the detail samples, served at /api/posts/{slug}, and a home section that lists them.
#include "sample_data.h"
#include "test_server.h"

#include <functional>

// In the order the detail page tries the themes.
const std::vector<SampleTitle> &experienceTitles();
const SampleTitle *experienceTitle(int id);

// The full record of one of the titles; null for any other slug.
SampleJson experienceRecord(const QString &slug, const QUrl &mediaBase);
// The home section of the eight titles.
SampleJson experienceHomeSection(const QUrl &mediaBase);

// GET /api/posts/{slug} of each title; call before the broader routes under /api/posts/.
void installExperienceTitles(TestServer &server, QUrl mediaBase, std::function<TestResponse(const SampleJson &body)> answer);
