// A title's download tab over a large answer, offscreen at 1280 x 720 inside a scrolling page:
// a series of 10 seasons x 2 versions x 3 qualities x 24 episodes (1,440 files) laid out from the
// answer; one quality card of 24 episodes opened; a film version card of 60 files opened; and, with
// every season open, the page scrolled in 120-pixel steps, one frame each. Exits non-zero only when
// the result is broken (the first season closed, rows built for a closed card), never on timing.
#include "../tests/data/api_test_support.h"
#include "data/download_manager.h"
#include "features/detail/download_links_section.h"
#include "features/detail/file_group_cards.h"

#include "test_main.h"
#include "wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// Takes the value at index p x size of the sorted copy, capped at the last one. For the 7 layout
// times, 0.5 gives index 3, the middle, and 1.0 gives 7, capped to 6, the worst. An empty list
// gives 0, which is what the film line prints when no card was found.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Delivers the pending layout requests of all widgets, then paints at once instead of waiting for
// the event loop, so a timer read after it covers both layout and paint. Other posted events stay
// in the queue.
void frame(QWidget &window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.repaint();
}

// Each season holds six nodes, from SoftSub-1080 to Dubbed-480, with 24 files each: 10 x 6 x 24 =
// 1,440, the number printed at the end. Ids run on through all seasons. Braced lists are evaluated
// left to right, so the url already uses the increased id: the first file has id 1, 310 MB and the
// path s1/1.mkv.
Json seriesAnswer()
{
    Json seasons = Json::object();
    int id = 0;
    for (int season = 1; season <= 10; ++season) {
        Json nodes = Json::object();
        for (const char *version : {"SoftSub", "Dubbed"}) {
            for (const int quality : {1080, 720, 480}) {
                Json urls = Json::array();
                for (int episode = 1; episode <= 24; ++episode)
                    urls.push_back({{"id", ++id}, {"episode", episode}, {"quality", std::to_string(quality)},
                                    {"size", std::to_string(300 + episode * 10) + " MB"}, {"codec", "x264"},
                                    {"url", "http://cdn.test/s" + std::to_string(season) + "/" + std::to_string(id) + ".mkv"}});
                nodes[std::string(version) + "-" + std::to_string(quality)] = {
                    {"urls", urls}, {"info", {{"file_type", version}, {"quality", std::to_string(quality) + "p"}}}};
            }
        }
        seasons["season_" + std::to_string(season)] = nodes;
    }
    return {{"data", seasons}};
}

// Here data is a flat array, not an object of seasons. Odd ids are 1080 and even ids 720, while
// file type and codec are the same throughout; main() expects all 60 files in a single version
// card.
Json filmAnswer()
{
    Json files = Json::array();
    for (int i = 1; i <= 60; ++i)
        files.push_back({{"id", i}, {"quality", i % 2 ? "1080" : "720"}, {"file_type", "SoftSub"}, {"codec", "hevc"},
                         {"encode", "10bit"}, {"source", "WEB-DL"}, {"size", "2.1 GB"},
                         {"url", "http://cdn.test/f/" + std::to_string(i) + ".mkv"}});
    return {{"data", files}};
}

// A visible scroll area that sizes its widget to the viewport width, so a section is laid out at
// the width of the window. The area owns the section set on it.
struct Page {
    QScrollArea area;
    Page()
    {
        area.setWidgetResizable(true);
        area.setLayoutDirection(Qt::RightToLeft);
        area.resize(1280, 720);
        area.show();
    }
};

} // namespace

int main(int argc, char **argv)
{
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    environment.applicationCreated();
    // Stores a signed-in user and waits for it to finish, so that this work falls outside the
    // timings.
    testsupport::waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 1}}}}}}));
    bool broken = false;
    QElapsedTimer timer;

    // The series tab, from the answer to the first painted frame.
    Page series;
    const Json seriesJson = seriesAnswer();
    const Resource show = Resource::fromJson(Json{{"id", 2}, {"title", "Series"}, {"post_type", "tv_show"}});
    std::vector<double> layoutTimes;
    DownloadLinksSection *section = nullptr;
    // Each round builds a new section. Deleting the previous one (null in the first round) and
    // preparing the answer come before the timer starts, and the answer is already complete, so no
    // request is timed. The section of the last round stays in the area and is used by the checks,
    // the openings and the scrolling below.
    for (int round = 0; round < 7; ++round) {
        delete series.area.takeWidget();
        auto answer = SharedFuture<Json>::ready(seriesJson);
        timer.start();
        section = new DownloadLinksSection(show, answer);
        series.area.setWidget(section);
        frame(series.area);
        layoutTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // These pointers stay valid to the end, because the section is not replaced again.
    const auto seasons = section->findChildren<SeriesDownloadGroupCard *>();
    const auto qualities = section->findChildren<SeriesQualityCard *>();
    // The size is tested first, so the two indexed reads happen only when there are ten seasons. A
    // failure is printed and remembered, and the run goes on to the timings.
    if (seasons.size() != 10 || !seasons[0]->tile()->isExpanded() || seasons[1]->tile()->isExpanded()) {
        std::printf("BROKEN: expected 10 seasons with only the first open\n");
        broken = true;
    }
    // Must come before the loop below, which opens quality cards and so creates rows.
    if (!section->findChildren<EpisodeFileRow *>().isEmpty()) {
        std::printf("BROKEN: episode rows exist while every quality card is closed\n");
        broken = true;
    }

    std::vector<double> openTimes;
    // Six is one season's worth of quality cards, 2 versions x 3 qualities. They are left open, so
    // their rows are part of the page when it is scrolled.
    for (int i = 0; i < 6 && i < qualities.size(); ++i) {
        timer.start();
        qualities[i]->tile()->setExpanded(true);
        frame(series.area);
        openTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Counted after the time is taken, so the search through the children does not add to it.
        if (qualities[i]->findChildren<EpisodeFileRow *>().size() != 24) {
            std::printf("BROKEN: an opened quality card holds %lld rows, not 24\n",
                        qlonglong(qualities[i]->findChildren<EpisodeFileRow *>().size()));
            broken = true;
        }
    }

    // A film's version card of 60 files.
    Page film;
    auto *filmSection = new DownloadLinksSection(Resource::fromJson(Json{{"id", 1}, {"title", "Film"}, {"post_type", "movie"}}),
                                                 SharedFuture<Json>::ready(filmAnswer()));
    film.area.setWidget(filmSection);
    frame(film.area);
    std::vector<double> filmOpen;
    auto *card = filmSection->findChild<DownloadFileTypeGroupCard *>();
    // Closing the card and painting that state is not timed, so each of the five times covers a
    // real change from closed to open. Without a card the loop is skipped and the check below
    // reports it.
    for (int round = 0; round < 5 && card; ++round) {
        card->tile()->setExpanded(false);
        frame(film.area);
        timer.start();
        card->tile()->setExpanded(true);
        frame(film.area);
        filmOpen.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // The last round leaves the card open, so its rows can be counted here.
    if (!card || card->findChildren<FileLinkCard *>().size() != 60) {
        std::printf("BROKEN: the film's version card does not hold its 60 files\n");
        broken = true;
    }

    // Every season open, scrolled top to bottom.
    for (auto *season : seasons)
        season->tile()->setExpanded(true);
    // The first frame lays out the opened seasons, the event loop then handles whatever else was
    // posted, and the second frame applies layouts that came out of that. The scroll range is read
    // only afterwards, and none of this is timed.
    frame(series.area);
    QCoreApplication::processEvents();
    frame(series.area);
    QScrollBar *bar = series.area.verticalScrollBar();
    std::vector<double> scrollFrames;
    // The first frame, at 0, is a repaint without movement. The offsets are multiples of 120
    // within the range: a maximum of 1000 would give 0 to 960, nine frames.
    for (int y = 0; y <= bar->maximum(); y += 120) {
        timer.start();
        bar->setValue(y);
        frame(series.area);
        scrollFrames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("download tab, %d cores, offscreen 1280x720\n", QThread::idealThreadCount());
    std::printf("series of 1440 files laid out from the answer: median %.1f ms, worst %.1f ms (target 60 ms)\n",
                percentile(layoutTimes, 0.5), percentile(layoutTimes, 1.0));
    std::printf("opening a quality card of 24 rows: median %.1f ms, worst %.1f ms (target 30 ms)\n",
                percentile(openTimes, 0.5), percentile(openTimes, 1.0));
    std::printf("opening a film version card of 60 files: median %.1f ms, worst %.1f ms (target 50 ms)\n",
                percentile(filmOpen, 0.5), percentile(filmOpen, 1.0));
    std::printf("scrolling every season open, %zu frames of 120 px: median %.2f ms, worst %.2f ms (targets 8 and 16 ms)\n",
                scrollFrames.size(), percentile(scrollFrames, 0.5), percentile(scrollFrames, 1.0));
    // Only the broken flag decides the exit code; the targets printed above are for the reader.
    return broken ? 1 : 0;
}
