// Throughput of the download manager against curl and aria2c on one file served from loopback.
// Run by run_download_bench.sh, which starts the servers; on its own:
//   download_throughput --limited URL --unlimited URL --sha256 HEX --work DIR [--runs N]
// Every run is checked by SHA-256; the table shows the median of the runs.
#include "wait.h"

#include "data/download_manager.h"
#include "platform/known_folders.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Downloads the same file with the application's download manager, curl and aria2c, and compares
// speed, CPU time and peak memory. The manager runs inside this process, so it is measured by
// differences in the process's own counters, while the other two run as child processes measured
// by wait4. Each attempt gives a Run, the runs of one client in one scenario form a Row, and the
// table and targets are worked out from the rows at the end. A Run with zero seconds means
// failure, and Row::allOk() relies on that.
struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
    bool hashOk = false;
};

double cpuOf(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads the file through the hash in pieces, so its size doesn't matter for memory. The result is
// lower-case hex, or empty if the file can't be opened.
QByteArray sha256Hex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Peak resident memory of this process since the last reset, in MiB.
double selfPeakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel gives the figure in kB: "VmHWM:   51200 kB" is cut to "51200 kB", then to
        // 51200, and comes out as 50 MiB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Writing 5 to clear_refs brings the kernel's peak mark down to the memory resident now. Without
// it a later run would report the highest peak of any run before it. If the file can't be opened,
// the old mark stays.
void resetSelfPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Runs a program to its end; its own CPU time and peak memory come from wait4.
Run runProgram(const QStringList &command)
{
    std::vector<QByteArray> args;
    for (const QString &part : command)
        args.push_back(part.toLocal8Bit());
    // argv only points into the strings that args owns, so args must be complete before this loop
    // and live until execvp. The closing null marks the end of the list for execvp.
    std::vector<char *> argv;
    for (auto &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        // Reached only if execvp failed. _exit leaves without running the parent's exit handlers
        // or flushing its copied output buffers a second time.
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    // A failed fork, a signal or a non-zero exit code leaves the Run at its zeros, which marks it
    // as failed. The time includes starting the program.
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.seconds = clock.nsecsElapsed() / 1e9;
        run.cpuSeconds = cpuOf(usage);
        // Linux reports ru_maxrss in KiB.
        run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    }
    return run;
}

struct Row {
    QString scenario;
    QString client;
    std::vector<Run> runs;
    // Takes the middle of the sorted times: index 1 of 3 runs, and index 2 of 4, the upper of the
    // two middle ones. medianCpu() sorts separately, so the two medians may come from different
    // runs.
    double medianSeconds() const
    {
        std::vector<double> seconds;
        for (const Run &run : runs)
            seconds.push_back(run.seconds);
        std::sort(seconds.begin(), seconds.end());
        return seconds.empty() ? 0 : seconds[seconds.size() / 2];
    }
    double medianCpu() const
    {
        std::vector<double> cpu;
        for (const Run &run : runs)
            cpu.push_back(run.cpuSeconds);
        std::sort(cpu.begin(), cpu.end());
        return cpu.empty() ? 0 : cpu[cpu.size() / 2];
    }
    // The highest peak of the runs, unlike the time and CPU figures, which are medians.
    double peak() const
    {
        double best = 0;
        for (const Run &run : runs)
            best = std::max(best, run.peakMiB);
        return best;
    }
    bool allOk() const
    {
        return !runs.empty() && std::all_of(runs.begin(), runs.end(), [](const Run &r) { return r.hashOk && r.seconds > 0; });
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    KnownFolders::ensureApplicationIdentity();
    QCommandLineParser parser;
    parser.addOption({"limited", "URL served at 20 MiB/s per connection", "url"});
    parser.addOption({"unlimited", "URL served without a limit", "url"});
    parser.addOption({"sha256", "expected SHA-256 of the file", "hex"});
    parser.addOption({"work", "folder for curl's and aria2c's files", "dir"});
    parser.addOption({"runs", "runs per client and scenario", "n", "3"});
    parser.process(app);
    // sha256Hex() returns lower case, so the expected value is brought to the same form before the
    // byte comparison.
    const QByteArray expected = parser.value("sha256").toLatin1().toLower();
    const QString work = parser.value("work");
    // Text that isn't a number parses as 0 and is raised to one run.
    const int runs = std::max(1, parser.value("runs").toInt());
    QDir().mkpath(work);
    const QString folder = DownloadManager::downloadsFolder();

    std::vector<Row> rows;
    qint64 fileSize = 0;
    double baseMiB = 0;   // the manager's process before a transfer: Qt and the application loaded
    for (const auto &[scenario, url] : {std::pair{QStringLiteral("limited"), parser.value("limited")},
                                        std::pair{QStringLiteral("unlimited"), parser.value("unlimited")}}) {
        // A scenario without a URL adds no rows, and target() and cpuTarget() then skip its lines.
        if (url.isEmpty())
            continue;
        Row manager{scenario, QStringLiteral("manager"), {}};
        Row curl{scenario, QStringLiteral("curl"), {}};
        Row aria{scenario, QStringLiteral("aria2c -x4 -s4"), {}};
        const QString out = QDir(work).filePath(QStringLiteral("out.bin"));
        for (int i = 0; i < runs; ++i) {
            // The manager's file is hashed before it is removed: look for it in its folder.
            QDir(folder).removeRecursively();
            {
                auto *m = new DownloadManager;
                DownloadTuning tuning;
                m->setTuning(tuning);
                testsupport::waitTask(m->restore());
                // With no automatic retries a broken transfer ends in the failed state, which the
                // wait below looks for, and isn't timed as one long download.
                testsupport::waitTask(m->setAutoRetryCount(0));
                resetSelfPeak();
                // Read straight after the reset, this is the memory the process holds before the
                // transfer. The manager's peak includes it, which is why it is printed next to the
                // table.
                baseMiB = std::max(baseMiB, selfPeakMiB());
                rusage before{};
                getrusage(RUSAGE_SELF, &before);
                QElapsedTimer clock;
                clock.start();
                const auto item = testsupport::waitTask(m->start(0, {}, {}, QStringLiteral("bench"), url, true));
                testsupport::waitUntil([&] {
                    return item->state() == DownloadState::completed || item->state() == DownloadState::failed;
                }, 600s);
                Run run;
                run.seconds = clock.nsecsElapsed() / 1e9;
                rusage after{};
                getrusage(RUSAGE_SELF, &after);
                run.cpuSeconds = cpuOf(after) - cpuOf(before);
                // Time, CPU and peak are all read before the file is hashed, so the check doesn't
                // count towards the manager's figures.
                run.peakMiB = selfPeakMiB();
                if (item->state() != DownloadState::completed) {
                    std::fprintf(stderr, "manager: %s\n", qPrintable(item->error()));
                    // Also covers the 600 s timeout, where the item is neither completed nor
                    // failed. Zero seconds makes allOk() reject the run even if the hash should
                    // match.
                    run.seconds = 0;
                }
                fileSize = QFileInfo(item->filePath()).size();
                run.hashOk = sha256Hex(item->filePath()) == expected;
                // The item's path and state are used above, before the item is removed and its
                // manager deleted.
                testsupport::waitTask(m->remove(item));
                delete m;
                manager.runs.push_back(run);
            }
            // Each client starts without an output file, so a file left by the one before can't
            // pass the hash check for a client that wrote nothing.
            QFile::remove(out);
            Run c = runProgram({"curl", "-s", "-f", "-o", out, url});
            c.hashOk = sha256Hex(out) == expected;
            curl.runs.push_back(c);
            QFile::remove(out);
            // Overwriting is allowed and renaming is off so that the result lands in out.bin, the
            // path hashed below.
            Run a = runProgram({"aria2c", "-q", "-x4", "-s4", "-k20M", "--allow-overwrite=true",
                                "--auto-file-renaming=false", "--file-allocation=none", "-d", work, "-o", "out.bin", url});
            a.hashOk = sha256Hex(out) == expected;
            aria.runs.push_back(a);
            QFile::remove(out);
            std::fprintf(stderr, "%s run %d: manager %.2fs, curl %.2fs, aria2c %.2fs\n", qPrintable(scenario), i + 1,
                         manager.runs.back().seconds, c.seconds, a.seconds);
        }
        rows.push_back(manager);
        rows.push_back(curl);
        rows.push_back(aria);
    }

    const double mib = double(fileSize) / (1024.0 * 1024.0);
    const double gib = mib / 1024.0;
    std::printf("\nfile: %.0f MiB, %d runs each, medians\n", mib, runs);
    std::printf("%-10s %-16s %10s %10s %12s %10s %8s\n", "scenario", "client", "MiB/s", "vs curl", "CPU s/GiB",
                "peak MiB", "sha256");
    // A 1024 MiB file with a median of 8 s gives 128 MiB/s. A median of zero gives a rate of 0
    // instead of a division by zero.
    auto rate = [&](const Row &row) { return row.medianSeconds() > 0 ? mib / row.medianSeconds() : 0.0; };
    // Matches the client by prefix, so "aria2c" finds the row labelled "aria2c -x4 -s4". The
    // pointer refers into rows, which must not change while it is in use.
    auto find = [&](const QString &scenario, const QString &client) -> const Row * {
        for (const Row &row : rows) {
            if (row.scenario == scenario && row.client.startsWith(client))
                return &row;
        }
        return nullptr;
    };
    for (const Row &row : rows) {
        const Row *curlRow = find(row.scenario, QStringLiteral("curl"));
        std::printf("%-10s %-16s %10.1f %10.2f %12.2f %10.1f %8s\n", qPrintable(row.scenario), qPrintable(row.client),
                    rate(row), curlRow && rate(*curlRow) > 0 ? rate(row) / rate(*curlRow) : 0.0,
                    gib > 0 ? row.medianCpu() / gib : 0.0, row.peak(), row.allOk() ? "ok" : "WRONG");
    }
    std::printf("(the manager's peak includes its process before the transfer: %.1f MiB)\n", baseMiB);
    bool allOk = std::all_of(rows.begin(), rows.end(), [](const Row &row) { return row.allOk(); });
    std::printf("\ntargets (the join included):\n");
    // Higher is better here: 192 against 200 MiB/s gives 0.96, which meets a target of 0.95.
    auto target = [&](const char *label, const Row *a, const Row *b, double wanted) {
        if (!a || !b || rate(*b) <= 0)
            return;
        const double ratio = rate(*a) / rate(*b);
        std::printf("  %-44s %6.2f  (target >= %.2f) %s\n", label, ratio, wanted, ratio >= wanted ? "met" : "MISSED");
    };
    target("limited: manager / aria2c", find("limited", "manager"), find("limited", "aria2c"), 0.95);
    target("limited: manager / curl", find("limited", "manager"), find("limited", "curl"), 3.0);
    target("unlimited: manager / curl", find("unlimited", "manager"), find("unlimited", "curl"), 0.9);
    // Lower is better here. Both clients fetched the same file, so the ratio of CPU seconds equals
    // the ratio per GiB: 1.1 s against 1.0 s gives 1.10, which meets 1.20.
    auto cpuTarget = [&](const char *label, const Row *a, const Row *b, double most) {
        if (!a || !b || b->medianCpu() <= 0)
            return;
        const double ratio = a->medianCpu() / b->medianCpu();
        std::printf("  %-44s %6.2f  (target <= %.2f) %s\n", label, ratio, most, ratio <= most ? "met" : "MISSED");
    };
    cpuTarget("limited: CPU per GiB, manager / curl", find("limited", "manager"), find("limited", "curl"), 1.2);
    cpuTarget("unlimited: CPU per GiB, manager / curl", find("unlimited", "manager"), find("unlimited", "curl"), 1.2);
    if (!allOk)
        std::printf("a file's SHA-256 did not match\n");
    // A missed target is only printed. The exit code is 1 when a row has a failed run or a wrong
    // hash.
    return allOk ? 0 : 1;
}
