// Queues 10,000 entries, reports what queueing cost the GUI thread, then checks that every line
// landed, in order, across the log and its rotated generation.
#include "core/app_logger.h"
#include "wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kEntries = 10000;
// Missing this goal only adds a note to the output; the exit code depends on the lines alone.
constexpr double kGoalMs = 50.0;

// A file that cannot be opened reads as empty, so an absent rotated log simply adds no lines.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    // Must come before the first entry, so that the lines land in the temporary folder.
    appLogger().setDirectoryOverride(folder.path());

    // Short lines, so that all of them fit in the log and its one earlier generation.
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kEntries; ++i)
        appLogger().info(QStringLiteral("e"), Json{{"n", i}});
    const double queueMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("queueing %d entries cost the GUI thread %.2f ms (goal: under %.0f ms)%s\n", kEntries, queueMs,
                kGoalMs, queueMs < kGoalMs ? "" : " - over the goal");

    timer.restart();
    // The files are read right after this, so the queue has to be written out first.
    testsupport::waitTask(appLogger().flush(), std::chrono::seconds(60));
    std::printf("writing them took %.2f ms\n", double(timer.nsecsElapsed()) / 1e6);

    const QDir dir(folder.path());
    // The rotated file holds the older lines, so it goes first; the other way round the numbers
    // would not ascend.
    const QByteArray all = readFile(dir.filePath(QStringLiteral("corvane.log.1")))
                           + readFile(dir.filePath(QStringLiteral("corvane.log")));
    const QList<QByteArray> lines = all.split('\n');
    int expected = 0;
    for (const QByteArray &line : lines) {
        // Splitting leaves an empty piece after the final newline.
        if (line.isEmpty())
            continue;
        // Entry 42 must end in `] e {"n":42}`; whatever stands before that is not compared.
        const QByteArray tail = "] e {\"n\":" + QByteArray::number(expected) + '}';
        if (!line.endsWith(tail)) {
            std::fprintf(stderr, "line %d out of order or malformed: %s\n", expected, line.constData());
            return 1;
        }
        ++expected;
    }
    // Lines lost at the end cause no mismatch above, so only the count reveals them.
    if (expected != kEntries) {
        std::fprintf(stderr, "%d of %d lines landed\n", expected, kEntries);
        return 1;
    }
    std::printf("all %d lines landed in order\n", kEntries);
    return 0;
}
