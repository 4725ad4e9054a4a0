/*
 * Checks the download part of a title's page at three levels: the functions and cards that word a
 * file's details, the section that loads and groups the links, and the actions that queue, share
 * or copy them. init() gives each run a local server, a navigator with one blank page and an
 * empty, paused queue; cleanup() ends the session and takes the server down. A section is handed
 * either a future that already stands for an answer, or none, in which case it asks the server
 * itself once signed in. Session, queue, login hook and share channel are shared by the whole
 * process, so tests lean on that reset.
 */
#include "../data/api_test_support.h"
#include "core/async.h"
#include "core/theme.h"
#include "data/download_manager.h"
#include "features/detail/download_links_section.h"
#include "features/detail/file_group_cards.h"
#include "features/detail/file_group_labels_p.h"
#include "features/detail/file_link_actions.h"
#include "features/special_experience/silo/silo_experience.h"
#include "platform/share_channel.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/experience_scopes.h"
#include "shared/feature_hooks.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "shared/state_widgets.h"
#include "test_main.h"

#include <QAbstractButton>
#include <QDir>
#include <QFontDatabase>
#include <QScrollArea>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

// QTest tables keep their cells as meta-type values, so Json has to be known to the meta-type
// system before it can be a column.
Q_DECLARE_METATYPE(Json)

using namespace apitest;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

Resource record(const char *text)
{
    return Resource::fromJson(parse(text));
}

// The login hook saves this answer as the session: a token and a user, both under "data".
Json authAnswer()
{
    return Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}};
}

// Wraps a value in the "data" envelope and returns the bytes of a server body. Sections that are
// handed a ready future get the bare value in most tests, so both shapes are in use here.
QByteArray data(const Json &value)
{
    return QByteArray::fromStdString(Json{{"data", value}}.dump());
}

PreferenceStore *store()
{
    return waitTask(PreferenceStore::open());
}

// A queue restored empty and held, so items added here never start a transfer.
void emptyQueue()
{
    // The order counts: the list and the paused flag are written and flushed before restore()
    // builds the queue from them. QVERIFY returns from this helper alone, so a failed flush is
    // recorded while the caller carries on.
    PreferenceStore *s = store();
    s->setString(QStringLiteral("managed_downloads"), QStringLiteral("[]"));
    s->setBool(QStringLiteral("download_queue_paused"), true);
    QVERIFY(waitTask(s->flush()));
    waitTask(downloads().restore());
}

// Id 101 is the one in the post paths the tests serve. The post_type is what separates the two:
// this title gets version cards, the tv_show below gets seasons.
const Json kMovie = {{"id", 101}, {"slug", "silent-harbor"}, {"title", "Silent Harbor"}, {"post_type", "movie"}};
const Json kSeries = {{"id", 201}, {"slug", "north-station"}, {"title", "North Station"}, {"post_type", "tv_show"}};



} // namespace

class DownloadTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void fileTypeColor_data();
    void fileTypeColor();
    void extraBadges_data();
    void extraBadges();
    void firstSeason_data();
    void firstSeason();
    void averageSize_data();
    void averageSize();
    void fileCardMeta_data();
    void fileCardMeta();
    void episodeRow_data();
    void episodeRow();

    void signedOutShowsPromptAndSendsNothing();
    void promptBreakpoint();
    void signInFromPromptLoadsOnce();
    void failureShowsErrorAgainWithoutRequest();
    void emptyAnswer();
    void sameAnswerIsGroupedOnce();
    void movieCardsOverAllSeasons();
    void seriesSeasonsAndQualityState();
    void newArgumentsReload();

    void downloadWithoutLink();
    void downloadKeepsListedLinkWhenRecordFails();
    void downloadTakesRecordLinkAndSubtitle();
    void duplicateQuestion();
    void shareFallsBackToClipboard();
    void copyAllLinks();
    void actionButtonFollowsTheme();
    void cardsReadRightToLeft();

private:
    DownloadLinksSection *section(const Json &post, std::optional<SharedFuture<Json>> future);
    // Needs a route whose page is already built, since first() must not be called on an empty
    // list. init() waits for exactly that before any test uses it.
    QWidget *page() const { return m_navigator->routes().first()->page(); }
    QString snackText() const;
    void signIn();

    // Declared before the navigator so that it is destroyed after it, the same order cleanup()
    // follows by hand.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Navigator> m_navigator;
    // One entry for each call of the login hook, holding its signup flag: true when quick sign-up
    // was pressed, false for sign-in.
    QList<bool> m_loginRequests;
};

void DownloadTabTest::init()
{
    // Long enough that a snack bar is still up when snackText() looks for it. The price is that a
    // test reading two messages must hide the first one itself.
    overlayTimings().snackBarDisplay = std::chrono::seconds(30);
    // The server has to exist before the API client is reset, because the client's base address is
    // taken from it.
    m_server = std::make_unique<TestServer>();
    api().resetForTests(apiBase(*m_server), nullptr, fastTimings());
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(1000, 800);
    m_navigator->show();
    // The push is started without waiting for it to finish. What the tests need is the page, and
    // the next line waits for that.
    spawn(m_navigator->push(fastRoute([](Navigator *n) { return new QWidget(n); })));
    QVERIFY(waitUntil([this] { return !m_navigator->routes().isEmpty() && page(); }));
    m_loginRequests.clear();
    // Stands in for the login page: it notes which button asked, stores a session straight away
    // and reports success, as if the user had signed in. It captures this, so cleanup() has to
    // remove it before the test object goes.
    featureHooks().openLogin = [this](QWidget *, std::function<void()>, bool signup) -> QCoro::Task<bool> {
        m_loginRequests.append(signup);
        co_await ApiClientInternals::saveAuth(api(), authAnswer());
        co_return true;
    };
    // With no handler set, a share attempt is recorded but not carried out, which is what sends
    // shareFileLink() to the clipboard.
    ShareChannel::setHandler({});
    ShareChannel::clearRecordedCalls();
    emptyQueue();
}

// The hook goes first because it points at this object. The navigator follows, so the widgets on
// its page are gone before the session ends and the server they might still talk to stops.
void DownloadTabTest::cleanup()
{
    featureHooks().openLogin = {};
    m_navigator.reset();
    waitTask(api().clearToken());
    m_server.reset();
}

// Stores a session without going through the server, so tests can still expect a request count of
// 0 after it.
void DownloadTabTest::signIn()
{
    waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));
}

// The section becomes a child of the page, so tests need not delete it and several can live side
// by side. Passing nullopt makes it load for itself or, when signed out, show the prompt. It is
// sized and shown so that layout and mouse clicks work.
DownloadLinksSection *DownloadTabTest::section(const Json &post, std::optional<SharedFuture<Json>> future)
{
    auto *s = new DownloadLinksSection(Resource::fromJson(post), std::move(future), page());
    s->resize(900, 600);
    s->show();
    return s;
}

// Waits for the label and keeps the pointer found by the last try. If none turns up the result is
// an empty string, so the caller's comparison fails with a readable difference and nothing is
// dereferenced. The text is read as a property, which spares a cast to the label's class.
QString DownloadTabTest::snackText() const
{
    QWidget *label = nullptr;
    waitUntil([&] { return (label = m_navigator->window()->findChild<QWidget *>("snack-bar-text")) != nullptr; });
    return label ? label->property("text").toString() : QString();
}

// Moc reads the file too and loses its way in a raw string over several lines, so this one comes after the class.
static Json threeSeasons()
{
    // Five files whose counts other tests rely on. The three soft-subbed ones are all in season 1,
    // two at 1080p and one at 720p; seasons 2 and 3 hold one dubbed file each. Grouped by type
    // that gives 3 and 2, grouped by season it gives three groups.
    return Json::parse(R"({
    "season_1": {"1080p": {"urls": [{"id": 1, "episode": 1, "quality": "1080", "url": "http://h/1.mkv"},
                                    {"id": 2, "episode": 2, "quality": "1080", "url": "http://h/2.mkv"}],
                           "info": {"file_type": "SoftSub"}},
                 "720p": {"urls": [{"id": 3, "episode": 1, "quality": "720", "url": "http://h/3.mkv"}],
                          "info": {"file_type": "SoftSub"}}},
    "season_2": {"1080p": {"urls": [{"id": 4, "episode": 1, "quality": "1080", "url": "http://h/4.mkv"}],
                           "info": {"file_type": "Dubbed"}}},
    "season_3": {"1080p": {"urls": [{"id": 5, "episode": 1, "quality": "1080", "url": "http://h/5.mkv"}],
                           "info": {"file_type": "Dubbed"}}}})");
}

// --- labels ---

void DownloadTabTest::fileTypeColor_data()
{
    QTest::addColumn<Json>("info");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QRgb>("expected");
    // A null cell stands for no info at all; the test turns it into an empty optional, which
    // leaves the title to decide the color.
    const Json none = nullptr;
    QTest::newRow("persian soft-sub") << none << QStringLiteral("زیرنویس چسبیده") << QRgb(0xFF22C55E);
    QTest::newRow("soft-sub hyphenated") << none << QStringLiteral("soft-sub") << QRgb(0xFF22C55E);
    QTest::newRow("Hard_Sub") << none << QStringLiteral("Hard_Sub") << QRgb(0xFF8B5CF6);
    QTest::newRow("RAW") << none << QStringLiteral("RAW") << QRgb(0xFFF59E0B);
    QTest::newRow("dubbed") << none << QStringLiteral("دوبله فارسی") << QRgb(0xFF4DA6FF);
    // This title contains the Persian word for subtitle, yet it must not get the soft-sub green.
    // It shares the color of the dubbed row.
    QTest::newRow("without subtitle") << none << QStringLiteral("بدون زیرنویس") << QRgb(0xFF4DA6FF);
    // Type and title disagree here: the title alone would give the dubbed blue, but file_type is
    // asked first and gives the hard-sub violet.
    QTest::newRow("info wins over title") << Json{{"file_type", "HardSub"}} << QStringLiteral("دوبله فارسی")
                                          << QRgb(0xFF8B5CF6);
}

void DownloadTabTest::fileTypeColor()
{
    QFETCH(Json, info);
    QFETCH(QString, title);
    QFETCH(QRgb, expected);
    const std::optional<Resource> given = info.is_null() ? std::nullopt : std::optional(Resource::fromJson(info));
    // The leading :: is needed because this slot has the same name as the free function and would
    // hide it.
    QCOMPARE(::fileTypeColor(given, title).rgba(), expected);
}

void DownloadTabTest::extraBadges_data()
{
    QTest::addColumn<Json>("file");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QStringList>("expected");
    // Only the less common trait earns a badge: x264 and 8bit add nothing, hevc is written as
    // x265, and hevc with 10bit share one badge instead of taking two.
    QTest::newRow("x264 and 10bit") << Json{{"codec", "x264"}, {"encode", "10bit"}} << "" << QStringList{"10bit"};
    QTest::newRow("hevc and 8bit") << Json{{"codec", "hevc"}, {"encode", "8bit"}} << "" << QStringList{"x265"};
    QTest::newRow("hevc and 10bit") << Json{{"codec", "hevc"}, {"encode", "10bit"}} << "" << QStringList{"x265 10bit"};
    // The second argument is the quality already on the card. The 4K badge is added only when that
    // text does not say it, and the next row shows that ۴K with a Persian digit counts as saying
    // it.
    QTest::newRow("4k flag on 1080p") << Json{{"is_4k", true}} << QStringLiteral("۱۰۸۰p") << QStringList{"4K"};
    QTest::newRow("4k flag on 4K") << Json{{"is_4k", true}} << QStringLiteral("۴K") << QStringList{};
    // Flags arrive in several types: "Yes", true and 1 count as set, 0 as not set.
    QTest::newRow("extended Yes") << Json{{"extended", "Yes"}} << "" << QStringList{"نسخه Extended"};
    QTest::newRow("extended 0") << Json{{"extended", 0}} << "" << QStringList{};
    // An edition that already says Extended takes the place of the separate badge, so the word
    // does not appear twice.
    QTest::newRow("Extended Cut edition") << Json{{"edition", "Extended Cut"}, {"extended", true}} << ""
                                          << QStringList{"Extended Cut"};
    // The order of the badges is part of the result: codec, edition, HDR, then encoder.
    QTest::newRow("all in order") << Json{{"codec", "hevc"}, {"edition", "IMAX"}, {"is_hdr", 1}, {"encoder", "PSA"}}
                                  << "" << QStringList{"x265", "IMAX", "HDR", "PSA"};
}

void DownloadTabTest::extraBadges()
{
    QFETCH(Json, file);
    QFETCH(QString, quality);
    QFETCH(QStringList, expected);
    QCOMPARE(fileExtraBadges(Resource::fromJson(file), quality), expected);
}

void DownloadTabTest::firstSeason_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("expected");
    // Accepted spellings include Persian and Latin digits, an underscore, an ordinal and a
    // zero-width non-joiner (U+200C) between word and number.
    for (const char *open : {"فصل 1", "فصل ۱", "Season 1", "season_1", "1st", "فصل\u200C1"})
        QTest::newRow(open) << QString::fromUtf8(open) << true;
    // The 1 has to stand as a whole number. 10, 11 and 12 only start with it, 01 is not taken as
    // 1, and the last title has no number.
    for (const char *closed : {"فصل 10", "فصل ۱۰", "فصل ۱۲", "Season 11", "Season 01", "فصل 2", "لینک‌های دانلود"})
        QTest::newRow(closed) << QString::fromUtf8(closed) << false;
}

void DownloadTabTest::firstSeason()
{
    QFETCH(QString, title);
    QFETCH(bool, expected);
    QCOMPARE(isFirstSeasonTitle(title), expected);
}

void DownloadTabTest::averageSize_data()
{
    QTest::addColumn<QStringList>("sizes");
    QTest::addColumn<QString>("expected");
    // In megabytes (700 + 1536) / 2 = 1118, and 1118 / 1024 is about 1.09, shown as 1.1 in Persian
    // digits. From ten upward the decimal goes, as in the next row.
    QTest::newRow("700 MB and 1.5 GB") << QStringList{"700 MB", "1.5 GB"} << QStringLiteral("۱.۱ GB");
    QTest::newRow("10 and 14 GB") << QStringList{"10 GB", "14 GB"} << QStringLiteral("۱۲ GB");
    // The mean is 350.5, which rounds up to 351.
    QTest::newRow("350 and 351 MB") << QStringList{"350 MB", "351 MB"} << QStringLiteral("۳۵۱ MB");
    // Thousands commas are ignored: 1,048,576 KB is 1024 MB, which is enough to move up to 1.0 GB.
    QTest::newRow("commas and kb") << QStringList{"1,048,576 KB"} << QStringLiteral("۱.۰ GB");
    // A size in Persian digits cannot be read and is left out of both sum and count. Counting it
    // as zero would give 150 here instead of 300.
    QTest::newRow("persian digits do not convert") << QStringList{"۷۰۰ MB", "300 MB"} << QStringLiteral("۳۰۰ MB");
    // When no size can be read there is nothing to divide by, and the label says unknown.
    QTest::newRow("none") << QStringList{"", "big"} << QStringLiteral("نامشخص");
}

void DownloadTabTest::averageSize()
{
    QFETCH(QStringList, sizes);
    QFETCH(QString, expected);
    QList<Resource> files;
    for (const QString &size : sizes)
        files << Resource::fromJson(Json{{"size", size.toStdString()}});
    QCOMPARE(averageFileSizeLabel(files), expected);
}

void DownloadTabTest::fileCardMeta_data()
{
    QTest::addColumn<Json>("file");
    QTest::addColumn<QStringList>("expected");
    // All three lines are written even for a file with nothing but an id, each with its own
    // fallback text.
    QTest::newRow("nothing known")
        << Json{{"id", 1}} << QStringList{"رزولوشن: نامشخص", "کیفیت: بدون زیرنویس", "حجم: نامشخص"};
    // The source merely repeats the resolution, so the quality line names the file type instead.
    // The size is passed through with its Latin digits, while the resolution gets Persian ones and
    // a p.
    QTest::newRow("resolution as source gives the type")
        << Json{{"quality", "1080"}, {"source", "1080p"}, {"file_type", "Dubbed"}, {"size", "2 GB"}}
        << QStringList{"رزولوشن: ۱۰۸۰p", "کیفیت: دوبله فارسی", "حجم: 2 GB"};
    QTest::newRow("WEB-DL unchanged")
        << Json{{"quality", "720"}, {"source", "WEB-DL"}} << QStringList{"رزولوشن: ۷۲۰p", "کیفیت: WEB-DL", "حجم: نامشخص"};
}

void DownloadTabTest::fileCardMeta()
{
    QFETCH(Json, file);
    QFETCH(QStringList, expected);
    // The card is neither parented nor shown; its texts must be ready once it is constructed.
    FileLinkCard card(Resource::fromJson(kMovie), Resource::fromJson(file));
    QCOMPARE(card.metaTexts(), expected);
}

void DownloadTabTest::episodeRow_data()
{
    QTest::addColumn<Json>("file");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("label");
    // U+2068 and U+2069 isolate each part for bidirectional text, so Persian words and Latin
    // letters do not change places around the bullet. The comparison includes these invisible
    // characters.
    QTest::newRow("episode and quality") << Json{{"episode", 3}, {"quality", "1080"}, {"size", "1.2 GB"}}
                                         << QStringLiteral("قسمت ۳") << "1.2 GB" << QStringLiteral("\u2068قسمت ۳\u2069 • \u2068۱۰۸۰p\u2069");
    // An empty episode_number counts as no episode, so the heading falls back to the title. With
    // neither episode nor quality the download label is empty.
    QTest::newRow("no episode: the file's title") << Json{{"title", "Special"}, {"episode_number", ""}}
                                                   << "Special" << QStringLiteral("حجم نامشخص") << "";
    QTest::newRow("no title either") << Json{{"id", 9}} << QStringLiteral("بدون عنوان") << QStringLiteral("حجم نامشخص") << "";
}

void DownloadTabTest::episodeRow()
{
    QFETCH(Json, file);
    QFETCH(QString, heading);
    QFETCH(QString, size);
    QFETCH(QString, label);
    EpisodeFileRow row(Resource::fromJson(kSeries), Resource::fromJson(file));
    QCOMPARE(row.heading(), heading);
    QCOMPARE(row.findChild<ElidedLabel *>("episode-size")->text(), size);
    QCOMPARE(row.downloadLabel(), label);
}

// --- the section ---

void DownloadTabTest::signedOutShowsPromptAndSendsNothing()
{
    // Nothing is waited for: the signed-out view must be in place as soon as the section is built.
    auto *s = section(kMovie, std::nullopt);
    QCOMPARE(s->view(), DownloadLinksSection::View::SignedOut);
    QVERIFY(s->findChild<QAbstractButton *>("download-auth-login"));
    QCOMPARE(s->findChild<QAbstractButton *>("download-auth-signup")->text(), QStringLiteral("ثبت‌نام سریع"));
    // Sign-in is the filled button; quick sign-up the outlined one, with its edge.
    QCOMPARE(s->findChild<AccentButton *>("download-auth-login")->kind(), AccentButton::Kind::Filled);
    auto *signup = s->findChild<AccentButton *>("download-auth-signup");
    QCOMPARE(signup->kind(), AccentButton::Kind::Outlined);
    QVERIFY(signup->style().shape.outlineWidth > 0 && signup->style().outline.alpha() > 0);

    // An answer loaded before a sign-out is not shown any more.
    m_server->on("GET", "/api/user/posts/101/files", TestResponse::json(data(parse(R"([{"id":1,"file_url":"http://h/a"}])"))));
    // Has to come before the next section is built, so that one finds a session and loads.
    signIn();
    auto *loaded = section(kMovie, std::nullopt);
    QVERIFY(waitUntil([&] { return loaded->view() == DownloadLinksSection::View::Movie; }));
    const int before = m_server->requestCount();
    waitTask(api().clearToken());
    // The section still holds its answer here. rebuild() must look at the session first and show
    // the prompt, without asking the server again.
    loaded->rebuild();
    QCOMPARE(loaded->view(), DownloadLinksSection::View::SignedOut);
    QCOMPARE(m_server->requestCount(), before);
    // The one request on record belongs to the loaded section. The signed-out one is still on the
    // page and has sent none.
    QCOMPARE(m_server->requests(QStringLiteral("/api/user/posts/101/files")).size(), 1);
}

void DownloadTabTest::promptBreakpoint()
{
    DownloadAuthPrompt prompt({}, {});
    prompt.resize(759, 500);
    // Shown before the second resize, because a hidden widget gets its resize event only when it
    // is shown and the checks after that call would still see the narrow form.
    prompt.show();
    QVERIFY(prompt.isCompact());
    QCOMPARE(prompt.headlinePixelSize(), 18);
    QCOMPARE(prompt.contentMargin(), 22);
    QCOMPARE(prompt.findChild<QWidget *>("download-auth-inner")->layout()->contentsMargins().left(), 22);
    // One pixel more crosses the limit: 759 is compact, 760 is not. Headline size, margins and the
    // direction of the inner layout all have to change together.
    prompt.resize(760, 500);
    QVERIFY(!prompt.isCompact());
    QCOMPARE(prompt.headlinePixelSize(), 22);
    QCOMPARE(prompt.findChild<QWidget *>("download-auth-inner")->layout()->contentsMargins().left(), 34);
    QVERIFY(qobject_cast<QHBoxLayout *>(prompt.findChild<QWidget *>("download-auth-inner")->layout()));
}

void DownloadTabTest::signInFromPromptLoadsOnce()
{
    // The request is held open so that the Loading view lasts long enough to be seen.
    m_server->on("GET", "/api/user/posts/101/files", TestResponse::hold());
    auto *s = section(kMovie, std::nullopt);
    // The click runs the whole chain: the login hook notes the sign-up, stores a session and
    // returns true, and the section then starts to load by itself.
    QTest::mouseClick(s->findChild<QAbstractButton *>("download-auth-signup"), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return s->view() == DownloadLinksSection::View::Loading; }));
    QCOMPARE(m_loginRequests, QList<bool>{true});
    // answerHeld() needs a request to answer, so its arrival is awaited first.
    QVERIFY(m_server->waitForRequests(1));
    m_server->answerHeld(TestResponse::json(data(parse(R"([{"id":1,"url":"http://h/a","file_type":"Dubbed"}])"))));
    QVERIFY(waitUntil([&] { return s->view() == DownloadLinksSection::View::Movie; }));
    // The hook's result and the new session both tell the section that the user is in; together
    // they may cause only one load.
    QCOMPARE(m_server->requests(QStringLiteral("/api/user/posts/101/files")).size(), 1);
    QCOMPARE(s->findChildren<DownloadFileTypeGroupCard *>().size(), 1);
}

void DownloadTabTest::failureShowsErrorAgainWithoutRequest()
{
    signIn();
    m_server->on("GET", "/api/user/posts/101/files", TestResponse::json(R"({"message":"خطای سرور"})", 500));
    // The request is made outside the section and its future is kept here, so it outlives the
    // first section and can be given to the second.
    SharedFuture<Json> future(api().postFiles(101));
    auto *first = section(kMovie, future);
    QVERIFY(waitUntil([&] { return first->view() == DownloadLinksSection::View::Failed; }));
    auto *error = qobject_cast<ErrorState *>(first->currentView());
    QVERIFY(error);
    QVERIFY(!error->findChild<QAbstractButton *>());   // no retry
    // Counted after the failure has arrived, so the one request behind the future is already
    // included.
    const int requests = m_server->requestCount();
    delete first;
    // Leaving the tab and coming back: the same future, the same failure, no request.
    auto *again = section(kMovie, future);
    QVERIFY(waitUntil([&] { return again->view() == DownloadLinksSection::View::Failed; }));
    QCOMPARE(m_server->requestCount(), requests);
}

void DownloadTabTest::emptyAnswer()
{
    signIn();
    // An empty list inside the envelope is a valid answer and gives its own view, not the error
    // one. The request count of 0 below shows that a ready future is used as it is.
    auto *s = section(kMovie, SharedFuture<Json>::ready(Json{{"data", Json::array()}}));
    QVERIFY(waitUntil([&] { return s->view() == DownloadLinksSection::View::Empty; }));
    QVERIFY(s->currentView()->findChildren<QWidget *>().size() > 0);
    QCOMPARE(m_server->requestCount(), 0);
}

void DownloadTabTest::sameAnswerIsGroupedOnce()
{
    signIn();
    auto *s = section(kMovie, SharedFuture<Json>::ready(parse(R"([{"id":1,"file_url":"http://h/a"}])")));
    QVERIFY(waitUntil([&] { return s->view() == DownloadLinksSection::View::Movie; }));
    s->rebuild();
    s->rebuild();
    // Grouping is tied to the answer, not to drawing: the first build and two rebuilds make one. A
    // new answer raises the count to 2, and the rebuild after it leaves it there.
    QCOMPARE(s->groupingsMade(), 1);
    s->setArguments(Resource::fromJson(kMovie), SharedFuture<Json>::ready(parse(R"([{"id":2,"file_url":"http://h/b"}])")));
    QVERIFY(waitUntil([&] { return s->view() == DownloadLinksSection::View::Movie; }));
    s->rebuild();
    QCOMPARE(s->groupingsMade(), 2);
}

void DownloadTabTest::movieCardsOverAllSeasons()
{
    signIn();
    // A film whose answer holds seasons still gets one set of version cards over all of them.
    auto *s = section(Json{{"id", 101}, {"title", "Film"}}, SharedFuture<Json>::ready(threeSeasons()));
    QVERIFY(waitUntil([&] { return s->view() == DownloadLinksSection::View::Movie; }));
    const auto cards = s->findChildren<DownloadFileTypeGroupCard *>();
    QCOMPARE(cards.size(), 2);   // soft-subbed and dubbed
    QCOMPARE(cards[0]->findChild<ElidedLabel *>("file-group-subtitle")->text(), QStringLiteral("۳ فایل"));
    QCOMPARE(cards[1]->findChild<ElidedLabel *>("file-group-subtitle")->text(), QStringLiteral("۲ فایل"));
    QVERIFY(!cards[0]->tile()->isExpanded());
    // File cards do not exist while their group is closed. Opening builds them and closing removes
    // them at once, so a pointer to one must not be kept across a close.
    QVERIFY(s->findChildren<FileLinkCard *>().isEmpty());

    QTest::mouseClick(cards[0]->tile()->header(), Qt::LeftButton);
    QCOMPARE(cards[0]->findChildren<FileLinkCard *>().size(), 3);
    QTest::mouseClick(cards[0]->tile()->header(), Qt::LeftButton);
    QVERIFY(cards[0]->findChildren<FileLinkCard *>().isEmpty());
}

void DownloadTabTest::seriesSeasonsAndQualityState()
{
    signIn();
    auto *s = section(kSeries, SharedFuture<Json>::ready(threeSeasons()));
    QVERIFY(waitUntil([&] { return s->view() == DownloadLinksSection::View::Series; }));
    // The tests below go by position, so the seasons must come in ascending order. The first
    // starts open and the second closed.
    const auto seasons = s->findChildren<SeriesDownloadGroupCard *>();
    QCOMPARE(seasons.size(), 3);
    QStringList titles;
    for (auto *season : seasons)
        titles << season->tile()->findChild<ElidedLabel *>("file-group-title")->text();
    QCOMPARE(titles, (QStringList{QStringLiteral("فصل ۱"), QStringLiteral("فصل ۲"), QStringLiteral("فصل ۳")}));
    QVERIFY(seasons[0]->tile()->isExpanded());
    QVERIFY(!seasons[1]->tile()->isExpanded());

    // The first quality card is the 1080p one of season 1, with episodes 1 and 2. Its rows are not
    // built until it is opened, even though its season already is.
    auto *quality = seasons[0]->findChildren<SeriesQualityCard *>().first();
    QVERIFY(quality->findChildren<EpisodeFileRow *>().isEmpty());
    quality->tile()->setExpanded(true);
    QCOMPARE(quality->findChildren<EpisodeFileRow *>().size(), 2);
    // Closing the season keeps the quality card and its state.
    seasons[0]->tile()->setExpanded(false);
    seasons[0]->tile()->setExpanded(true);
    QVERIFY(quality->tile()->isExpanded());
    QCOMPARE(quality->findChildren<EpisodeFileRow *>().size(), 2);
}

void DownloadTabTest::newArgumentsReload()
{
    signIn();
    m_server->on("GET", "/api/user/posts/101/files", TestResponse::json(data(parse(R"([{"id":1,"file_url":"http://h/a"}])"))));
    // Kept in a variable because the next step has to pass the very same future; a second one with
    // equal content would be a different future.
    auto future = SharedFuture<Json>::ready(parse(R"([{"id":1,"file_url":"http://h/a"}])"));
    auto *s = section(kMovie, future);
    QVERIFY(waitUntil([&] { return s->view() == DownloadLinksSection::View::Movie; }));
    s->setArguments(Resource::fromJson(kMovie), future);   // the same title and future
    // Checked without waiting, so even a brief return to Loading would fail.
    QCOMPARE(s->view(), DownloadLinksSection::View::Movie);
    s->setArguments(Resource::fromJson(kMovie), std::nullopt);   // another future: none
    QCOMPARE(s->view(), DownloadLinksSection::View::Loading);
    QVERIFY(waitUntil([&] { return s->view() == DownloadLinksSection::View::Movie; }));
    // Only the step without a future may reach the server; the two before it are served by the
    // ready answer.
    QCOMPARE(m_server->requests(QStringLiteral("/api/user/posts/101/files")).size(), 1);
}

// --- actions ---

void DownloadTabTest::downloadWithoutLink()
{
    // A relative path is not a usable link and file id 0 means there is no record to ask for. So
    // the action ends with a message, without a request or a queued item.
    waitTask(startDownloadFromFileLink(page(), QStringLiteral("videos/a.mkv"), 0, "", "Film"));
    QCOMPARE(snackText(), QStringLiteral("لینک مستقیم دانلود دریافت نشد. ممکن است ورود یا اشتراک فعال لازم باشد."));
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(downloads().items().isEmpty());
}

void DownloadTabTest::downloadKeepsListedLinkWhenRecordFails()
{
    m_server->on("GET", "/api/user/files/7", TestResponse::json(R"({"message":"not found"})", 404));
    // The record is asked for even though a link was given. When that fails the listed link is
    // still used, with the spaces around it trimmed, and the subtitle link stays empty.
    waitTask(startDownloadFromFileLink(page(), QStringLiteral(" http://cdn.test/a.mkv "), 7, "۱۰۸۰p", "Film"));
    QCOMPARE(m_server->requests(QStringLiteral("/api/user/files/7")).size(), 1);
    QCOMPARE(downloads().items().size(), 1);
    QCOMPARE(downloads().items().first()->url(), QStringLiteral("http://cdn.test/a.mkv"));
    QCOMPARE(downloads().items().first()->subtitleUrl(), QString());
    QCOMPARE(snackText(), QStringLiteral("دانلود شروع شد"));
}

void DownloadTabTest::downloadTakesRecordLinkAndSubtitle()
{
    m_server->on("GET", "/api/user/files/8",
                 TestResponse::json(data(parse(R"({"id":8,"url":"http://cdn.test/b.mkv","subtitle_url":"http://cdn.test/b.srt"})"))));
    // With no listed link the record supplies both addresses. Note the two meanings of subtitle:
    // subtitle() is the line under the title, given by the caller, and subtitleUrl() is the link
    // to the subtitle file.
    waitTask(startDownloadFromFileLink(page(), QString(), 8, QStringLiteral("قسمت ۳ • ۱۰۸۰p"), "Series"));
    QCOMPARE(downloads().items().size(), 1);
    const auto item = downloads().items().first();
    QCOMPARE(item->url(), QStringLiteral("http://cdn.test/b.mkv"));
    QCOMPARE(item->subtitleUrl(), QStringLiteral("http://cdn.test/b.srt"));
    QCOMPARE(item->subtitle(), QStringLiteral("قسمت ۳ • ۱۰۸۰p"));
    QCOMPARE(item->title(), QStringLiteral("Series"));
}

void DownloadTabTest::duplicateQuestion()
{
    const QString url = QStringLiteral("http://cdn.test/c.mkv");
    waitTask(downloads().start(0, "", "", QStringLiteral("Queued Title"), url));
    // Declining comes first because the counts build on it: one item stays one, then accepting
    // makes it two. The other way round both expected sizes would be wrong.
    for (const bool again : {false, true}) {
        // The task cannot finish until the dialog is answered, so it is kept and awaited only
        // after the click. Waiting here would block the test.
        auto task = queueDownloadWithDuplicatePermission(page(), 0, "", "", "Other", url);
        QWidget *message = nullptr;
        QVERIFY(waitUntil([&] { return (message = m_navigator->window()->findChild<QWidget *>("dialog-message")); }));
        // The question names the title already in the queue, not the "Other" that is being added.
        QVERIFY(message->property("text").toString().contains(QStringLiteral("«Queued Title»")));
        QCOMPARE(m_navigator->window()->findChild<QWidget *>("dialog-title")->property("text").toString(),
                 QStringLiteral("دانلود تکراری"));
        auto *button = m_navigator->window()->findChild<QAbstractButton *>(again ? "dialog-confirm" : "dialog-cancel");
        QCOMPARE(button->text(), again ? QStringLiteral("اضافه دوباره") : QStringLiteral("انصراف"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(waitTask(std::move(task)), again);
        QCOMPARE(downloads().items().size(), again ? 2 : 1);
        // The old dialog has to be gone before the next round, or its widgets would be found in
        // place of the new ones.
        QVERIFY(waitUntil([&] { return !m_navigator->window()->findChild<QWidget *>("dialog-message"); }));
    }
}

void DownloadTabTest::shareFallsBackToClipboard()
{
    const Resource file = record(R"({"id":3,"episode":4,"quality":"1080","url":"http://cdn.test/e4.mkv"})");
    waitTask(shareFileLink(page(), file, Resource::fromJson(kSeries)));
    const auto calls = ShareChannel::recordedCalls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].method, QStringLiteral("shareText"));
    // The parts come in a fixed order: title, quality, episode. Numbers are in Persian digits.
    QCOMPARE(calls[0].title, QStringLiteral("North Station • ۱۰۸۰p • قسمت ۴"));
    QCOMPARE(calls[0].text, QStringLiteral("http://cdn.test/e4.mkv"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://cdn.test/e4.mkv"));
    QCOMPARE(snackText(), QStringLiteral("اشتراک‌گذاری روی این پلتفرم فعال نیست؛ لینک کپی شد"));
}

void DownloadTabTest::copyAllLinks()
{
    // A known text, so that a copy which should not happen can be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // One file has no link and the other only spaces. Both count as missing, so nothing is copied
    // and the message asks for a subscription.
    waitTask(copyQualityGroupLinks(page(), {record(R"({"id":1})"), record(R"({"id":2,"url":"  "})")}));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(snackText(), QStringLiteral("برای کپی لینک‌ها اشتراک فعال لازم است"));
    // The first message would otherwise stay for 30 seconds, and snackText() would read it again
    // instead of the second one.
    hideCurrentSnackBar(page());
    QVERIFY(waitUntil([&] { return !m_navigator->window()->findChild<QWidget *>("snack-bar-text"); }));

    // A file without a link is skipped and leaves no blank line: the links of files 1 and 3 follow
    // each other directly.
    waitTask(copyQualityGroupLinks(page(), {record(R"({"id":1,"url":"http://h/1"})"), record(R"({"id":2})"),
                                            record(R"({"id":3,"url":"http://h/3"})")}));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://h/1\nhttp://h/3"));
    QCOMPARE(snackText(), QStringLiteral("لینک‌های این گروه کپی شدند"));
}

void DownloadTabTest::actionButtonFollowsTheme()
{
    // The scope and the theme the experience applies as it turns on.
    SiloScope scope;
    auto *theme = new AnimatedTheme(&scope, std::chrono::milliseconds(420), QEasingCurve::OutCubic);
    auto *holder = new QWidget;
    scope.setContent(holder);
    // Placed under the scope by way of the holder, which is how the scope's theme reaches it. The
    // first checks read its look while the scope is still off.
    auto *button = new EpisodeActionButton(FileLinkAction::Play, [] {}, holder);
    QCOMPARE(button->look().fill, QColor::fromRgba(0xFF168A4A));
    QCOMPARE(button->look().radius, 16.0);
    scope.setActive(true);
    // The look is read right after this call, so the button has to show the target's fill and
    // radius at once, not a step of the 420 ms change.
    theme->setTarget(SiloExperience::siloTheme(), true);
    QCOMPARE(button->look().fill, QColor::fromRgba(0xFF292C27));
    QCOMPARE(button->look().radius, 6.0);
    QCOMPARE(button->toolTip(), QStringLiteral("پخش"));
}

// Draws the film and series cards (one of each open) and the invitation on the dark page, leaves
// the pictures in the temporary folder for a person to look at, and checks the reading order.
void DownloadTabTest::cardsReadRightToLeft()
{
    // If the folder is missing the list is empty and the loop does nothing; the test then runs
    // with whatever fonts the system has.
    const QDir fonts(QStringLiteral(QT_TESTCASE_BUILDDIR "/../data/assets/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    // The theme asks for its own family name. Qt uses the substitute when that name is not found,
    // so the text is drawn in the font just loaded.
    QFont::insertSubstitution(Theme::kFontFamily, QStringLiteral("Vazirmatn"));
    // SCREENSHOT_DIR keeps the pictures past the test's own temporary folder.
    const QDir out(qEnvironmentVariable("SCREENSHOT_DIR", QDir::tempPath()));
    signIn();
    const Json film = parse(R"([{"id":1,"quality":"1080","file_type":"SoftSub","codec":"hevc","encode":"10bit","source":"WEB-DL","size":"2.1 GB","url":"http://h/a.mkv"},{"id":2,"quality":"2160","file_type":"SoftSub","is_4k":true,"is_hdr":1,"size":"7.8 GB","url":"http://h/b.mkv"},{"id":3,"quality":"1080","file_type":"Dubbed","size":"2.4 GB","url":"http://h/c.mkv"}])");
    const QList<std::pair<Json, Json>> pages{{kMovie, film}, {kSeries, threeSeasons()}};
    for (const auto &[post, answer] : pages) {
        auto *s = section(post, SharedFuture<Json>::ready(answer));
        // Set on the section itself, so the order check does not depend on the direction of the
        // application.
        s->setLayoutDirection(Qt::RightToLeft);
        // Without this the section would not paint a background of its own; with it the palette's
        // Window color, set just below, fills the picture.
        s->setAutoFillBackground(true);
        QPalette palette = s->palette();
        palette.setColor(QPalette::Window, Theme::color(Theme::kBackground));
        s->setPalette(palette);
        // The loop handles a film and a series, so either of the two loaded views ends the wait.
        QVERIFY(waitUntil([&] { return s->view() == DownloadLinksSection::View::Movie
                                       || s->view() == DownloadLinksSection::View::Series; }));
        if (auto cards = s->findChildren<DownloadFileTypeGroupCard *>(); !cards.isEmpty())
            cards.first()->tile()->setExpanded(true);
        if (auto qualities = s->findChildren<SeriesQualityCard *>(); !qualities.isEmpty())
            qualities.first()->tile()->setExpanded(true);
        // The height is taken after a card has been opened, since its content adds to the size
        // hint.
        s->resize(860, s->sizeHint().height());
        // Lets pending layout work run; otherwise the picture and the positions checked below
        // could come from the old size.
        QCoreApplication::processEvents();
        const QString name = out.filePath(QStringLiteral("download-tab-%1.png").arg(QString::fromStdString(post.at("slug"))));
        QVERIFY(s->grab().save(name));
        qInfo("%s", qPrintable(name));
        // The leading icon of a card sits at its right, its arrow at its left.
        auto *tile = s->findChild<FileGroupTile *>();
        auto *header = tile->header();
        // Item 0 is the leading one in the layout whatever the direction. Read right to left it
        // must have the larger x, so its center is compared with that of the last item.
        QWidget *first = header->layout()->itemAt(0)->widget();
        QWidget *last = header->layout()->itemAt(header->layout()->count() - 1)->widget();
        QVERIFY(first->geometry().center().x() > last->geometry().center().x());
        // Removed before the next round, so that only one section sits on the page while it is
        // drawn.
        delete s;
    }
    // Ends the session so that the next section, given no future, shows the invitation to sign in.
    waitTask(api().clearToken());
    auto *prompt = section(kMovie, std::nullopt);
    prompt->setLayoutDirection(Qt::RightToLeft);
    prompt->resize(860, prompt->sizeHint().height());
    QCoreApplication::processEvents();
    QVERIFY(prompt->grab().save(out.filePath(QStringLiteral("download-tab-prompt.png"))));
}

APP_TEST_MAIN(DownloadTabTest)
#include "tst_download_tab.moc"
