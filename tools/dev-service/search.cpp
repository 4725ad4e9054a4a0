/*
 * Appends a genre that has only a title to option lists and, once configure() has switched it on,
 * holds back the answers to option searches.
 */
#include "search.h"

namespace samplesearch {

namespace {
Settings &settings()
{
    static Settings value;
    return value;
}

const char kUnnamedGenre[] = "ژانر بدون شناسه";
} // namespace

void configure(const Settings &value)
{
    settings() = value;
}

SampleJson withUnnamedGenre(SampleJson records, const QString &query)
{
    const QString title = QString::fromUtf8(kUnnamedGenre);
    const QString q = query.trimmed();
    // A blank query matches, as does one found anywhere in the title, whatever the case.
    if (!q.isEmpty() && !title.contains(q, Qt::CaseInsensitive))
        return records;
    if (!records.is_array())
        records = SampleJson::array();
    records.push_back({{"title", kUnnamedGenre}});
    return records;
}

TestResponse optionAnswer(const TestRequest &request, TestResponse response)
{
    // The larger delay wins: a response already held for 1500 ms keeps that, one with 0 gets 1000.
    if (settings().slowOptionSearches && !request.queryValue(QStringLiteral("q")).trimmed().isEmpty())
        response.headDelay = std::max(response.headDelay, kSlowSearchDelay);
    return response;
}

} // namespace samplesearch
