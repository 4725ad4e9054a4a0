#include "core/app_logger.h"

#include "core/async.h"
#include "core/owner_only_file.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QRegularExpression>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr qsizetype kMaxLineBytes = 16384;
constexpr qsizetype kMaxOverlongMessage = 512;
constexpr qsizetype kMaxText = 8192;
constexpr qint64 kRotationBytes = 262144;
// At exit the worker gets this long to write what is still queued; after that it is parked.
constexpr auto kExitDrainLimit = 1000ms;

constexpr const char *kSecretKeys[] = {"authorization", "token", "password", "file_url", "payment_url",
                                       "firebase_token"};

enum class Level { Info, Warn, Error };

const char *levelName(Level level)
{
    switch (level) {
    case Level::Info:
        return "INFO";
    case Level::Warn:
        return "WARN";
    case Level::Error:
        return "ERROR";
    }
    return "INFO";
}

struct Entry {
    qint64 microsSinceEpoch = 0;
    Level level = Level::Info;
    QString message;
    Json data;
    QString folder;
    bool hasException = false;
    std::optional<QString> exceptionText;
    std::exception_ptr exception;
    std::optional<QString> stackTrace;
    // Set on a flush marker, which writes nothing.
    std::shared_ptr<QPromise<void>> flushed;
};

qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString boundedText(const QString &text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    return text.left(max) + QChar(0x2026);
}

void boundUtf8InPlace(std::string &text)
{
    // A UTF-16 text never has more code units than its UTF-8 form has bytes.
    if (qsizetype(text.size()) <= kMaxText)
        return;
    const QString wide = toQString(text);
    if (wide.size() > kMaxText)
        text = toStd(boundedText(wide, kMaxText));
}

// Whether a text value could hold something safeText takes out: a link, a secret's name or a
// bearer token. Most values are short words and paths, which are left as they are.
bool mayHoldSecret(const std::string &text)
{
    if (qsizetype(text.size()) > kMaxText)
        return true;
    std::string lower(text);
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char *word : {"://", "bearer", "authorization", "token", "password", "file_url", "payment_url"}) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

bool isSecretKey(const std::string &key)
{
    if (key.size() > 64)
        return false;
    const QString wide = toQString(key);
    for (const char *secret : kSecretKeys) {
        if (wide.compare(QLatin1String(secret), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A secret's name, then ":" or "=", then its value up to the next comma or space; a "Bearer"
// value takes the following word along, so the token itself goes too.
const QRegularExpression &secretInText()
{
    static const auto *pattern = new QRegularExpression(
        QStringLiteral(R"((authorization|token|password|file_url|payment_url)\s*[:=]\s*(?:bearer\s+[^,\s]+|[^,\s]+))"),
        QRegularExpression::CaseInsensitiveOption);
    return *pattern;
}

const QRegularExpression &bareBearer()
{
    static const auto *pattern = new QRegularExpression(QStringLiteral(R"(\b(bearer)\s+(?!<redacted>)[^,\s]+)"),
                                                        QRegularExpression::CaseInsensitiveOption);
    return *pattern;
}

// Where a link begins: its scheme and "://".
const QRegularExpression &linkStart()
{
    static const auto *pattern =
        new QRegularExpression(QStringLiteral(R"(\b[a-z][a-z0-9+.\-]*://)"), QRegularExpression::CaseInsensitiveOption);
    return *pattern;
}

// The user part of any link ("user:password@" before the host).
const QRegularExpression &userInLink()
{
    static const auto *pattern = new QRegularExpression(
        QStringLiteral(R"(\b([a-z][a-z0-9+.\-]*://)[^\s/?#@"'<>]*@)"), QRegularExpression::CaseInsensitiveOption);
    return *pattern;
}

// A link keeps its scheme, host and path; from its query or fragment on, the text goes. A link may be
// written decoded (the toolkit names the links it could not open so), and then its query holds
// spaces and quotes like the text around it: where it ends cannot be told, so nothing after the
// path is kept, whatever it holds. A decoded path may hold spaces too, so the path runs to the first
// "?" or "#" after the link's start.
void cutLinkQueries(QString &text)
{
    const QRegularExpressionMatch start = linkStart().match(text);
    if (!start.hasMatch())
        return;
    for (qsizetype i = start.capturedEnd(); i < text.size(); ++i) {
        if (text[i] == QLatin1Char('?') || text[i] == QLatin1Char('#')) {
            text.truncate(i);
            return;
        }
    }
}

// Free text with its secrets taken out: named secrets and bearer tokens become "<redacted>", and a
// link keeps its host and path only (a signed download link or a one-time sign-in link carries its
// secret in the query). Any thread: the patterns are only read. They are never destroyed, as the
// worker may still write while the process's statics are torn down.
QString safeText(const QString &text)
{
    QString result = text;
    if (result.contains(QLatin1String("://"))) {
        cutLinkQueries(result);
        result.replace(userInLink(), QStringLiteral("\\1"));
    }
    result.replace(secretInText(), QStringLiteral("\\1=<redacted>"));
    // A bearer token without a header name in front (a dumped request, say) must not survive either.
    result.replace(bareBearer(), QStringLiteral("\\1 <redacted>"));
    return boundedText(result, kMaxText);
}

void sanitizeInPlace(Json &value)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretKey(it.key()))
                *it = "<redacted>";
            else
                sanitizeInPlace(*it);
        }
    } else if (value.is_array()) {
        for (auto &element : value)
            sanitizeInPlace(element);
    } else if (value.is_string()) {
        std::string &text = value.get_ref<std::string &>();
        if (mayHoldSecret(text))
            text = toStd(safeText(toQString(text)));
        else
            boundUtf8InPlace(text);
    }
}

// Formats and appends entries. Lives on the worker thread only.
class Writer {
public:
    void write(Entry &entry, std::chrono::milliseconds delay)
    {
        try {
            if (entry.flushed) {
                close();
                entry.flushed->finish();
                return;
            }
            const QByteArray line = format(entry);
            if (delay > 0ms)
                std::this_thread::sleep_for(delay);
            append(entry.folder, line);
        } catch (...) {
            // The entry is lost; the next one starts from a closed file.
            close();
        }
    }

    void close()
    {
        if (m_file.isOpen())
            m_file.close();
        m_openFolder.clear();
    }

private:
    QByteArray timeText(qint64 micros)
    {
        qint64 seconds = micros / 1000000;
        qint64 fraction = micros % 1000000;
        if (fraction < 0) {
            fraction += 1000000;
            --seconds;
        }
        // Zone changes fall on whole seconds, so the date and time of one second can be reused.
        if (seconds != m_cachedSecond || m_cachedSecondText.isEmpty()) {
            m_cachedSecond = seconds;
            m_cachedSecondText = QDateTime::fromSecsSinceEpoch(seconds)
                                     .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
                                     .toLatin1();
        }
        return m_cachedSecondText + '.' + QByteArray::number(fraction).rightJustified(6, '0');
    }

    QByteArray format(Entry &entry)
    {
        Json data = entry.data.is_object() ? std::move(entry.data) : Json::object();
        if (entry.hasException) {
            const QString text = entry.exceptionText ? *entry.exceptionText : describeException(entry.exception);
            data["exception"] = toStd(safeText(text));
        }
        if (entry.stackTrace)
            data["stack"] = toStd(safeText(*entry.stackTrace));

        const QByteArray head = timeText(entry.microsSinceEpoch) + " [" + levelName(entry.level) + "] ";
        QByteArray line = head + safeText(entry.message.trimmed()).toUtf8();
        if (!data.empty()) {
            sanitizeInPlace(data);
            line += ' ';
            line += QByteArray::fromStdString(jsonDumpUtf8(data));
        }
        line += '\n';
        if (line.size() <= kMaxLineBytes)
            return line;

        const Json marker{{"truncated", true}, {"original_bytes", line.size()}};
        return head + boundedText(safeText(entry.message), kMaxOverlongMessage).toUtf8() + ' '
               + QByteArray::fromStdString(jsonDumpUtf8(marker)) + '\n';
    }

    bool open(const QString &folder)
    {
        if (m_file.isOpen() && m_openFolder == folder)
            return true;
        close();
        if (folder.isEmpty())
            return false;
        const QDir dir(folder);
        if (!dir.exists() && !makeOwnerOnlyPath(folder))
            return false;
        m_file.setFileName(dir.filePath(QStringLiteral("corvane.log")));
        // Unbuffered append: each line reaches the file in one write, so another process's lines
        // land between ours, never inside them. The log tells what the user did: theirs alone, also
        // when an older run left it readable.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)
            || !restrictToOwner(m_file)) {
            m_file.close();
            return false;
        }
        m_openFolder = folder;
        return true;
    }

    void append(const QString &folder, const QByteArray &line)
    {
        if (!open(folder))
            return;
        const qint64 size = m_file.size();
        if (size + line.size() > kRotationBytes) {
            close();
            if (!rotate(folder, size) || !open(folder))
                return;
        }
        if (m_file.write(line) != line.size())
            close();
    }

    // Keeps the newest whole lines of the current log, at most kRotationBytes, as the earlier
    // generation and empties the current log.
    static bool rotate(const QString &folder, qint64 size)
    {
        const QDir dir(folder);
        const QString currentPath = dir.filePath(QStringLiteral("corvane.log"));
        QByteArray kept;
        {
            QFile current(currentPath);
            if (!current.open(QIODevice::ReadOnly))
                return false;
            const qint64 start = size <= kRotationBytes ? 0 : size - kRotationBytes;
            if (!current.seek(start))
                return false;
            kept = current.read(kRotationBytes);
            if (current.error() != QFileDevice::NoError)
                return false;
            if (start > 0) {
                const qsizetype lineFeed = kept.indexOf('\n');
                kept = lineFeed < 0 ? QByteArray() : kept.mid(lineFeed + 1);
            }
        }
        {
            QFile previous(dir.filePath(QStringLiteral("corvane.log.1")));
            if (!previous.open(QIODevice::WriteOnly | QIODevice::Truncate) || !restrictToOwner(previous))
                return false;
            if (previous.write(kept) != kept.size() || !previous.flush())
                return false;
        }
        QFile current(currentPath);
        return current.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }

    QFile m_file;
    QString m_openFolder;
    qint64 m_cachedSecond = 0;
    QByteArray m_cachedSecondText;
};

} // namespace

struct AppLogger::Private {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Entry> queue;
    bool workerStarted = false;
    bool busy = false;
    // No more entries are taken once the process is ending.
    bool stopping = false;
    // The worker stops touching anything; set after the drain at exit.
    std::atomic<bool> stopped = false;
    QString directoryOverride;
    QString executableFolder;
    std::chrono::milliseconds writeDelay{0};
    std::atomic<bool> writesHeld = false;

    QString folderLocked()
    {
        if (!directoryOverride.isEmpty())
            return directoryOverride;
        if (executableFolder.isEmpty() && QCoreApplication::instance())
            executableFolder = QCoreApplication::applicationDirPath();
        return executableFolder;
    }

    void enqueue(Entry &&entry)
    {
        std::unique_lock lock(mutex);
        if (stopping || !startWorkerLocked()) {
            lock.unlock();
            if (entry.flushed)
                entry.flushed->finish();
            return;
        }
        if (!entry.flushed)
            entry.folder = folderLocked();
        const bool wasEmpty = queue.empty();
        queue.push_back(std::move(entry));
        if (wasEmpty)
            wake.notify_one();
    }

    bool startWorkerLocked()
    {
        if (workerStarted)
            return true;
        try {
            // Detached: the instance is never destroyed, so the worker never outlives its state.
            std::thread([this] { run(); }).detach();
        } catch (...) {
            return false;
        }
        workerStarted = true;
        // Whichever comes first: the application object's end or the process's.
        constexpr auto shutDownAtExit = [] { AppLogger::instance().d->shutDown(); };
        qAddPostRoutine(shutDownAtExit);
        std::atexit(shutDownAtExit);
        return true;
    }

    void run()
    {
        Writer writer;
        for (;;) {
            std::deque<Entry> batch;
            std::chrono::milliseconds delay;
            {
                std::unique_lock lock(mutex);
                busy = false;
                idle.notify_all();
                wake.wait(lock, [this] { return !queue.empty() || stopped; });
                if (stopped)
                    park(lock);
                batch.swap(queue);
                busy = true;
                delay = writeDelay;
            }
            for (auto &entry : batch) {
                if (writesHeld) {
                    std::unique_lock lock(mutex);
                    wake.wait(lock, [this] { return !writesHeld || stopped; });
                }
                if (stopped) {
                    std::unique_lock lock(mutex);
                    park(lock);
                }
                writer.write(entry, delay);
            }
            writer.close();
        }
    }

    // The process is ending: stay out of Qt's and the runtime's teardown until it is gone.
    [[noreturn]] void park(std::unique_lock<std::mutex> &lock)
    {
        for (;;)
            wake.wait(lock);
    }

    void shutDown()
    {
        std::unique_lock lock(mutex);
        if (stopping)
            return;
        stopping = true;
        if (workerStarted)
            idle.wait_for(lock, kExitDrainLimit, [this] { return queue.empty() && !busy; });
        stopped = true;
        wake.notify_all();
    }
};

AppLogger::AppLogger() : d(new Private) {}

AppLogger &AppLogger::instance()
{
    static AppLogger *const logger = new AppLogger;
    return *logger;
}

namespace {
Entry makeEntry(Level level, const QString &message, Json &&data)
{
    Entry entry;
    entry.microsSinceEpoch = nowMicros();
    entry.level = level;
    entry.message = message;
    entry.data = std::move(data);
    return entry;
}
} // namespace

QCoro::Task<> AppLogger::initialize()
{
    try {
        info(QStringLiteral("logger initialized"), Json{{"directory", toStd(directory())}});
    } catch (...) {
    }
    co_await flush();
}

void AppLogger::info(const QString &message, Json data)
{
    try {
        d->enqueue(makeEntry(Level::Info, message, std::move(data)));
    } catch (...) {
    }
}

void AppLogger::warning(const QString &message, Json data)
{
    try {
        d->enqueue(makeEntry(Level::Warn, message, std::move(data)));
    } catch (...) {
    }
}

void AppLogger::error(const QString &message, Json data, std::optional<QString> exception,
                      std::optional<QString> stackTrace)
{
    try {
        Entry entry = makeEntry(Level::Error, message, std::move(data));
        entry.hasException = exception.has_value();
        entry.exceptionText = std::move(exception);
        entry.stackTrace = std::move(stackTrace);
        d->enqueue(std::move(entry));
    } catch (...) {
    }
}

void AppLogger::error(const QString &message, Json data, std::exception_ptr exception,
                      std::optional<QString> stackTrace)
{
    try {
        Entry entry = makeEntry(Level::Error, message, std::move(data));
        // Described on the worker: the caller pays only for keeping the failure alive.
        entry.hasException = bool(exception);
        entry.exception = std::move(exception);
        entry.stackTrace = std::move(stackTrace);
        d->enqueue(std::move(entry));
    } catch (...) {
    }
}

QString AppLogger::redacted(const QString &text)
{
    try {
        return mayHoldSecret(toStd(text)) ? safeText(text) : text;
    } catch (...) {
        // Out of memory: nothing of the text, rather than all of it.
        return QString();
    }
}

void AppLogger::toolkitMessage(QtMsgType type, const char *category, const QString &message)
{
    try {
        const bool uncategorised = !category || qstrcmp(category, "default") == 0;
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            // The toolkit reports no stack with its messages, so none is logged.
            error(QStringLiteral("uncaught toolkit error"), Json{{"library", uncategorised ? "Qt" : category}},
                  std::optional<QString>(message));
            return;
        }
        const char *kind = type == QtDebugMsg ? "debug" : type == QtInfoMsg ? "info" : "warning";
        warning(QStringLiteral("toolkit message"),
                Json{{"category", uncategorised ? "default" : category}, {"type", kind}, {"text", toStd(message)}});
    } catch (...) {
    }
}

QCoro::Task<> AppLogger::flush()
{
    QFuture<void> written;
    try {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        written = promise->future();
        Entry marker;
        marker.flushed = std::move(promise);
        d->enqueue(std::move(marker));
    } catch (...) {
        co_return;
    }
    try {
        co_await written;
    } catch (...) {
    }
}

void AppLogger::setDirectoryOverride(const QString &folder)
{
    std::lock_guard lock(d->mutex);
    d->directoryOverride = folder;
}

QString AppLogger::directory() const
{
    std::lock_guard lock(d->mutex);
    return d->folderLocked();
}

void AppLogger::setWriteDelayForTesting(std::chrono::milliseconds delay)
{
    std::lock_guard lock(d->mutex);
    d->writeDelay = delay;
}

void AppLogger::holdWritesForTesting(bool held)
{
    {
        std::lock_guard lock(d->mutex);
        d->writesHeld = held;
    }
    d->wake.notify_all();
}
