/*
 * Replaces the desktop's link opener with a small shell script and captures what the process
 * prints meanwhile. FakeDesktopOpener saves and swaps environment variables, and its script leaves
 * the link, and in one mode its process id, as files in a temporary folder that the accessors read
 * back. ErrorStreamCapture points descriptor 2 at a file and adds a Qt message handler. Both
 * change process-wide state and undo it in their destructors, so their lifetimes must enclose the
 * code under test.
 */
#include "desktop_opener.h"

#include "wait.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace testsupport {
namespace {

const char kLinkFile[] = "handed-link";
const char kPidFile[] = "opener-pid";

// The stand-in uses only the shell's own commands: PATH holds nothing but itself.
QByteArray script(FakeDesktopOpener::Mode mode, const QString &folder)
{
    using Mode = FakeDesktopOpener::Mode;
    const QByteArray dir = QFile::encodeName(folder);
    QByteArray text = "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + dir + "/" + kLinkFile + "'\n";
    // exec keeps the process id, so the number written from $$ is that of the sleep itself and a
    // signal ends it directly. The full path is needed because PATH holds no sleep.
    if (mode == Mode::lingering)
        return text + "printf '%s\\n' \"$$\" > '" + dir + "/" + kPidFile + "'\nexec /bin/sleep 120\n";
    text += "echo \"xdg-open: no method available for opening '$1'\" >&2\necho \"opening $1\"\n";
    return text + (mode == Mode::failing ? "exit 3\n" : "exit 0\n");
}

// An empty optional means the variable was unset, which differs from set but empty; restore needs
// that to put back exactly what was there.
std::optional<QByteArray> take(const char *name)
{
    std::optional<QByteArray> value;
    if (qEnvironmentVariableIsSet(name))
        value = qgetenv(name);
    qunsetenv(name);
    return value;
}

void restore(const char *name, const std::optional<QByteArray> &value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

QMutex g_messagesMutex;
// Room for one capture at a time: a second one alive would replace this buffer, and its previous
// handler would be recordMessage itself.
QByteArray *g_messages = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // Qt may call the handler from other threads. The lock ends before the previous handler
        // runs, so a message logged from in there cannot deadlock.
        QMutexLocker lock(&g_messagesMutex);
        if (g_messages)
            *g_messages += message.toUtf8() + '\n';
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

FakeDesktopOpener::FakeDesktopOpener(Mode mode) : m_mode(mode)
{
    m_path = take("PATH");
    m_browser = take("BROWSER");
    m_defaultBrowser = take("DEFAULT_BROWSER");
    qputenv("PATH", QFile::encodeName(m_dir.path()));
    // PATH already points at the empty folder, so no opener can be found.
    if (mode == Mode::missing)
        return;
    const QString name = mode == Mode::browserVariable ? QStringLiteral("some-browser") : QStringLiteral("xdg-open");
    QFile file(QDir(m_dir.path()).filePath(name));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(script(mode, m_dir.path()));
        file.close();
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (mode == Mode::browserVariable)
        qputenv("BROWSER", QFile::encodeName(file.fileName()));
}

qint64 FakeDesktopOpener::lingeringPid() const
{
    QFile pidFile(QDir(m_dir.path()).filePath(QString::fromLatin1(kPidFile)));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = pidFile.readAll().trimmed().toLongLong(&ok);
    // For kill, 0 and negative numbers address process groups and 1 is the init process, so such
    // values count as no process.
    return ok && pid > 1 ? pid : 0;
}

bool FakeDesktopOpener::endLingering()
{
#if defined(Q_OS_UNIX)
    const qint64 pid = lingeringPid();
    if (pid == 0)
        return true;
    ::kill(pid_t(pid), SIGTERM);
    // Gone once reaped: until then it is a zombie, which still answers.
    return waitUntil([pid] { return ::kill(pid_t(pid), 0) != 0; }, std::chrono::seconds(20));
#else
    return true;
#endif
}

FakeDesktopOpener::~FakeDesktopOpener()
{
#if defined(Q_OS_UNIX)
    // The pid file is still readable here, because m_dir is destroyed after this body has run.
    if (const qint64 pid = lingeringPid())
        ::kill(pid_t(pid), SIGTERM);
#endif
    restore("PATH", m_path);
    restore("BROWSER", m_browser);
    restore("DEFAULT_BROWSER", m_defaultBrowser);
}

QString FakeDesktopOpener::handedLink() const
{
    QFile file(QDir(m_dir.path()).filePath(QString::fromLatin1(kLinkFile)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

ErrorStreamCapture::ErrorStreamCapture()
{
#if defined(Q_OS_UNIX)
    // Text buffered before the capture goes to the old stream, not into the file.
    fflush(stderr);
    const QByteArray path = QFile::encodeName(QDir(m_dir.path()).filePath(QStringLiteral("stderr")));
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file >= 0) {
        // Stays -1 when the file could not be opened, which tells the destructor to leave the
        // descriptor alone.
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
#endif
    QMutexLocker lock(&g_messagesMutex);
    g_messages = new QByteArray;
    g_previousHandler = qInstallMessageHandler(recordMessage);
}

ErrorStreamCapture::~ErrorStreamCapture()
{
    // Handler first, buffer second: a message already on its way in another thread then finds
    // either the buffer or null, under the lock.
    qInstallMessageHandler(g_previousHandler);
    {
        QMutexLocker lock(&g_messagesMutex);
        delete g_messages;
        g_messages = nullptr;
        g_previousHandler = nullptr;
    }
#if defined(Q_OS_UNIX)
    fflush(stderr);
    if (m_saved >= 0) {
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
#endif
}

QByteArray ErrorStreamCapture::text() const
{
    fflush(stderr);
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("stderr")));
    QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QMutexLocker lock(&g_messagesMutex);
    // A message the previous handler also printed to the error stream can appear twice, once from
    // the file and once from here.
    if (g_messages)
        text += *g_messages;
    return text;
}

} // namespace testsupport
