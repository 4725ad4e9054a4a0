#pragma once
// The stand-in's playback data: file records with links to local clips and subtitles, the files of
// a title (the franchise titles' too), and a watch history that the client reads and updates.
#include "sample_data.h"
#include "title_files.h"
#include "test_server.h"

#include <QDir>
#include <QUrl>

#include <functional>
#include <vector>

class SamplePlayback {
public:
    struct Settings {
        QString clipFolder;            // where the run script put the clips; empty: links answer 404
        bool failHistorySaves = false; // POST /user/watch-history answers 500
    };

    SamplePlayback(Settings settings, QUrl mediaBase);

    // Routes under /api/user/... and /api/posts/..., and the clips and subtitles under /media/.
    // `authorized` tells whether a request carries an accepted token.
    void install(TestServer &server, std::function<bool(const TestRequest &)> authorized);

    SampleJson filesOfPost(int postId) const;   // the post-files answer
    const SampleJson *file(int fileId) const;
    SampleJson historyPage(int page, int perPage) const;
    bool saveHistory(int fileId, int position);

private:
    struct HistoryEntry {
        int fileId;
        int position;
        SampleJson extra;   // members of the record besides its file and post
    };
    void addFile(int postId, SampleJson file);
    SampleJson record(const HistoryEntry &entry) const;

    Settings m_settings;
    QUrl m_mediaBase;
    SampleTitleFiles m_titleFiles;
    std::vector<std::pair<int, SampleJson>> m_files;   // post id, file record
    std::vector<HistoryEntry> m_history;               // most recent first
    int m_nextHistoryId = 900;
};
