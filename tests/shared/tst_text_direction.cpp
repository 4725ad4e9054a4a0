// Text fields follow the direction of their text: Persian from the right edge, Latin from the left,
// whatever the field's layout direction, again at every edit.
#include "shared/text_direction.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <type_traits>

#include "test_main.h"

namespace {

// Which side of the field the ink of its text lies on, as the user sees it.
enum class Side { Left, Right, None };

// Finds the leftmost and rightmost dark pixel columns of the field and compares them with its
// middle. Ink counts as Left or Right only when all of it lies in that half; ink across the middle
// gives None, as does no ink, so the texts tried must be shorter than half the field.
Side inkSide(QWidget *field)
{
    const QImage image = field->grab().toImage();
    // Starting past both ends lets the first dark pixel replace both values, and leaves to at -1
    // when there is none.
    int from = image.width(), to = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).lightness() < 100) {
                from = std::min(from, x);
                to = std::max(to, x);
            }
        }
    }
    if (to < 0)
        return Side::None;
    if (to < image.width() / 2)
        return Side::Left;
    return from > image.width() / 2 ? Side::Right : Side::None;
}

// Readies a field for inkSide: black on white puts the text, and the placeholder too, under its
// lightness limit, and the frame goes because a dark edge would count as ink.
template<typename Field>
Field *blackOnWhite(Field *field, Qt::LayoutDirection direction)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::PlaceholderText, Qt::black);
    field->setPalette(palette);
    field->setLayoutDirection(direction);
    // The two classes turn their frame off by different calls, so the branch must be chosen at
    // compile time; a plain if would not compile for either.
    if constexpr (std::is_same_v<Field, QLineEdit>)
        field->setFrame(false);
    else
        field->setFrameShape(QFrame::NoFrame);
    field->resize(320, 44);
    return field;
}

void setText(QLineEdit *field, const QString &text)
{
    field->setText(text);
}

void setText(QPlainTextEdit *field, const QString &text)
{
    field->setPlainText(text);
}

const QString kPersian = QStringLiteral("جست‌وجوی ژانر");
const QString kLatin = QStringLiteral("drama");

} // namespace

Q_DECLARE_METATYPE(Qt::LayoutDirection)

class TextDirectionTest : public QObject {
    Q_OBJECT

    void rows()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        QTest::newRow("Persian, then Latin, in a right-to-left field")
            << Qt::RightToLeft << kPersian << kLatin;
        QTest::newRow("Latin, then Persian, in a right-to-left field")
            << Qt::RightToLeft << kLatin << kPersian;
        QTest::newRow("Persian, then Latin, in a left-to-right field")
            << Qt::LeftToRight << kPersian << kLatin;
        // Digits have no strong direction, so the first letter decides: the d of drama gives left,
        // the Persian letter after the digits gives right.
        QTest::newRow("Latin after digits, then Persian after digits")
            << Qt::RightToLeft << QStringLiteral("2024 drama") << QStringLiteral("۱۴۰۳ درام");
    }

    // The first text is set before followTextDirection and the second after it, so both the
    // direction taken at the start and the one taken at an edit are checked.
    template<typename Field>
    void check()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, first);
        QFETCH(QString, then);
        Field field;
        blackOnWhite(&field, direction);
        setText(&field, first);
        followTextDirection(&field);
        field.show();
        // The expected side comes from the text alone; the field's layout direction must not
        // matter.
        const auto sideOf = [](const QString &text) { return text.isRightToLeft() ? Side::Right : Side::Left; };
        QCOMPARE(inkSide(&field), sideOf(first));
        setText(&field, then);
        QCOMPARE(inkSide(&field), sideOf(then));
        setText(&field, QString());
        QCOMPARE(inkSide(&field), Side::None);
    }

private Q_SLOTS:
    void lineFields_data() { rows(); }
    void lineFields() { check<QLineEdit>(); }
    void multiLineFields_data() { rows(); }
    void multiLineFields() { check<QPlainTextEdit>(); }

    // With no text the placeholder decides the side, in a left-to-right field here; typed Latin
    // overrides it, and clearing the field must bring the placeholder's side back.
    void emptyFieldFollowsItsPlaceholder()
    {
        QLineEdit field;
        blackOnWhite(&field, Qt::LeftToRight);
        field.setPlaceholderText(kPersian);
        followTextDirection(&field);
        field.show();
        QCOMPARE(inkSide(&field), Side::Right);
        field.setText(kLatin);
        QCOMPARE(inkSide(&field), Side::Left);
        field.clear();
        QCOMPARE(inkSide(&field), Side::Right);
    }
};

APP_TEST_MAIN(TextDirectionTest)
#include "tst_text_direction.moc"
