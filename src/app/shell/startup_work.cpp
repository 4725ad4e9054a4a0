/*
 * Waits for the splash's first frame, then runs the minimum-time wait, token restore, version
 * check, home preload and history preload side by side, and joins them into one payload. The token
 * restore is shared: the history chain and the notification chain both wait on the same future.
 * The payload carries just the version result; the preloads hand theirs over through
 * preloadedHomeSections() and preloadedLastPlaybacks(). A failed version check or home load falls
 * back quietly, whereas a failed token restore reaches the caller through the history chain, after
 * the other steps have ended.
 */
#include "shell/startup_work.h"

#include "core/json.h"
#include "core/signal_wait.h"
#include "data/api_client.h"
#include "data/download_manager.h"
#include "data/last_playbacks.h"
#include "data/notification_service.h"
#include "shared/navigation.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>

namespace {

// The splash's minimum time is a promise to the eye: a coarse timer may fire up to 5 % early.
QCoro::Task<> preciseDelay(std::chrono::milliseconds duration)
{
    // The timer lives in the coroutine's frame, so it survives the suspension until its timeout
    // resumes this function.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await waitForSignal(&timer, &QTimer::timeout);
}

// Counted from the frame itself: the turns of the event loop it took to hear of it are part of it.
QCoro::Task<> minimumSplashAfter(FrameTime firstFrame, std::chrono::milliseconds minimum)
{
    const auto passed = std::chrono::steady_clock::now() - firstFrame;
    // Rounded up so the wait never falls short: with a minimum of 900 ms and 250.4 ms passed,
    // 649.6 ms are left and 650 are waited. Nothing left, or less, returns without a timer.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(minimum - passed);
    if (left > std::chrono::milliseconds::zero())
        co_await preciseDelay(left);
}

// The parameters are taken by value, here and in the coroutines below, because a reference could
// dangle once the caller moves on during a suspension.
QCoro::Task<AppVersionCheckResult> checkLatestAppVersion(StartupOperations operations, StartupTimings timings)
{
    std::optional<Resource> record;
    try {
        record = co_await withTimeout(operations.latestAppVersion(), timings.versionCheck);
    } catch (...) {
        // Any failure, a 404 or a time-out included, lets the user in.
    }
    co_return record ? appVersionCheckResultFrom(*record) : AppVersionCheckResult::notRequired();
}

// Tries the service first and the cache second. The flag carries the outcome out of the handler,
// since co_await is not allowed inside a catch block.
QCoro::Task<> preloadStartupHome(StartupOperations operations, StartupTimings timings)
{
    std::optional<QList<Resource>> sections;
    bool loaded = false;
    try {
        sections = co_await withTimeout(operations.mainPageLists(), timings.homePreload);
        loaded = true;
    } catch (...) {
    }
    if (!loaded) {
        try {
            sections = co_await operations.cachedMainPageLists();
        } catch (...) {
            sections.reset();
        }
    }
    // Assigned on every path, so nothing of an earlier run stays behind; it is empty when both
    // sources failed or the cache had nothing.
    preloadedHomeSections() = sections;
}

// signedIn() is asked when this runs, which is after the token restore; asked sooner, it could
// miss the restored session.
QCoro::Task<> preloadStartupHistory(StartupOperations operations, StartupTimings timings)
{
    if (!operations.signedIn()) {
        const std::optional<LastPlaybackEntry> entry = co_await operations.loadLastPlayback();
        // Signed out, the list holds one entry at most. An entry at position 0 counts as not
        // started and leaves the list empty.
        QList<LastPlaybackEntry> entries;
        if (entry && entry->position >= 1)
            entries << *entry;
        preloadedLastPlaybacks() = entries;
        co_return;
    }
    std::optional<QList<LastPlaybackEntry>> entries;
    try {
        entries = co_await withTimeout(operations.loadLastPlaybacksFromService(), timings.historyFromService);
    } catch (...) {
    }
    // A failure of the cached load is not caught here and goes on to the caller.
    if (!entries)
        entries = co_await operations.loadCachedServiceLastPlaybacks();
    preloadedLastPlaybacks() = *entries;
}

QCoro::Task<> historyAfterToken(SharedFuture<void> token, StartupOperations operations, StartupTimings timings)
{
    co_await token;   // a failed restore fails the chain, and with it the start-up work
    co_await preloadStartupHistory(std::move(operations), timings);
}

// The limit covers the token wait too. With the defaults, a restore of 1500 ms leaves the service
// 7500 of its 8000 ms before the chain's 9000 run out. Just the time-out is caught; a failed
// restore passes through to the caller.
QCoro::Task<> boundedHistory(SharedFuture<void> token, StartupOperations operations, StartupTimings timings)
{
    // The chain goes on after its time-out; when it ends late, its own result replaces the cached one.
    SharedFuture<void> chain(historyAfterToken(token, operations, timings));
    bool timedOut = false;
    try {
        co_await chain.within(timings.historyChain);
    } catch (const TimeoutException &) {
        timedOut = true;
    }
    if (timedOut)
        preloadedLastPlaybacks() = co_await operations.loadCachedServiceLastPlaybacks();
}

// The second notification step runs only after the first succeeded. Nobody awaits this chain, so
// its failures end here.
QCoro::Task<> notificationChain(SharedFuture<void> token, StartupOperations operations)
{
    try {
        co_await token;
        co_await operations.firstNotificationStartup();
        co_await operations.secondNotificationStartup();
    } catch (...) {
    }
}

} // namespace

AppVersionCheckResult appVersionCheckResultFrom(const Resource &record)
{
    AppVersionCheckResult result;
    // A missing or unreadable number becomes 0.
    const qint64 latest = parseIntText(record.firstString({"version_number", "build_number"})).value_or(0);
    // Clamped before narrowing: 3000000000 becomes 2147483647 instead of wrapping to a negative
    // build.
    result.latestBuild = int(std::clamp<qint64>(latest, INT_MIN, INT_MAX));
    result.currentBuild = kCurrentAppBuild;
    // Strictly larger, so an equal build goes on.
    result.updateRequired = result.latestBuild > kCurrentAppBuild;
    result.description = record.firstString({"description", "html_content"});
    result.downloadUrl = record.string("download_url");
    return result;
}

StartupOperations StartupOperations::live()
{
    StartupOperations operations;
    operations.restoreToken = [] { return api().restoreToken(); };
    operations.signedIn = [] { return api().isSignedIn(); };
    operations.latestAppVersion = [] { return api().latestAppVersion(); };
    operations.mainPageLists = [] { return api().mainPageLists(); };
    operations.cachedMainPageLists = [] { return api().cachedMainPageLists(); };
    // The leading :: is needed: inside this struct the plain name finds the member of the same
    // name.
    operations.loadLastPlayback = [] { return ::loadLastPlayback(); };
    operations.loadLastPlaybacksFromService = [] { return loadLastPlaybacksFromApi(); };
    operations.loadCachedServiceLastPlaybacks = [] { return loadCachedApiLastPlaybacks(); };
    operations.firstNotificationStartup = [] { return notificationService().initialize(); };
    operations.secondNotificationStartup = [] { return notificationService().sync(); };
    operations.restoreDownloads = [] { spawn(downloads().restore()); };
    return operations;
}

QCoro::Task<StartupPayload> runStartupWork(SharedFuture<FrameTime> firstFrame, StartupOperations operations,
                                           StartupTimings timings)
{
    const FrameTime firstFrameAt = co_await firstFrame;

    // These are all created before the first wait below, so they overlap instead of adding up
    // their times.
    SharedFuture<void> minimum(minimumSplashAfter(firstFrameAt, timings.minimumSplash));
    SharedFuture<void> token(operations.restoreToken());
    SharedFuture<AppVersionCheckResult> version(checkLatestAppVersion(operations, timings));
    SharedFuture<void> home(preloadStartupHome(operations, timings));
    SharedFuture<void> history(boundedHistory(token, operations, timings));

    try {
        // With the default 700 ms and a restore of 1000 ms, the downloads start at 700, while
        // history and notifications still wait for the token until 1000.
        co_await token.within(timings.tokenRestoreWait);
    } catch (...) {
        // A slow or failed restore does not hold the rest back.
    }
    spawn(notificationChain(token, operations));
    if (operations.restoreDownloads)
        operations.restoreDownloads();

    const AppVersionCheckResult result = co_await version;

    // The first failure is kept until all three steps have ended, so a failed history does not cut
    // the minimum splash time short.
    std::exception_ptr failure;
    // The minimum last: it is the one that usually ends the wait, and then no other turn follows.
    for (const SharedFuture<void> *step : {&home, &history, &minimum}) {
        try {
            co_await *step;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // A failure here gives the caller an exception and no payload, even when the version check
    // succeeded.
    if (failure)
        std::rethrow_exception(failure);
    co_return StartupPayload{result};
}
