#include "../../tools/dev-service/dev_service.h"
#include "../../tools/dev-service/experiences.h"
#include "data/api_client.h"

#include "test_main.h"
#include "wait.h"

#include <QTest>

using namespace std::chrono_literals;
using testsupport::waitTask;

class DevServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void franchiseTitlesReadAsWholePages_data();
    void franchiseTitlesReadAsWholePages();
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
    DevService::Settings settings;
    settings.port = 0;
    DevService service(settings);
    QVERIFY(service.isListening());
    ApiClient client(service.apiBaseUrl().toString());
    // The page under the experience asks for these two; each answers with something to show.
    const ResourceList related = waitTask(client.relatedPosts(id), 30s);
    QVERIFY(!related.isEmpty());
    for (const Resource &post : related)
        QVERIFY(post.integer("id") != id);
    const ResourceList comments = waitTask(client.postComments(slug), 30s);
    QVERIFY(comments.size() >= 2);
}

APP_TEST_MAIN(DevServiceTest)
#include "tst_dev_service.moc"
