#pragma once
// The stand-in's profile lists beyond the played files: watch-history records in the shapes the
// service sends (positions, files with and without ids or links, a nested title, a number as
// "post"), visit dates on the viewed titles, and the titles marked from their pages.
#include "sample_data.h"
#include "test_server.h"

#include <QSet>
#include <QUrl>

#include <functional>

namespace sampleprofilelists {

// Older than every played entry, so they follow it in the history.
SampleJson historyRecords(const QUrl &mediaBase);
// The first viewed records get visit dates: one with a zone, one without, one that is no date;
// one more names its title by number beside another title's object.
void addVisitDates(SampleJson &viewed, const QUrl &mediaBase);
// GET /api/user/posts/marked over the marks kept by the detail pages.
void install(TestServer &server, const QUrl &mediaBase, std::function<bool(const TestRequest &)> authorized,
             std::function<TestResponse(const SampleJson &body, int status)> answer,
             std::function<const QSet<int> &()> marked);

} // namespace sampleprofilelists
