#include "../../tools/dev-service/dev_service.h"
#include "../../tools/dev-service/experiences.h"
#include "data/api_client.h"
#include "data/download_groups.h"
#include "features/browse/browse_filters.h"
#include "features/browse/open_browse.h"

#include "test_main.h"
#include "wait.h"

#include <QTest>

using namespace std::chrono_literals;
using testsupport::waitTask;

namespace {

DevService::Settings onAnyPort()
{
    DevService::Settings settings;
    settings.port = 0;
    return settings;
}

// The stand-in on a free port and a client of it.
struct Running {
    DevService service{onAnyPort()};
    ApiClient client{service.apiBaseUrl().toString()};
};

const SampleAccount kAccount{QStringLiteral("demo@corvane.test"), QStringLiteral("corvane-demo"), QStringLiteral("کاربر نمونه")};

DevService::Settings withAccount()
{
    DevService::Settings settings = onAnyPort();
    settings.account = kAccount;
    return settings;
}

// The same, with the client signed in to the sample account.
struct SignedIn {
    DevService service{withAccount()};
    ApiClient client{service.apiBaseUrl().toString()};
    SignedIn() { waitTask(client.login(kAccount.email, kAccount.password), 30s); }
};

std::pair<bool, bool> followedAndMarked(const Resource &status)
{
    const Json &json = status.json();
    return {json.value("is_followed", false), json.value("is_marked", false)};
}

} // namespace

class DevServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void franchiseTitlesReadAsWholePages_data();
    void franchiseTitlesReadAsWholePages();
    void franchiseTitlesKeepTheirStatus_data();
    void franchiseTitlesKeepTheirStatus();
    void franchiseTitlesHavePlayableFiles_data();
    void franchiseTitlesHavePlayableFiles();
    void genreChipsFindTheirTitle_data();
    void genreChipsFindTheirTitle();
};

void DevServiceTest::franchiseTitlesReadAsWholePages_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("slug");
    for (const SampleTitle &title : experienceTitles())
        QTest::newRow(qPrintable(title.slug)) << title.id << title.slug;
}

void DevServiceTest::franchiseTitlesReadAsWholePages()
{
    QFETCH(int, id);
    QFETCH(QString, slug);
    Running running;
    QVERIFY(running.service.isListening());
    ApiClient &client = running.client;
    // The page under the experience asks for these two; each answers with something to show.
    const ResourceList related = waitTask(client.relatedPosts(id), 30s);
    QVERIFY(!related.isEmpty());
    for (const Resource &post : related)
        QVERIFY(post.integer("id") != id);
    const ResourceList comments = waitTask(client.postComments(slug), 30s);
    QVERIFY(comments.size() >= 2);
}

void DevServiceTest::franchiseTitlesKeepTheirStatus_data()
{
    QTest::addColumn<int>("id");
    for (const SampleTitle &title : experienceTitles())
        QTest::newRow(qPrintable(title.slug)) << title.id;
}

void DevServiceTest::franchiseTitlesKeepTheirStatus()
{
    QFETCH(int, id);
    SignedIn running;
    QVERIFY(running.service.isListening());
    ApiClient &client = running.client;
    // The page asks as it opens, signed in; following and marking from it then show there.
    QCOMPARE(followedAndMarked(waitTask(client.postStatus(id), 30s)), std::pair(false, false));
    waitTask(client.followPost(id), 30s);
    QCOMPARE(followedAndMarked(waitTask(client.postStatus(id), 30s)), std::pair(true, false));
    waitTask(client.markPost(id), 30s);
    waitTask(client.unfollowPost(id), 30s);
    QCOMPARE(followedAndMarked(waitTask(client.postStatus(id), 30s)), std::pair(false, true));
}

void DevServiceTest::franchiseTitlesHavePlayableFiles_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("film");
    for (const SampleTitle &title : experienceTitles())
        QTest::newRow(qPrintable(title.slug)) << title.id << (title.postType == QLatin1String("movie"));
}

void DevServiceTest::franchiseTitlesHavePlayableFiles()
{
    QFETCH(int, id);
    QFETCH(bool, film);
    SignedIn running;
    ApiClient &client = running.client;
    // What the play button reads: the title's files, each with a link to one of the stand-in's clips
    // and a record of its own the player asks for.
    const QList<DownloadGroup> groups = buildDownloadGroups(waitTask(client.postFiles(id), 30s));
    QVERIFY(!groups.isEmpty());
    QList<Resource> files;
    for (const DownloadGroup &group : groups)
        files += allFilesFromDownloadGroup(group);
    QCOMPARE(files.size(), film ? 2 : 4);
    const QString clips = running.service.apiBaseUrl().resolved(QUrl(QStringLiteral("/media/clips/"))).toString();
    for (const Resource &file : files) {
        QVERIFY(file.id() > 0);
        QVERIFY2(file.string("url").startsWith(clips), qPrintable(file.string("url")));
        QCOMPARE(waitTask(client.file(file.id()), 30s).id(), file.id());
        QCOMPARE(file.json().contains("season"), !film);
    }
}

void DevServiceTest::genreChipsFindTheirTitle_data()
{
    QTest::addColumn<QString>("slug");
    for (const SampleTitle &title : experienceTitles())
        QTest::newRow(qPrintable(title.slug)) << title.slug;
    // The two sample titles whose pages list more genres than their catalogue records.
    QTest::newRow("silent-harbor") << QStringLiteral("silent-harbor");
    QTest::newRow("north-station") << QStringLiteral("north-station");
}

void DevServiceTest::genreChipsFindTheirTitle()
{
    QFETCH(QString, slug);
    Running running;
    QVERIFY(running.service.isListening());
    ApiClient &client = running.client;
    const Resource post = waitTask(client.post(slug), 30s);
    // The chips of the title's page: its first four genres, each opening the search for that genre.
    const QList<Resource> chips = post.genres().mid(0, 4);
    QVERIFY(!chips.isEmpty());
    for (const Resource &genre : chips) {
        BrowseFilters opened;
        opened.genre = genre;
        BrowseFilterSet filters;
        filters.genres = {BrowseArguments::from(opened).genre};
        QVERIFY(!filters.genres.first().isEmpty());
        const CatalogueQuery query = filters.catalogueQuery({});
        // Every page the search can scroll to.
        bool found = false;
        for (int page = 1; !found; ++page) {
            const ResourceList titles =
                waitTask(client.posts(query.direction, kBrowsePageSize, query.postTypes, query.filters, page), 30s);
            for (const Resource &title : titles)
                found = found || title.id() == post.id();
            if (titles.size() < kBrowsePageSize)
                break;
        }
        QVERIFY2(found, qPrintable(genre.title()));
    }
}

APP_TEST_MAIN(DevServiceTest)
#include "tst_dev_service.moc"
