// The service's answers, damaged: for each operation of the service client the stand-in's own
// answer, mutated from a fixed seed (cut short, keys dropped, types swapped, huge and negative
// numbers, deep nesting, invalid UTF-8), goes through the client and then through what the screens
// read of the result. Every answer is either read or refused with an error that says something;
// nothing crashes (the sanitizer build turns any memory fault into a failure here).
#include "../../tools/dev-service/dev_service.h"
#include "core/async.h"
#include "data/api_client.h"
#include "data/download_groups.h"
#include "data/resource.h"
#include "data/watch_history_records.h"
#include "features/detail/comment_readers.h"
#include "features/home/collection_card.h"
#include "features/home/hero_pieces.h"
#include "features/home/home_section_rails.h"
#include "features/home/home_sections.h"
#include "test_main.h"
#include "wait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <functional>
#include <random>

using namespace std::chrono_literals;
using testsupport::waitTask;

namespace {

// CORVANE_MUTATIONS_PER_OPERATION lowers the count for slow builds (the sanitized one); the same seed
// makes a lower count the first answers of the full run.
int mutationsPerOperation()
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("CORVANE_MUTATIONS_PER_OPERATION", &ok);
    // Unset, non-numeric, zero and negative values all give the full 10000, and larger values are
    // capped there: 500 gives 500, 20000 gives 10000.
    return ok && asked > 0 ? std::min(asked, 10000) : 10000;
}
// The operation's row index is added to this, so each row has its own sequence and gets the same
// damage whether it runs alone or with the others. The engine's numbers are fixed by the C++
// standard but the distributions' results are not, so repeating a run exactly also needs the same
// standard library.
constexpr unsigned kSeed = 33;

// What is kept of one HTTP answer: enough to give it again without the service, with the body
// exchanged for a damaged one.
struct Answer {
    int status = 0;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray body;
};

// A reply that answers on the next turn of the event loop with what it was given.
class CannedReply : public QNetworkReply {
public:
    CannedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        // The device has to be open before the client can read from it. Unbuffered makes reads go
        // straight to readData() instead of through a second copy in QIODevice.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void answer(const Answer &given)
    {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, given.status);
        for (const auto &[name, value] : given.headers) {
            // The recorded length belongs to the undamaged body. It is left out here and set below
            // from the body really given, so a cut or lengthened answer still states its true
            // size.
            if (name.compare("content-length", Qt::CaseInsensitive) != 0)
                setRawHeader(name, value);
        }
        setRawHeader("Content-Length", QByteArray::number(given.body.size()));
        m_body = given.body;
        // When replaying, this runs inside createRequest(), before the caller has the reply, so
        // signals sent at once would reach nobody. The zero timer waits for the event loop, and
        // with the reply as its context it does not fire once the reply is deleted.
        QTimer::singleShot(0, this, [this] {
            // Set before the signals go out, so a slot that reads to the end gets -1 from
            // readData() and not "nothing yet".
            setFinished(true);
            Q_EMIT metaDataChanged();
            Q_EMIT readyRead();
            Q_EMIT finished();
        });
    }

    // QNetworkReply requires an override. It does nothing, so a reply that is aborted still
    // delivers its answer and finishes.
    void abort() override {}
    bool isSequential() const override { return true; }
    // The unread rest of the body plus whatever the base class holds. For a sequential device this
    // is how a reader learns how much there is.
    qint64 bytesAvailable() const override { return m_body.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Hands out at most what is left. A 10-byte body read 8 bytes at a time gives 8, then 2,
        // then -1 once the reply is finished; before that an empty read gives 0, which means "try
        // later".
        const qint64 count = std::min(maxSize, qint64(m_body.size()) - m_read);
        if (count <= 0)
            return isFinished() ? -1 : 0;
        std::memcpy(data, m_body.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_read = 0;
};

// Recording, it passes each request on to the stand-in and keeps its answer; replaying, it answers
// every request with `next` at once, without a socket.
class CannedNetwork : public QNetworkAccessManager {
public:
    bool recording = true;
    // Overwritten by each real answer that finishes, so it holds the latest one. The test signs in
    // first and runs the operation second, which leaves the operation's answer here.
    Answer recorded;
    Answer next;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoing) override
    {
        auto *reply = new CannedReply(operation, request, this);
        if (!recording) {
            // The request itself is not looked at: whatever the client asks for, it gets `next`.
            reply->answer(next);
            return reply;
        }
        QNetworkReply *real = QNetworkAccessManager::createRequest(operation, request, outgoing);
        // The client may delete its reply while the real request is still running. The guarded
        // pointer then becomes null, and the answer is recorded but not passed on.
        QPointer<CannedReply> guarded(reply);
        connect(real, &QNetworkReply::finished, this, [this, real, guarded] {
            Answer answer;
            answer.status = real->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.headers = real->rawHeaderPairs();
            answer.body = real->readAll();
            recorded = answer;
            // The real reply is still emitting its signal here, so it must be deleted later and
            // not on the spot.
            real->deleteLater();
            if (guarded)
                guarded->answer(answer);
        });
        return reply;
    }
};

// --- The mutations ---

// A node of the tree picked at random: every node is equally likely.
Json *randomNode(Json &root, std::mt19937 &random)
{
    // Walks the tree with its own stack instead of recursing. The root is in the list too, so the
    // whole answer can be picked and the list is never empty, which keeps `size() - 1` in range.
    // The pointer returned points into the tree and is good only until the tree around it changes.
    std::vector<Json *> nodes;
    std::vector<Json *> stack{&root};
    while (!stack.empty()) {
        Json *node = stack.back();
        stack.pop_back();
        nodes.push_back(node);
        if (node->is_structured()) {
            for (auto &child : *node)
                stack.push_back(&child);
        }
    }
    return nodes[std::uniform_int_distribution<size_t>(0, nodes.size() - 1)(random)];
}

// Most cases look at the present type so that the result differs from it: a string becomes 42
// where anything else becomes a string of Persian digits. Cases 3 and 4 wrap the old value in an
// array or object, so its content survives at the wrong level. Null and 3.75 are given whatever
// the old type was.
Json otherType(const Json &value, std::mt19937 &random)
{
    switch (std::uniform_int_distribution<int>(0, 6)(random)) {
    case 0:
        return value.is_string() ? Json(42) : Json("۴۲");
    case 1:
        return value.is_number() ? Json("12") : Json(7);
    case 2:
        return nullptr;
    case 3:
        return value.is_array() ? Json::object() : Json::array({value});
    case 4:
        return value.is_object() ? Json::array() : Json{{"value", value}};
    case 5:
        return value.is_boolean() ? Json(0) : Json(true);
    default:
        return 3.75;
    }
}

Json extremeNumber(std::mt19937 &random)
{
    // Chosen around the limits of the integer and floating types: -2147483649 is one below the
    // 32-bit minimum, and 9.999999e18 is a double above the 64-bit signed maximum of about
    // 9.22e18, so a careless conversion would overflow.
    static const Json kNumbers[] = {Json(std::numeric_limits<qint64>::max()), Json(std::numeric_limits<qint64>::min()),
                                    Json(std::numeric_limits<quint64>::max()), Json(-1), Json(0), Json(-2147483649LL),
                                    Json(1e308), Json(-1e308), Json(4.9e-324), Json(9.999999e18), Json(-0.5)};
    return kNumbers[std::uniform_int_distribution<size_t>(0, std::size(kNumbers) - 1)(random)];
}

// Picks one of seven kinds of damage with equal chance. Kinds 0 to 2 change a copy of the tree and
// write it out, 3 splices nesting into the text, 4 and 5 damage the written bytes, and 6 does
// both. The random draws depend on each other in order, so adding or moving one changes every
// later answer of the run.
QByteArray mutated(const Json &original, std::mt19937 &random)
{
    Json tree = original;
    const int kind = std::uniform_int_distribution<int>(0, 6)(random);
    if (kind == 0) {
        // Keys dropped, a few at a time.
        for (int i = std::uniform_int_distribution<int>(1, 4)(random); i > 0; --i) {
            // A pick that is not an object, or is an empty one, drops nothing in this pass, so an
            // answer can come through with fewer keys lost than passes made, or none.
            Json *node = randomNode(tree, random);
            if (node->is_object() && !node->empty()) {
                auto it = node->begin();
                std::advance(it, std::uniform_int_distribution<long>(0, long(node->size()) - 1)(random));
                node->erase(it.key());
            }
        }
    } else if (kind == 1) {
        for (int i = std::uniform_int_distribution<int>(1, 3)(random); i > 0; --i) {
            Json *node = randomNode(tree, random);
            *node = otherType(*node, random);
        }
    } else if (kind == 2) {
        for (int i = std::uniform_int_distribution<int>(1, 3)(random); i > 0; --i) {
            // A scalar always becomes an extreme number. An array or object is left alone half the
            // time, since replacing it takes everything below it away as well.
            Json *node = randomNode(tree, random);
            *node = node->is_structured() && std::uniform_int_distribution<int>(0, 1)(random) ? *node : extremeNumber(random);
        }
    } else if (kind == 3) {
        // Deep nesting: a node buried under thousands of arrays or objects.
        Json *node = randomNode(tree, random);
        // The nesting is built as text, so no tree of that depth has to be made or written here.
        // With depth 2 and objects, the node becomes {"data":{"data":1}}.
        const int depth = std::uniform_int_distribution<int>(100, 20000)(random);
        const bool objects = std::uniform_int_distribution<int>(0, 1)(random);
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += objects ? "{\"data\":" : "[";
            close += objects ? "}" : "]";
        }
        const std::string placeholder = "\"\\u0001deep\\u0001\"";
        *node = "\u0001deep\u0001";
        std::string text = tree.dump();
        const size_t at = text.find(placeholder);
        text.replace(at, placeholder.size(), open + "1" + close);
        return QByteArray::fromStdString(text);
    }
    QByteArray bytes = QByteArray::fromStdString(tree.dump());
    if (kind == 4 && !bytes.isEmpty()) {
        // Keeps from 0 to size - 1 bytes: at least one byte is always lost, and an empty body is
        // possible.
        bytes.truncate(std::uniform_int_distribution<qsizetype>(0, bytes.size() - 1)(random));
    } else if (kind == 5) {
        static const QByteArray kInvalid[] = {"\xff", "\xc3\x28", "\xe2\x82", "\xf0\x28\x8c\xbc", "\xc0\xaf", "\xed\xa0\x80"};
        for (int i = std::uniform_int_distribution<int>(1, 3)(random); i > 0; --i) {
            // Any position counts, including before the first and after the last byte, so the
            // bytes land between tokens as well as inside strings.
            const qsizetype at = std::uniform_int_distribution<qsizetype>(0, bytes.size())(random);
            bytes.insert(at, kInvalid[std::uniform_int_distribution<size_t>(0, std::size(kInvalid) - 1)(random)]);
        }
    } else if (kind == 6) {
        // Two at once: a swapped type under a dropped key's neighbour, then the text cut.
        *randomNode(tree, random) = otherType(Json::object(), random);
        // Written out again because the tree changed after the first dump. In half the cases the
        // text then loses between one byte and half its length: 100 bytes keep 50 to 99.
        bytes = QByteArray::fromStdString(tree.dump());
        if (std::uniform_int_distribution<int>(0, 1)(random))
            bytes.chop(std::uniform_int_distribution<qsizetype>(1, std::max<qsizetype>(1, bytes.size() / 2))(random));
    }
    return bytes;
}

// --- What the screens read of the results ---

// Keeps the readers' results alive, so nothing is optimised away. Unsigned, so that adding up the
// huge numbers of a damaged answer wraps instead of overflowing.
quint64 g_sink = 0;

void sink(std::integral auto value)
{
    g_sink += quint64(value);
}

// Adds the bit pattern and not the value, since converting a double such as 1e308 to an integer is
// undefined.
void sink(double value)
{
    g_sink += std::bit_cast<quint64>(value);
}

// Needs at least two values, so a single one goes to the overloads above and this one cannot call
// itself without end.
void sink(auto... values)
    requires(sizeof...(values) > 1)
{
    (sink(values), ...);
}

void readRecord(const Resource &r, int depth = 0)
{
    sink(r.id(), r.year(), r.runtimeSeconds(), r.postCount(), r.rating());
    sink(r.title().size(), r.originalTitle().size(), r.plot().size(), r.slug().size(), r.postType().size());
    sink(r.poster().size(), r.cover().size(), r.image(QStringLiteral("poster"), QStringLiteral("cover")).size());
    sink(r.firstString({"name", "title", "body"}).size(), r.flags().size());
    sink(heroTypeLabel(r).size(), updatedSeriesInfo(r).size(), homeGenreLabel(r).size(), collectionImages(r).size());
    sink(commentUser(r).size(), commentAvatar(r).size(), commentDate(r).size(), commentText(r).size(),
         commentRating(r).size(), commentLikes(r), commentDislikes(r), commentIsSpoiler(r));
    sink(watchHistoryPositionSeconds(r));
    const Resource file = watchHistoryFile(r);
    const Resource post = watchHistoryPost(r);
    sink(watchHistoryDurationSeconds(r, file, post), lastPlaybackMetadata(file).size());
    sink(downloadQualityLabel(r).size(), downloadFileTypeKey(r).size());
    // The top record has depth 0, so at most four levels are read. Lists nested deeper in a
    // damaged answer do not multiply the work.
    if (depth >= 3)
        return;
    for (const auto &list : {r.genres(), r.collections(), r.postThumbnails(), r.posts(), r.cast(), commentReplies(r)}) {
        for (const Resource &child : list)
            readRecord(child, depth + 1);
    }
}

void readList(const ResourceList &list)
{
    for (const Resource &r : list)
        readRecord(r);
    // Every list goes through the home screen's readers, whichever operation it came from, so they
    // also meet records that are not sections.
    const ResourceList kept = keptHomeSections(list);
    for (const Resource &section : kept)
        sink(int(homeSectionKind(section)), isCollectionSection(section));
    sink(homeHeroPosts(list).size(), watchHistoryImageUrl(list, {"poster", "cover"}).size());
}

void readFiles(const Json &answer)
{
    for (const DownloadGroup &group : buildDownloadGroups(answer, QStringLiteral("عنوان")))
        sink(group.title.size());
    // Starting at depth 3 reads each file's own fields but none of its child lists.
    for (const Resource &file : flattenResources(answer))
        readRecord(file, 3);
}

using Operation = std::function<QCoro::Task<>(ApiClient &)>;

struct NamedOperation {
    const char *name;
    Operation run;
};

// An error from the client is rethrown by co_await and passes through to mutate(), which counts
// it. The same holds for the two wrappers below.
QCoro::Task<> listOf(QCoro::Task<ResourceList> task)
{
    readList(co_await std::move(task));
}

QCoro::Task<> recordOf(QCoro::Task<Resource> task)
{
    readRecord(co_await std::move(task));
}

QCoro::Task<> jsonOf(QCoro::Task<Json> task)
{
    // The same answer is read twice: as download files, and as a single record.
    const Json answer = co_await std::move(task);
    readFiles(answer);
    readRecord(Resource::fromJson(answer));
}

// Each operation the stand-in answers, with arguments it knows.
const std::vector<NamedOperation> &operations()
{
    // The position in this list is the test's row index and part of its seed. A new entry at the
    // end leaves the others' damage as it was; one in the middle shifts all that follow.
    static const std::vector<NamedOperation> all = {
        {"latestAppVersion", [](ApiClient &c) { return recordOf(c.latestAppVersion()); }},
        {"mainPageLists", [](ApiClient &c) { return listOf(c.mainPageLists()); }},
        {"post", [](ApiClient &c) { return recordOf(c.post(QStringLiteral("silent-harbor"))); }},
        {"relatedPosts", [](ApiClient &c) { return listOf(c.relatedPosts(101)); }},
        {"postComments", [](ApiClient &c) { return listOf(c.postComments(QStringLiteral("silent-harbor"))); }},
        {"me", [](ApiClient &c) { return recordOf(c.me()); }},
        {"file", [](ApiClient &c) { return recordOf(c.file(20111)); }},
        {"postFiles", [](ApiClient &c) { return jsonOf(c.postFiles(202)); }},
        {"postStatus", [](ApiClient &c) { return recordOf(c.postStatus(101)); }},
        {"watchHistory", [](ApiClient &c) { return listOf(c.watchHistory(true)); }},
        {"markPost", [](ApiClient &c) { return jsonOf(c.markPost(101)); }},
        {"followPost", [](ApiClient &c) { return jsonOf(c.followPost(101)); }},
        {"addComment", [](ApiClient &c) { return jsonOf(c.addComment(101, QStringLiteral("متن"), false, 5)); }},
        {"likeComment", [](ApiClient &c) { return jsonOf(c.likeComment(501)); }},
        {"saveWatchHistory", [](ApiClient &c) { return jsonOf(c.saveWatchHistory(20111, 30)); }},
        {"forgotPassword", [](ApiClient &c) { return jsonOf(c.forgotPassword(QStringLiteral("demo@corvane.test"))); }},
        {"createAndroidTvLoginToken", [](ApiClient &c) { return jsonOf(c.createAndroidTvLoginToken()); }},
        {"login", [](ApiClient &c) {
             return recordOf(c.login(QStringLiteral("demo@corvane.test"), QStringLiteral("corvane-demo")));
         }},
    };
    return all;
}

struct Counts {
    int read = 0;
    int refused = 0;
    int unclear = 0;   // failed without a message, or with something other than an exception
};

// The parameters are references held across suspensions, so the caller has to keep the client, the
// network and the operation alive until the task is done, as the test does by waiting for it.
QCoro::Task<Counts> mutate(ApiClient &client, CannedNetwork &network, const NamedOperation &operation, unsigned seed)
{
    Counts counts;
    // A recorded body that is not JSON is replaced by an empty object, so there is still something
    // to damage.
    const std::optional<Json> original = jsonParse(network.recorded.body);
    std::mt19937 random(seed);
    network.recording = false;
    const int total = mutationsPerOperation();
    for (int i = 0; i < total; ++i) {
        // Status and headers stay those of the good answer; only the body is damaged, so the
        // client treats it as a success and has to read it.
        network.next = network.recorded;
        network.next.body = mutated(original.value_or(Json::object()), random);
        try {
            co_await operation.run(client);
            ++counts.read;
        } catch (const std::exception &error) {
            // A message of nothing but white space tells the user nothing and counts as unclear,
            // which fails the test.
            if (QByteArray(error.what()).trimmed().isEmpty())
                ++counts.unclear;
            else
                ++counts.refused;
        } catch (...) {
            ++counts.unclear;
        }
    }
    co_return counts;
}

} // namespace

class AnswerMutationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void damagedAnswersAreReadOrRefused_data()
    {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < operations().size(); ++i)
            QTest::newRow(operations()[i].name) << int(i);
    }

    void damagedAnswersAreReadOrRefused()
    {
        QFETCH(int, index);
        const NamedOperation &operation = operations()[size_t(index)];
        DevService::Settings settings;
        settings.port = 0;
        settings.account = {QStringLiteral("demo@corvane.test"), QStringLiteral("corvane-demo"), QStringLiteral("کاربر نمونه")};
        DevService service(settings);
        QVERIFY(service.isListening());
        CannedNetwork network;
        // The address is taken from the running service because the port is set to 0 above. The
        // network is declared before the client, so it outlives it.
        ApiClient client(service.apiBaseUrl().toString(), &network);
        // Signed in for the operations that need the account; the stand-in's own answer first.
        waitTask(client.login(settings.account.email, settings.account.password), 60s);
        waitTask(operation.run(client), 60s);
        // Damage to an error answer would only exercise the client's error path, so the undamaged
        // answer must be a success first.
        QVERIFY2(network.recorded.status >= 200 && network.recorded.status < 300,
                 qPrintable(QStringLiteral("the stand-in answered %1").arg(network.recorded.status)));

        const Counts counts = waitTask(mutate(client, network, operation, kSeed + unsigned(index)), 30min);
        qInfo("%s: %d read, %d refused with an error, %d unclear", operation.name, counts.read, counts.refused,
              counts.unclear);
        // Each mutation must end in exactly one of the three counts; a different sum means the
        // loop did not run to its end.
        QCOMPARE(counts.read + counts.refused + counts.unclear, mutationsPerOperation());
        QCOMPARE(counts.unclear, 0);
    }
};

APP_TEST_MAIN(AnswerMutationsTest)
#include "tst_answer_mutations.moc"
