// The texts the downloads page writes about an item, its filters, and a scheduled start.
#include "test_main.h"

#include "core/json.h"
#include "features/downloads/download_labels.h"

// Qt Test pairs a slot with the one whose name adds _data and runs it once for each row there.
// filters() has no such partner and walks its own table.
class DownloadLabelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bytes_data();
    void bytes();
    void itemLabels_data();
    void itemLabels();
    void filters();
    void schedule_data();
    void schedule();
};

namespace {
// Items come from fromJson(), so the labels are checked on the same fields a stored download
// carries. Id and URL are fixed because the labels under test depend on state, byte counts and
// speed. A total of 0 stands for an unknown size.
ManagedDownloadPtr itemOf(const char *state, qint64 received, qint64 total, qint64 speed = 0)
{
    return ManagedDownload::fromJson(Json{{"id", "1"}, {"url", "http://x/a.mkv"}, {"state", state},
                                          {"received_bytes", received}, {"total_bytes", total},
                                          {"speed_bytes_per_second", speed}});
}
} // namespace

void DownloadLabelsTest::bytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("below 1") << qint64(-5) << "0 B";
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("bytes have no decimals") << qint64(1023) << "1023 B";
    // 1536 / 1024 = 1.5. A value under ten keeps one decimal, while 10240 / 1024 = 10 in the next
    // row drops it.
    QTest::newRow("one decimal below 10") << qint64(1536) << "1.5 KB";
    QTest::newRow("none from 10") << qint64(10240) << "10 KB";
    QTest::newRow("a mebibyte") << qint64(1048576) << "1.0 MB";
    // 10188 / 1024 is about 9.949, still under ten, so it keeps one decimal and prints 9.9.
    QTest::newRow("rounded up to 10.0") << qint64(10188) << "9.9 KB";
    // Terabytes are the largest unit: 2048 of them are not turned into a bigger one. The leading
    // qint64 makes the whole product 64-bit; in plain int it would overflow.
    QTest::newRow("terabytes stay terabytes") << qint64(1) * 1024 * 1024 * 1024 * 1024 * 2048 << "2048 TB";
}

void DownloadLabelsTest::bytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(formatBytes(bytes), expected);
}

void DownloadLabelsTest::itemLabels_data()
{
    QTest::addColumn<ManagedDownloadPtr>("item");
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<double>("value");   // -1: a bar without a value
    QTest::addColumn<bool>("bar");
    const qint64 mb = 1048576;
    // The 300 bytes per second must not show up in the sizes text, because a paused item writes no
    // speed.
    QTest::newRow("paused halfway") << itemOf("paused", 5 * mb, 10 * mb, 300) << "5.0 MB / 10 MB" << "50%" << 0.5 << true;
    QTest::newRow("downloading shows its speed") << itemOf("downloading", mb, 4 * mb, 2048)
                                                 << "1.0 MB / 4.0 MB | 2.0 KB/s" << "25%" << 0.25 << true;
    // Without a total the sizes text drops its second half, the percentage becomes dashes and the
    // bar gets no value.
    QTest::newRow("downloading of unknown size") << itemOf("downloading", mb, 0, 10) << "1.0 MB | 10 B/s" << "--" << -1.0 << true;
    // Text and bar part ways here: 3 of 10 MB still reads 30%, but the bar of a failed item stands
    // at 0.
    QTest::newRow("failed with a known size: empty bar") << itemOf("failed", 3 * mb, 10 * mb) << "3.0 MB / 10 MB" << "30%" << 0.0 << true;
    QTest::newRow("canceled") << itemOf("canceled", 0, 10 * mb) << "0 B / 10 MB" << "0%" << 0.0 << true;
    // Unlike a running download of unknown size, a queued one gets a real value of 0 and not a
    // missing one.
    QTest::newRow("queued of unknown size") << itemOf("queued", 0, 0) << "0 B" << "--" << 0.0 << true;
    QTest::newRow("completed") << itemOf("completed", 10 * mb, 10 * mb) << "10 MB / 10 MB" << "100%" << 1.0 << false;
    // The bar goes away once the received bytes reach the total, even though the state is still
    // paused.
    QTest::newRow("received all while not completed") << itemOf("paused", 10 * mb, 10 * mb) << "10 MB / 10 MB" << "100%" << 1.0 << false;
}

void DownloadLabelsTest::itemLabels()
{
    QFETCH(ManagedDownloadPtr, item);
    QFETCH(QString, sizes);
    QFETCH(QString, percent);
    QFETCH(double, value);
    QFETCH(bool, bar);
    QCOMPARE(downloadSizeLabel(*item), sizes);
    QCOMPARE(progressText(*item), percent);
    const std::optional<double> shown = progressValue(*item);
    // The table's -1 maps to an empty optional. Presence is compared first, so the value is read
    // only when there is one.
    QCOMPARE(shown.has_value(), value >= 0);
    if (shown)
        QCOMPARE(*shown, value);
    QCOMPARE(shouldShowDownloadProgress(*item), bar);
}

void DownloadLabelsTest::filters()
{
    // Each state lists every filter that should accept it. All four filters are tried on each
    // state, so a wrong match fails as well as a missing one.
    const QList<std::pair<const char *, QList<DownloadListFilter>>> cases{
        {"queued", {DownloadListFilter::active, DownloadListFilter::all}},
        {"downloading", {DownloadListFilter::active, DownloadListFilter::all}},
        {"paused", {DownloadListFilter::active, DownloadListFilter::all}},
        {"completed", {DownloadListFilter::completed, DownloadListFilter::all}},
        {"failed", {DownloadListFilter::attention, DownloadListFilter::all}},
        {"canceled", {DownloadListFilter::attention, DownloadListFilter::all}},
    };
    for (const auto &[state, matching] : cases) {
        // Zero byte counts keep progress out of it: a completed item with 0 of 0 bytes must still
        // count as completed.
        const auto item = itemOf(state, 0, 0);
        for (DownloadListFilter filter : {DownloadListFilter::active, DownloadListFilter::completed,
                                          DownloadListFilter::attention, DownloadListFilter::all})
            QVERIFY2(downloadMatchesFilter(*item, filter) == matching.contains(filter),
                     qPrintable(QStringLiteral("%1 in %2").arg(state, downloadListFilterName(filter))));
    }
}

void DownloadLabelsTest::schedule_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QTime>("chosen");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("label");
    const QDate day(2026, 3, 10);
    // The seconds and milliseconds are there on purpose, to show that they do not leak into the
    // scheduled start.
    const QDateTime at2330(day, QTime(23, 30, 12, 500));
    QTest::newRow("earlier than now: tomorrow") << at2330 << QTime(23, 0) << QDateTime(day.addDays(1), QTime(23, 0))
                                                << QStringLiteral("فردا، ۲۳:۰۰");
    QTest::newRow("later today") << at2330 << QTime(23, 45) << QDateTime(day, QTime(23, 45))
                                 << QStringLiteral("امروز، ۲۳:۴۵");
    // 23:30:00 lies 12.5 seconds before this now, so choosing the minute on the clock means the
    // next day.
    QTest::newRow("the current minute: tomorrow") << at2330 << QTime(23, 30) << QDateTime(day.addDays(1), QTime(23, 30))
                                                  << QStringLiteral("فردا، ۲۳:۳۰");
    // A start equal to now also moves on a day: only a time strictly later than now stays today.
    QTest::newRow("exactly now on the minute: tomorrow")
        << QDateTime(day, QTime(8, 5)) << QTime(8, 5) << QDateTime(day.addDays(1), QTime(8, 5)) << QStringLiteral("فردا، ۰۸:۰۵");
    QTest::newRow("a second before is still today")
        << QDateTime(day, QTime(8, 4, 59)) << QTime(8, 5) << QDateTime(day, QTime(8, 5)) << QStringLiteral("امروز، ۰۸:۰۵");
}

void DownloadLabelsTest::schedule()
{
    QFETCH(QDateTime, now);
    QFETCH(QTime, chosen);
    QFETCH(QDateTime, start);
    QFETCH(QString, label);
    // Now is passed in and not read from the clock, so the rows give the same result at any hour.
    const QDateTime scheduled = downloadStartFor(now, chosen);
    QCOMPARE(scheduled, start);
    QCOMPARE(scheduled.time().second(), 0);
    // The label gets the same now, since its word for today or tomorrow is relative to it. The
    // hour and minute are written in two Persian digits each.
    QCOMPARE(scheduledDownloadLabel(scheduled, now), label);
}

APP_TEST_MAIN(DownloadLabelsTest)
#include "tst_download_labels.moc"
