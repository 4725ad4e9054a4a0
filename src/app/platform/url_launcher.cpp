#include "platform/url_launcher.h"

#include "core/app_logger.h"
#include "core/signal_wait.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace UrlLauncher {
namespace {
Opener &opener()
{
    static Opener slot;
    return slot;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// An opener still running after this long has a browser in front of it (an opener that runs the
// browser in the foreground lives as long as the browser): the link is open. One that finds no
// browser gives up well within it.
constexpr std::chrono::milliseconds kOpenerVerdict{3000};

// The program that hands a link to the desktop's browser, looked for as the toolkit does: the
// desktop's opener, then a browser the environment names, then a few browsers by name. Empty when
// there is none.
QString openerProgram()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    for (const char *variable : {"DEFAULT_BROWSER", "BROWSER"}) {
        if (!found.isEmpty())
            break;
        const QString named = qEnvironmentVariable(variable);
        if (!named.isEmpty())
            found = QStandardPaths::findExecutable(named);
    }
    for (const char *browser : {"google-chrome", "firefox", "mozilla", "opera"}) {
        if (!found.isEmpty())
            break;
        found = QStandardPaths::findExecutable(QString::fromLatin1(browser));
    }
    return found;
}

void logFailure(const QUrl &url, const char *reason, const Json &more = Json::object())
{
    // The host only: the rest of a link may be what makes it one-time.
    Json data{{"host", toStd(url.host())}, {"reason", reason}};
    data.update(more);
    appLogger().warning(QStringLiteral("url open failed"), std::move(data));
}

// The opener gets none of our streams: what it prints (the whole link, as the desktop's opener does
// when it finds no browser) would reach the user's terminal, or a log that keeps it, unredacted. It
// answers by its exit: 0 opened, anything else did not.
QCoro::Task<bool> runOpener(QUrl url)
{
    const QString program = openerProgram();
    if (program.isEmpty()) {
        logFailure(url, "no_opener");
        co_return false;
    }
    // Not parented: an opener still running when the program ends must keep running, with the
    // browser it started.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    const QDeadlineTimer verdict(kOpenerVerdict);
    while (process->state() != QProcess::NotRunning) {
        auto changed = waitForSignal(process, &QProcess::stateChanged, std::chrono::milliseconds(verdict.remainingTime()));
        if (!co_await std::move(changed))
            break;
    }
    if (process->state() != QProcess::NotRunning) {
        // Gone with the browser, whenever that is.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        co_return true;
    }
    process->deleteLater();
    if (process->error() == QProcess::FailedToStart) {
        logFailure(url, "not_started");
        co_return false;
    }
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (!opened)
        logFailure(url, "opener_failed", {{"exit_code", process->exitCode()}});
    co_return opened;
}
#endif
} // namespace

bool isExternalWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QCoro::Task<bool> openExternal(QUrl url)
{
    if (!isExternalWebLink(url))
        co_return false;
    if (const Opener &replacement = opener())
        co_return replacement(url);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    co_return co_await runOpener(std::move(url));
#else
    // The system opens the link itself, with no process of ours in between.
    co_return QDesktopServices::openUrl(url);
#endif
}

void setOpenerForTests(Opener replacement)
{
    opener() = std::move(replacement);
}
} // namespace UrlLauncher
