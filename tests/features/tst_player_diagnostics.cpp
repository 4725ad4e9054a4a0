/*
 * Checks the player's diagnostic record from raw text to the exported report. The sanitizer tests
 * pass strings straight to PlayerDiagnosticSanitizer, while the record tests go through
 * PlayerDiagnostics and read the stored events, which shows that texts are also cleaned and cut on
 * the way in. Tests that depend on exact times build the record on a SteppedClock and move it
 * between events. The frame tests feed one aggregator in a fixed order, because its answer depends
 * on earlier calls. The last test joins these parts and compares a whole export with a fixed text.
 */
#include "features/playback/player_diagnostics.h"
#include "test_main.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

// The hertz column of frameBudget_data has this type, and addColumn and QFETCH carry column values
// through Qt's metatype system.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// A clock the test sets; the record reads it at every event.
struct SteppedClock {
    // Shared with the closure that clock() returns: the test writes *now after the record has been
    // built, and the record sees the new value at its next event.
    std::shared_ptr<std::chrono::microseconds> now = std::make_shared<std::chrono::microseconds>(0);
    PlayerDiagnostics::Clock clock() const
    {
        // Captures a copy of the pointer instead of this, so the closure stays valid even if the
        // SteppedClock goes first. The value is read at the call, not when the closure is made.
        return [now = now] { return *now; };
    }
};

// Its place in the unnamed namespace is part of the expected output:
// exceptionsAreRecordedWithTheirType compares the full type name, so moving or renaming the class
// changes that text.
class NamedFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

class PlayerDiagnosticsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sanitizer_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The URL goes as one piece, so no separate token=[redacted] is left from its query. The
        // www row below shows that a comma right after the address is swallowed with it.
        QTest::newRow("a URL with its query is one URL")
            << "open https://cdn.example.com/v/a.mkv?token=abc&sig=1 failed" << "open [redacted-url] failed";
        QTest::newRow("www addresses") << "see www.example.org/path?x=1, then" << "see [redacted-url] then";
        // The value ends at the ampersand: abc is replaced, and &sig=2 stays as it was.
        QTest::newRow("key=value") << "token=abc&sig=2 x" << "token=[redacted]&sig=2 x";
        // The key is rewritten in key=value form, and the number 42 is hidden just like a quoted
        // string. In the next row "n":1 keeps its quotes and colon, because a key that is not
        // redacted is not rewritten.
        QTest::newRow("JSON-quoted keys lose quotes and colon")
            << R"({"access_token": "eyJ", "user_id": 42})" << "{access_token=[redacted], user_id=[redacted]}";
        QTest::newRow("a quoted value with a space") << R"("password":"x y","n":1)" << R"(password=[redacted],"n":1)";
        QTest::newRow("a bracketed value, key as written") << "Token : [a b] next" << "Token=[redacted] next";
        // Bearer and the token after it are both the value of Authorization, so one marker covers
        // them. Without such a key, as in the next row, the word Bearer stays and the marker
        // replaces just the token.
        QTest::newRow("an authorization scheme is part of the value")
            << "Authorization: Bearer abc.def-ghi" << "Authorization=[redacted]";
        QTest::newRow("a bearer token alone") << "sent Bearer abc.def-ghi~ ok" << "sent Bearer [redacted] ok";
        QTest::newRow("JWT") << "jwt eyJhbGciOi.eyJzdWIiOiIx.c2lnbmF0dXJl end" << "jwt [redacted-token] end";
        QTest::newRow("Windows path up to the comma") << R"(file C:\Users\ali\Videos\a.mkv, next)" << "file [redacted-path], next";
        // One marker, not two: a path may contain spaces, so the first match runs on over " or "
        // and takes the network share with it. The rows around this one show a comma, a semicolon
        // and a bar ending a path.
        QTest::newRow("forward slashes and shares")
            << R"(D:/films/a.mkv or \\server\share\f.mkv)" << "[redacted-path]";
        QTest::newRow("a home path up to the semicolon") << "loading /home/ali/movies/a.mkv; done" << "loading [redacted-path]; done";
        QTest::newRow("a path after =") << "path=/tmp/a.srt" << "path=[redacted-path]";
        QTest::newRow("a tilde path") << "cfg at ~/config/app.json|x" << "cfg at [redacted-path]|x";
        QTest::newRow("a bare query") << "segment ?a=1 here" << "segment [redacted-query] here";
        QTest::newRow("e-mail") << "mail ali.reza@example.co.ir now" << "mail [redacted-email] now";
        QTest::newRow("UUID") << "id 123e4567-e89b-42d3-a456-426614174000 x" << "id [redacted-id] x";
        QTest::newRow("MAC and IPv4") << "mac 00:1A:2b:3c:4D:5e ip 192.168.1.20" << "mac [redacted-address] ip [redacted-address]";
        QTest::newRow("phone numbers") << "call +98 912 345 6789 or (021) 8888-7777" << "call [redacted-phone] or [redacted-phone]";
        // The same kind of number as in the row above, but with x and y touching its ends. A
        // letter at the edge must keep the phone rule from matching.
        QTest::newRow("digits inside a word are no phone") << "x(021) 1234 5678y" << "x(021) 1234 5678y";
        // Guards against rules that are too greedy: the ratio 16:9 and the time 01:23:45 have
        // colons like an address, and the numbers could pass for parts of a phone number.
        QTest::newRow("media facts stay") << "ffmpeg: frame 1080 at 23.976 fps, 16:9, 01:23:45"
                                          << "ffmpeg: frame 1080 at 23.976 fps, 16:9, 01:23:45";
        QTest::newRow("Persian value of a name key") << u("userName: \"علی رضا\" ok") << "userName=[redacted] ok";
        // A run such as \r\n becomes one space, and a control character counts as a space too. The
        // DEL at the end turns into a trailing space, which is trimmed away.
        QTest::newRow("tabs, line breaks and controls") << u("a\tb\r\nc\u0007d\u007f") << "a b c d";
        QTest::newRow("Unicode spaces are spaces")
            << u("x\u00a0\u00a0y\u2003z\ufeff\u2028w\u3000") << "x y z w";
        QTest::newRow("Unicode spaces end a URL") << u("https://a.b/c\u00a0after") << "[redacted-url] after";
        // QChar::isSpace cannot replace the sanitizer's own notion of a space: it accepts U+0085,
        // which must survive here even at the start of the text, and refuses U+FEFF, which the row
        // above treats as a space.
        QTest::newRow("a zero-width space and NEL are not spaces")
            << u("\u0085aa\u200bbb") << u("\u0085aa\u200bbb");
    }

    void sanitizer()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(PlayerDiagnosticSanitizer::text(input), expected);
    }

    void textsAreCutToTheirLimit()
    {
        // The limit counts the ellipsis: 1000 characters become 767 plus U+2026, which makes 768,
        // the default limit.
        const QString cut = PlayerDiagnosticSanitizer::text(QString(1000, u'a'));
        QCOMPARE(cut.size(), 768);
        QCOMPARE(cut, QString(767, u'a') + QChar(0x2026));
        // A text exactly as long as its limit is left whole. With a limit of 1 there is room for
        // the ellipsis alone, so nothing of abcd remains.
        QCOMPARE(PlayerDiagnosticSanitizer::text(QStringLiteral("abc"), 3), QStringLiteral("abc"));
        QCOMPARE(PlayerDiagnosticSanitizer::text(QStringLiteral("abcd"), 1), QString(QChar(0x2026)));
        // optionalText turns a text that is blank after cleaning into no value, while text() turns
        // a missing value into an empty string.
        QCOMPARE(PlayerDiagnosticSanitizer::optionalText(QStringLiteral(" \t ")), std::nullopt);
        QCOMPARE(PlayerDiagnosticSanitizer::text(std::nullopt), QString());
        try {
            PlayerDiagnosticSanitizer::text(QStringLiteral("x"), 0);
            QFAIL("a limit of 0 was taken");
        } catch (const std::invalid_argument &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("maxLength: Must be positive."));
        }

        PlayerDiagnostics diagnostics;
        // The record sets its own limit for each kind of text: 768 for a summary, 160 for an
        // exception type and 96 for a log component. All four inputs are longer than their limit.
        diagnostics.recordError(PlayerDiagnosticErrorCategory::decode, false, QString(1000, u'm'), QString(200, u't'));
        diagnostics.recordEngineLog(QString(200, u'c'), PlayerDiagnosticLogLevel::error, QString(1000, u's'));
        // An event holds its data through a base type, so the cast is needed to reach the getters.
        // The indexes follow the order of the two calls above.
        const auto *error = dynamic_cast<const PlayerErrorDiagnostic *>(diagnostics.events()[0].data.get());
        const auto *log = dynamic_cast<const PlayerEngineLogDiagnostic *>(diagnostics.events()[1].data.get());
        QCOMPARE(error->summary(), QString(767, u'm') + QChar(0x2026));
        QCOMPARE(error->exceptionType()->size(), 160);
        QCOMPARE(log->component()->size(), 96);
        QCOMPARE(log->summary().size(), 768);
    }

    // Sequence numbers are not reused or shifted when an old event falls out: after 321 events the
    // first is gone, and the rest run from #2 to #321. Equal phases in a row are all kept, unlike
    // equal states.
    void theRecordKeepsTheLatest320()
    {
        PlayerDiagnostics diagnostics;
        for (int i = 0; i < 321; ++i)
            diagnostics.recordPhase(PlayerDiagnosticPhase::playback);
        QCOMPARE(diagnostics.events().size(), size_t(320));
        QCOMPARE(diagnostics.events().front().sequence, 2);
        QCOMPARE(diagnostics.events().back().sequence, 321);
        const QStringList lines = diagnostics.exportText().split(u'\n');
        QCOMPARE(lines.value(3), QStringLiteral("event_count=320"));
        // Four header lines, 320 events and the empty piece that split() leaves after the final
        // line break give 325 entries.
        QCOMPARE(lines.size(), 4 + 320 + 1);   // every line ends with a line break
        QVERIFY(lines.value(4).contains(QStringLiteral("] #2 phase")));
        QVERIFY(lines.last().isEmpty());
    }

    void aRepeatedStateIsRecordedOnce()
    {
        PlayerDiagnostics diagnostics;
        using S = PlayerDiagnosticPlaybackState;
        QVERIFY(diagnostics.recordState(S::loading));
        QVERIFY(!diagnostics.recordState(S::loading));
        QVERIFY(!diagnostics.recordState(S::loading, QStringLiteral(" ")));   // redacts to nothing
        QVERIFY(diagnostics.recordState(S::loading, QStringLiteral("seek")));
        // The comparison uses the cleaned detail, so " seek\t" equals the stored "seek" and is
        // refused.
        QVERIFY(!diagnostics.recordState(S::loading, QStringLiteral(" seek\t")));
        QVERIFY(diagnostics.recordState(S::playing, QStringLiteral("seek")));
        diagnostics.recordPhase(PlayerDiagnosticPhase::playback);   // other kinds do not break a repeat
        QVERIFY(!diagnostics.recordState(S::playing, QStringLiteral("seek")));
        // Loading, loading with seek, playing with seek, and the phase; the four refused calls
        // added nothing.
        QCOMPARE(diagnostics.events().size(), size_t(4));
    }

    // Elapsed time is held at the highest value so far: after 10000 us the readings 5000 and -3000
    // both give 10000, and 20000 moves it on again.
    void timeNeverGoesBack()
    {
        SteppedClock clock;
        PlayerDiagnostics diagnostics(clock.clock());
        std::vector<std::chrono::microseconds> seen;
        for (const auto now : {10000us, 5000us, -3000us, 20000us}) {
            *clock.now = now;
            seen.push_back(diagnostics.recordPhase(PlayerDiagnosticPhase::session).elapsed);
        }
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(seen, (std::vector<std::chrono::microseconds>{10000us, 10000us, 10000us, 20000us}));
    }

    void exceptionsAreRecordedWithTheirType()
    {
        PlayerDiagnostics diagnostics;
        // Takes the value by its own type and throws a copy, so nothing is sliced to a base class.
        // current_exception() must be called inside the handler, where the exception is still
        // being handled.
        const auto record = [&](auto thrown) {
            try {
                throw thrown;
            } catch (...) {
                return diagnostics.recordException(std::current_exception(), PlayerDiagnosticErrorCategory::watchHistory);
            }
        };
        const auto fields = [](const PlayerDiagnosticEvent &event) { return event.data->fields(); };
        QCOMPARE(fields(record(NamedFailure("token=abc failed"))),
                 (Json{{"category", "watchHistory"}, {"summary", "token=[redacted] failed"},
                       {"exception_type", "(anonymous namespace)::NamedFailure"}, {"recoverable", false}}));
        QCOMPARE(jsonAt(fields(record(std::runtime_error("x"))), "exception_type"), Json("std::runtime_error"));
        // A thrown int has no what() and does not derive from std::exception, yet its type must
        // still be named.
        QCOMPARE(jsonAt(fields(record(42)), "exception_type"), Json("int"));
    }

    void frameTimings()
    {
        PlayerFrameTimingAggregator aggregator(playerFrameBudgetMilliseconds(60));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The two orders differ: a batch lists raster before build, as addFrame takes them, while
        // a report lists ui first. In the first report ui 20 comes from the batch at 500 ms and
        // raster 30 from the one at 1000 ms.
        struct Batch {
            std::chrono::milliseconds time;
            double raster;
            double build;
            std::optional<std::pair<double, double>> report;   // ui, raster
        };
        const Batch batches[] = {
            {500ms, 5, 20, {}},              // janky, in the first 2 s
            {1000ms, 30, 10, {}},
            {2000ms, 5, 5, {{20, 30}}},      // the first batch at 2 s reports the early jank
            {3000ms, 40, 1, {}},             // 1 s after the report
            {3500ms, nan, -4, {}},           // unusable times count as 0
            {4000ms, 2, 2, {{1, 40}}},       // janky or not, 2 s after the report
            {7000ms, 3, 3, {}},              // nothing janky since
            {6000ms, 17, 0, {{0, 17}}},      // an earlier time keeps the latest one
            {8000ms, 16.6, 16.6, {}},        // under the budget
        };
        // Peaks come from janky batches alone: the report at 4000 ms has ui 1, from 3000 ms,
        // although its own batch has build 2. Raster and build are judged separately, since 16.6
        // and 16.6 together would be far over the budget of about 16.67.
        for (const Batch &batch : batches) {
            const auto report = aggregator.addFrame(batch.time, batch.raster, batch.build);
            QVERIFY2(report.has_value() == batch.report.has_value(), qPrintable(QString::number(batch.time.count())));
            if (report) {
                QCOMPARE(report->fields(), (Json{{"ui_frame_time_ms", batch.report->first},
                                                 {"raster_frame_time_ms", batch.report->second}}));
            }
        }
    }

    void frameThresholdMustBeFiniteAndPositive_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -1.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
        // NaN fails every ordered comparison, so a check such as threshold <= 0 would let it in.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    }

    void frameThresholdMustBeFiniteAndPositive()
    {
        QFETCH(double, threshold);
        try {
            PlayerFrameTimingAggregator aggregator(threshold);
            QFAIL("the threshold was taken");
        } catch (const std::invalid_argument &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("jankThresholdMilliseconds: Must be finite and positive."));
        }
    }

    void frameBudget_data()
    {
        QTest::addColumn<std::optional<double>>("hertz");
        QTest::addColumn<double>("budget");
        QTest::newRow("144 Hz") << std::optional<double>(144) << 1000.0 / 144;
        // Both ends of the range count as known rates: 500 Hz gives 1000 / 500 = 2 ms, and 30 Hz
        // gives its own 33.3 ms. Outside it, as with 29.9 or 1000, the budget is that of 60 Hz,
        // not of the nearest bound.
        QTest::newRow("the bounds") << std::optional<double>(500) << 2.0;
        QTest::newRow("30 Hz") << std::optional<double>(30) << 1000.0 / 30;
        QTest::newRow("0 Hz is 60") << std::optional<double>(0) << 1000.0 / 60;
        QTest::newRow("1000 Hz is 60") << std::optional<double>(1000) << 1000.0 / 60;
        QTest::newRow("29.9 Hz is 60") << std::optional<double>(29.9) << 1000.0 / 60;
        QTest::newRow("NaN is 60") << std::optional<double>(std::nan("")) << 1000.0 / 60;
        QTest::newRow("unknown is 60") << std::optional<double>() << 1000.0 / 60;
    }

    void frameBudget()
    {
        QFETCH(std::optional<double>, hertz);
        QFETCH(double, budget);
        // QCOMPARE compares doubles with a small relative tolerance, so the last bits of the
        // division do not matter here. The export test below does pin them, as text.
        QCOMPARE(playerFrameBudgetMilliseconds(hertz), budget);
    }

    void exportMatchesTheReportFormat()
    {
        SteppedClock clock;
        PlayerDiagnostics diagnostics(clock.clock());
        diagnostics.recordPhase(PlayerDiagnosticPhase::session, QStringLiteral("player opened"));
        *clock.now = 12345us;
        diagnostics.recordState(PlayerDiagnosticPlaybackState::loading);
        // Metrics that are not set leave no trace in the line, so this event exports two values.
        diagnostics.record(PlayerMetricsDiagnostic({.displayRefreshRateHz = normalizedPlayerDisplayRefreshRate(60),
                                                    .frameBudgetMs = playerFrameBudgetMilliseconds(60)}));
        *clock.now = 1234567us;
        // Durations are cut to whole milliseconds: 61999999 us gives 61999 and 999 us gives 0. The
        // event's own time is rounded instead, 1234567 us to +1.235s. The NaN and infinite frame
        // times are left out of the line.
        diagnostics.record(PlayerMetricsDiagnostic({.position = 61999999us,
                                                    .duration = 5400000000us,
                                                    .bufferAhead = 999us,
                                                    .droppedFrames = 3,
                                                    .videoWidth = 1920,
                                                    .videoHeight = 1080,
                                                    .hardwareDecoding = false,
                                                    .isBuffering = true,
                                                    .fps = 23.976,
                                                    .playbackRate = 1.0,
                                                    .uiFrameTimeMs = std::nan(""),
                                                    .rasterFrameTimeMs = std::numeric_limits<double>::infinity()}));
        *clock.now = 62000000us;
        diagnostics.recordError(PlayerDiagnosticErrorCategory::network, true,
                                u("پخش نشد: https://h/x?y=1 \"quoted\" back\\slash"), QStringLiteral("ApiException"));
        diagnostics.recordEngineLog(QStringLiteral("ffmpeg/demuxer"), PlayerDiagnosticLogLevel::warning,
                                    QStringLiteral("slow\tread"));
        diagnostics.recordPhase(PlayerDiagnosticPhase::teardown);

        // Fixes the order of the keys as well as their values. The backslashes are doubled for
        // C++: in the report itself a quote inside a text appears as \" and a backslash as two.
        const QString golden = u(
            "Corvane player diagnostics (sanitized)\n"
            "schema=tarnel.player_diagnostics.v1\n"
            "time_origin=session_relative_monotonic\n"
            "event_count=7\n"
            "[+0.000s] #1 phase phase=\"session\" summary=\"player opened\"\n"
            "[+0.012s] #2 state state=\"loading\"\n"
            "[+0.012s] #3 metrics display_refresh_rate_hz=60.0 frame_budget_ms=16.666666666666668\n"
            "[+1.235s] #4 metrics position_ms=61999 duration_ms=5400000 buffer_ahead_ms=0 dropped_frames=3 "
            "video_width=1920 video_height=1080 hardware_decoding=false is_buffering=true fps=23.976 playback_rate=1.0\n"
            "[+62.000s] #5 error category=\"network\" summary=\"پخش نشد: [redacted-url] \\\"quoted\\\" back\\\\slash\" "
            "exception_type=\"ApiException\" recoverable=true\n"
            "[+62.000s] #6 engineLog level=\"warning\" component=\"ffmpeg/demuxer\" summary=\"slow read\"\n"
            "[+62.000s] #7 phase phase=\"teardown\"\n");
        QCOMPARE(diagnostics.exportText(), golden);
    }
};

APP_TEST_MAIN(PlayerDiagnosticsTest)
#include "tst_player_diagnostics.moc"
