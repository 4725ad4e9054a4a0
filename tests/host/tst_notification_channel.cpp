// The notification channel's answers and the balloons it asks for, over a recording sink.
#include "notification_channel.h"
#include "test_main.h"

#include <QTest>

namespace {
// Runs handleNotificationCall over a sink that keeps the balloons instead of showing them. One
// data-driven test covers which calls succeed, fail or are declined, the other how long texts are
// cut. Each row gets a new sink, so the number of balloons in it is what that single call asked
// for.
struct Balloon {
    QString title;
    QString body;
};

class RecordingSink final : public BalloonSink {
public:
    void showBalloon(const QString &title, const QString &body) override { balloons.append({title, body}); }
    QList<Balloon> balloons;
};

// Lengths here count UTF-16 units, as QString does, so a character outside the basic plane takes
// two.
QString units(int count, QChar unit = u'a')
{
    return QString(count, unit);
}

// The two halves are kept apart so that a row can place them on either side of a cut. Neither half
// is valid text alone.
const QString kHigh = QString(QChar(0xD83C));   // the first half of U+1F3AC
const QString kLow = QString(QChar(0xDFAC));
} // namespace

// The enum has to be a known metatype to travel through a test column and QFETCH, and the macro
// must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(MethodResult::Kind)

class NotificationChannelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<MethodResult::Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("balloon");   // title, body; empty when none shows

        // A row's value must have exactly its column's type, so the map is wrapped in a QVariant
        // before it is streamed.
        const auto map = [](QVariantMap m) { return QVariant(m); };
        QTest::newRow("a body under the default title")
            << "showNotification" << map({{"body", "x"}}) << MethodResult::Kind::Success << QString()
            << QStringList{"Corvane", "x"};
        // A wrong title falls back to the default, while a wrong body, further down, is an error.
        QTest::newRow("a title that is no text is ignored")
            << "showNotification" << map({{"title", 5}, {"body", "x"}}) << MethodResult::Kind::Success << QString()
            << QStringList{"Corvane", "x"};
        QTest::newRow("a title of its own")
            << "showNotification" << map({{"title", "t"}, {"body", "x"}}) << MethodResult::Kind::Success
            << QString() << QStringList{"t", "x"};
        QTest::newRow("no body") << "showNotification" << map({{"title", "t"}}) << MethodResult::Kind::Error
                                 << "Notification body is required." << QStringList{};
        // The number is not converted to the text "7"; it counts as no body at all.
        QTest::newRow("a body that is no text")
            << "showNotification" << map({{"body", 7}}) << MethodResult::Kind::Error
            << "Notification body is required." << QStringList{};
        QTest::newRow("a list instead of a map")
            << "showNotification" << QVariant(QVariantList{"x"}) << MethodResult::Kind::Error
            << "Notification data is missing." << QStringList{};
        QTest::newRow("no arguments") << "showNotification" << QVariant() << MethodResult::Kind::Error
                                      << "Notification data is missing." << QStringList{};
        // An empty text is still a body, so unlike a missing one it is no error, but there is
        // nothing to show.
        QTest::newRow("an empty body succeeds and shows nothing")
            << "showNotification" << map({{"body", ""}}) << MethodResult::Kind::Success << QString() << QStringList{};
        // The arguments would be valid, so the one extra letter in the method's name alone decides
        // the answer.
        QTest::newRow("another method") << "showNotifications" << map({{"body", "x"}})
                                        << MethodResult::Kind::NotImplemented << QString() << QStringList{};
    }

    void answers()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        QFETCH(MethodResult::Kind, kind);
        QFETCH(QString, message);
        QFETCH(QStringList, balloon);
        RecordingSink sink;
        const MethodResult result = handleNotificationCall({method, arguments}, sink);
        QCOMPARE(result.kind, kind);
        QCOMPARE(result.errorMessage, message);
        // The error code is the same for every error row; only the message tells a missing body
        // from missing data.
        if (kind == MethodResult::Kind::Error) {
            QCOMPARE(result.errorCode, QStringLiteral("invalid_arguments"));
            QVERIFY(result.errorDetails.isNull());
        }
        // An empty expectation means that no balloon may appear, also on success. Checking the
        // count first keeps first() off an empty list.
        QCOMPARE(sink.balloons.size(), balloon.isEmpty() ? 0 : 1);
        if (!balloon.isEmpty()) {
            QCOMPARE(sink.balloons.first().title, balloon[0]);
            QCOMPARE(sink.balloons.first().body, balloon[1]);
        }
    }

    void longTextsAreCutToTheBalloonFields_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("shownBody");
        // Sets the limits the other rows build on: 63 units for the title and 255 for the body.
        QTest::newRow("a 300-unit body and a 100-unit title")
            << units(100, u't') << units(300) << units(63, u't') << units(255);
        QTest::newRow("texts that just fit stay whole") << units(63, u't') << units(255) << units(63, u't') << units(255);
        // The first half is unit 63 and the second unit 64. A plain cut at 63 would keep half a
        // character, so the title stops at 62.
        QTest::newRow("a pair across the title's cut goes whole")
            << units(62, u't') + kHigh + kLow + u'u' << QStringLiteral("x") << units(62, u't') << QStringLiteral("x");
        // 254 units and the pair make 256, so the cut at 255 falls inside the pair and 254 remain.
        QTest::newRow("a pair across the body's cut goes whole")
            << QStringLiteral("t") << units(254) + kHigh + kLow << QStringLiteral("t") << units(254);
        // 253 units and the pair make exactly 255. Only the "z" after them is dropped, which shows
        // that a whole pair at the edge is not removed needlessly.
        QTest::newRow("a pair that ends at the cut stays")
            << QStringLiteral("t") << units(253) + kHigh + kLow + u'z' << QStringLiteral("t")
            << units(253) + kHigh + kLow;
    }

    void longTextsAreCutToTheBalloonFields()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, shownTitle);
        QFETCH(QString, shownBody);
        RecordingSink sink;
        const MethodResult result =
            handleNotificationCall({QStringLiteral("showNotification"), QVariantMap{{"title", title}, {"body", body}}}, sink);
        // Cutting a text is no error: the call succeeds and shows one balloon.
        QCOMPARE(result.kind, MethodResult::Kind::Success);
        QCOMPARE(sink.balloons.size(), 1);
        QCOMPARE(sink.balloons.first().title, shownTitle);
        QCOMPARE(sink.balloons.first().body, shownBody);
    }
};

APP_TEST_MAIN(NotificationChannelTest)
#include "tst_notification_channel.moc"
