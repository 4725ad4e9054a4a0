// Lines of Persian and Latin pieces: each piece where a reader of a right-to-left line looks for it.
#include "core/isolated_join.h"
#include "test_main.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>

namespace {

// A horizontal extent gathered point by point. It starts inverted, with left at the largest value
// and right at the lowest, so the first point sets both ends. A span that covered nothing keeps
// left > right, which visualOrder reads as a piece that wasn't found.
struct Span {
    qreal left = std::numeric_limits<qreal>::max();
    qreal right = std::numeric_limits<qreal>::lowest();
    void cover(qreal x)
    {
        left = std::min(left, x);
        right = std::max(right, x);
    }
};

// The first strong letter decides, as a first-strong isolate decides; with none, left to right.
bool readsRightToLeft(const QString &text)
{
    // Digits and spaces are not strong and are passed over: "۷۲۰p" is decided by its p and reads
    // left to right, "۱ کاناله" by its first Persian letter and reads right to left.
    for (const QChar c : text) {
        if (c.direction() == QChar::DirL)
            return false;
        if (c.direction() == QChar::DirR || c.direction() == QChar::DirAL)
            return true;
    }
    return false;
}

// Where the letters and digits of `text`, found in `line` from `from` on, lie once the line is laid out
// from the right.
class RightToLeftLine {
public:
    explicit RightToLeftLine(const QString &line) : m_text(line), m_layout(line, QFont(QStringLiteral("Noto Sans Arabic"), 14))
    {
        QTextOption option;
        // The base direction is set outright, so a line that begins with a Latin piece is laid out
        // from the right as well.
        option.setTextDirection(Qt::RightToLeft);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        // Just one line is created, so the width must exceed the longest text: whatever didn't fit
        // would have no glyphs to measure.
        m_layout.createLine().setLineWidth(4000);
        m_layout.endLayout();
    }

    // `from` is moved past the match, so the next search can't find the same place again. When the
    // text isn't found, `from` stays and the span comes back inverted.
    Span spanOf(const QString &text, qsizetype &from) const
    {
        const qsizetype start = m_text.indexOf(text, from);
        Span span;
        if (start < 0)
            return span;
        from = start + text.size();
        for (qsizetype i = start; i < from; ++i) {
            // Spaces and marks such as the hyphens of "E-AC-3" don't count towards the extent.
            if (!m_text.at(i).isLetterOrNumber())
                continue;
            for (const QGlyphRun &run : m_layout.glyphRuns(int(i), 1)) {
                const QRectF box = run.boundingRect();
                span.cover(box.left());
                span.cover(box.right());
            }
        }
        return span;
    }

private:
    // The same string as the layout's, so an index found here names the same character there.
    QString m_text;
    QTextLayout m_layout;
};

} // namespace

class IsolatedJoinTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("expected");
        // U+2068 opens a first-strong isolate and U+2069 closes it; the separator stands outside
        // both.
        QTest::newRow("each of several pieces isolated")
            << QStringList{"فارسی", "AAC"} << QStringLiteral("\u2068فارسی\u2069 • \u2068AAC\u2069");
        QTest::newRow("empty pieces left out") << QStringList{"", "قسمت ۲", "", "۷۲۰p"}
                                               << QStringLiteral("\u2068قسمت ۲\u2069 • \u2068۷۲۰p\u2069");
        // What counts is the pieces left once the empty ones are gone: one of three here, so it
        // gets neither isolate marks nor a separator.
        QTest::newRow("a piece alone as it is") << QStringList{"", "AAC", ""} << QStringLiteral("AAC");
        QTest::newRow("nothing") << QStringList{"", ""} << QString();
    }

    void text()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, expected);
        QCOMPARE(joinIsolated(pieces), expected);
    }

    // Each word in these rows needs a letter or digit, or its span would stay inverted and prove
    // nothing about the order.
    void visualOrder_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("language, codec, channels") << QStringList{"فارسی", "AAC", "۱ کاناله"};
        QTest::newRow("channels in Latin digits after a codec") << QStringList{"انگلیسی", "E-AC-3", "6 کاناله"};
        QTest::newRow("a Latin piece first") << QStringList{"OPUS", "۲ کاناله"};
        QTest::newRow("episode and quality") << QStringList{"قسمت ۳", "۷۲۰p"};
        QTest::newRow("Latin pieces with digits, then Persian") << QStringList{"x265", "۱۰۸۰p", "پخش آفلاین"};
        QTest::newRow("resume time, quality, episode") << QStringList{"ادامه از ۱۲:۳۴", "1080p BluRay", "قسمت ۲"};
        QTest::newRow("season and episode around a quality") << QStringList{"فصل ۱", "WEB-DL 720p", "قسمت ۱۰"};
    }

    // On a right-to-left line the first piece stands at the right, each next one wholly to the left of
    // the one before, and the words of a piece run in the piece's own direction.
    void visualOrder()
    {
        QFETCH(QStringList, pieces);
        const QString text = joinIsolated(pieces);
        const RightToLeftLine line(text);
        qsizetype from = 0;
        std::optional<Span> previous;
        for (const QString &piece : std::as_const(pieces)) {
            // The words are looked for from where the search for their piece began; `from` itself
            // is already past the piece by then.
            qsizetype wordFrom = from;
            const Span span = line.spanOf(piece, from);
            QVERIFY2(span.left <= span.right, qPrintable(piece));
            // Positions fall from piece to piece: after "OPUS", the right edge of "۲ کاناله" may
            // be at most half a unit beyond the left edge of "OPUS".
            if (previous)
                QVERIFY2(span.right <= previous->left + 0.5,
                         qPrintable(QStringLiteral("«%1» is not left of the piece before it in «%2»").arg(piece, text)));
            previous = span;

            const bool rightToLeft = readsRightToLeft(piece);
            // Empty again for each piece, so its first word isn't compared with a word of the
            // piece before.
            std::optional<Span> previousWord;
            for (const QString &word : piece.split(u' ', Qt::SkipEmptyParts)) {
                const Span wordSpan = line.spanOf(word, wordFrom);
                if (previousWord) {
                    // The piece's direction decides, not the line's: in "1080p BluRay" the second
                    // word stands to the right of the first, in "قسمت ۲" to the left.
                    const bool inOrder = rightToLeft ? wordSpan.right <= previousWord->left + 0.5
                                                     : wordSpan.left >= previousWord->right - 0.5;
                    QVERIFY2(inOrder, qPrintable(QStringLiteral("«%1» is out of its order in «%2»").arg(word, piece)));
                }
                previousWord = wordSpan;
            }
        }
    }
};

APP_TEST_MAIN(IsolatedJoinTest)
#include "tst_isolated_join.moc"
