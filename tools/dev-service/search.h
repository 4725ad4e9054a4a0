#pragma once
// What the stand-in adds to the filter option lists for the advanced search: a genre the service
// names neither by slug nor by id, and, on request, option searches that answer a second late so a
// search under way can be seen.
#include "sample_data.h"
#include "test_server.h"

#include <chrono>

namespace samplesearch {

struct Settings {
    bool slowOptionSearches = false;   // --slow-option-searches
};
void configure(const Settings &settings);

inline constexpr std::chrono::milliseconds kSlowSearchDelay{1000};

// The option records of a genre list with the unnamed genre appended when it matches `query`.
SampleJson withUnnamedGenre(SampleJson records, const QString &query);
// An answer to an option list: a second late for a search (a non-blank "q") when configured so.
TestResponse optionAnswer(const TestRequest &request, TestResponse response);

} // namespace samplesearch
