// What of a text the screens lay out: cut to what its lines can show, the cut marked with an
// ellipsis and never inside a character of two code units, so that a text of millions of characters
// is laid out as fast as one line of it, and shows exactly as it did when it was laid out whole.
#include "shared/controls.h"
#include "shared/text_bounds.h"

#include <QTest>

#include "test_main.h"

namespace {

const QChar kEllipsis(0x2026);

// Words of both scripts with spaces, as a real text breaks.
QString textOf(qsizetype length)
{
    static const QString words = QStringLiteral("داستان فیلم story of the film پایان ");
    QString text;
    while (text.size() < length)
        text += words;
    text.truncate(length);
    return text;
}

QFont bodyFont()
{
    QFont font;
    font.setPixelSize(14);
    return font;
}

} // namespace

class TextBoundsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cutText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        const QString face = QString::fromUcs4(U"\U0001F600");   // two code units
        QTest::newRow("shorter: whole") << QStringLiteral("abc") << 5 << int(Qt::ElideRight) << QStringLiteral("abc");
        QTest::newRow("as long: whole") << QStringLiteral("abcde") << 5 << int(Qt::ElideRight) << QStringLiteral("abcde");
        QTest::newRow("longer: its start and the mark")
            << QStringLiteral("abcdef") << 3 << int(Qt::ElideRight) << QStringLiteral("abc") + kEllipsis;
        QTest::newRow("never inside a pair of code units")
            << QStringLiteral("ab") + face + QStringLiteral("cd") << 3 << int(Qt::ElideRight) << QStringLiteral("ab") + kEllipsis;
        QTest::newRow("eliding its start: its end")
            << QStringLiteral("abcdef") << 3 << int(Qt::ElideLeft) << kEllipsis + QStringLiteral("def");
        QTest::newRow("eliding its start, never inside a pair")
            << QStringLiteral("ab") + face + QStringLiteral("cd") << 3 << int(Qt::ElideLeft) << kEllipsis + QStringLiteral("cd");
        QTest::newRow("nothing asked for: one character") << QStringLiteral("abc") << 0 << int(Qt::ElideRight)
                                                           << QStringLiteral("a") + kEllipsis;
    }

    void cutText()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(int, mode);
        QTEST(::cutText(text, length, Qt::TextElideMode(mode)), "expected");
    }

    void charactersFor_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("lines");
        QTest::addColumn<qsizetype>("expected");
        QTest::newRow("a pixel a character") << qreal(300) << 1 << qsizetype(300);
        QTest::newRow("a part of a pixel counts whole") << qreal(300.2) << 2 << qsizetype(602);
        QTest::newRow("a width not known yet: a line") << qreal(0) << 2 << 2 * kLongestLine;
        QTest::newRow("no line longer than the longest") << qreal(100000) << 1 << kLongestLine;
        QTest::newRow("at least one line") << qreal(50) << 0 << qsizetype(50);
    }

    void charactersFor()
    {
        QFETCH(qreal, width);
        QFETCH(int, lines);
        QTEST(::charactersFor(width, lines), "expected");
    }

    // The cut is not seen: a long text elides and wraps as it did whole, and a huge one as a long one.
    void aCutTextShowsAsTheWholeOne_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << 240 << 1;
        QTest::newRow("two lines") << 300 << 2;
        QTest::newRow("four wide lines") << 900 << 4;
    }

    void aCutTextShowsAsTheWholeOne()
    {
        QFETCH(int, width);
        QFETCH(int, lines);
        const QFont font = bodyFont();
        const QString huge = textOf(2000000);
        // Long enough to overflow the lines, short enough to be laid out whole.
        const QString whole = textOf(::charactersFor(width, lines) - 1);
        if (lines == 1) {
            QCOMPARE(elidedLine(QFontMetrics(font), huge, width), QFontMetrics(font).elidedText(whole, Qt::ElideRight, width));
            QCOMPARE(elidedLine(QFontMetricsF(font), huge, width), QFontMetricsF(font).elidedText(whole, Qt::ElideRight, width));
        }
        const QStringList shown = elidedTextLines(huge, font, width, lines, Qt::RightToLeft);
        QCOMPARE(shown.size(), lines);
        QVERIFY(shown.last().endsWith(kEllipsis));
        QCOMPARE(shown, elidedTextLines(whole, font, width, lines, Qt::RightToLeft));
    }

    // A label of a huge text measures, wraps and paints what its lines show.
    void aLabelOfAHugeTextShowsItsLines()
    {
        ElidedLabel label(textOf(2000000));
        label.setTextFont(bodyFont());
        label.setMaxLines(3);
        label.resize(320, label.heightForWidth(320));
        QCOMPARE(label.visibleLines().size(), 3);
        QVERIFY(label.isElided());
        QVERIFY(label.sizeHint().width() > 320);
        QCOMPARE(lineAdvance(QFontMetrics(label.font()), label.text()),
                 QFontMetrics(label.font()).horizontalAdvance(::cutText(label.text(), kLongestLine)));
        QVERIFY(!label.grab().isNull());
    }
};

APP_TEST_MAIN(TextBoundsTest)
#include "tst_text_bounds.moc"
