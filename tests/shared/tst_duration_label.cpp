/*
 * Checks the text durationLabel() gives for a length in milliseconds, one data row per case:
 * minutes and seconds below an hour, with hours in front from there on.
 */
#include "shared/duration_label.h"

#include "test_main.h"

#include <QTest>

using namespace std::chrono_literals;

class DurationLabelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void label_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
        // Seconds are cut, not rounded: 59,999 ms would otherwise show as 01:00.
        QTest::newRow("fraction drops") << qint64(59'999) << QStringLiteral("00:59");
        QTest::newRow("minutes padded") << qint64(247'000) << QStringLiteral("04:07");
        QTest::newRow("65 s") << qint64(65'000) << QStringLiteral("01:05");
        QTest::newRow("just under an hour") << qint64(3'599'000) << QStringLiteral("59:59");
        QTest::newRow("one hour") << qint64(3'600'000) << QStringLiteral("1:00:00");
        // 3725 = 1 * 3600 + 2 * 60 + 5. Once hours show, the minutes are still padded to two
        // digits.
        QTest::newRow("3725 s") << qint64(3'725'000) << QStringLiteral("1:02:05");
        QTest::newRow("hours unpadded past ten") << qint64(36'061'000) << QStringLiteral("10:01:01");
        // Lengths below zero are shown as zero, without a sign.
        QTest::newRow("negative") << qint64(-5'000) << QStringLiteral("00:00");
    }
    void label()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, expected);
        QCOMPARE(durationLabel(std::chrono::milliseconds(milliseconds)), expected);
    }
};

APP_TEST_MAIN(DurationLabelTest)
#include "tst_duration_label.moc"
