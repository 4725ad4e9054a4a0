#pragma once
// The file trees of the two titles the detail page is tried on: a film as a flat list of five
// versions, a series as three seasons of version nodes with "urls" and "info". Their links point
// at the stand-in's clips and subtitles, so downloads complete and play works.
#include "sample_data.h"

#include <QUrl>

#include <optional>
#include <vector>

class SampleTitleFiles {
public:
    explicit SampleTitleFiles(const QUrl &mediaBase);

    // The post-files answer of the post, none for the other titles.
    std::optional<SampleJson> answer(int postId) const;
    // One file record by id, with its "vtt_url"; null when it is not one of these.
    const SampleJson *file(int fileId) const;
    // The title a file of these belongs to; 0 when it is not one of these.
    int postOf(int fileId) const;

private:
    SampleJson m_film;
    SampleJson m_series;
    std::vector<SampleJson> m_records;
    size_t m_filmRecords = 0;   // the film's come first
};
