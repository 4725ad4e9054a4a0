#include "test_main.h"

#include "core/app_logger.h"
#include "core/async.h"
#include "platform/known_folders.h"
#include "shell/screen_registry.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>
#endif

namespace testsupport {
namespace {
TestEnvironment *g_current = nullptr;

QMap<QString, ChildMain> &children()
{
    static QMap<QString, ChildMain> map;
    return map;
}

// A child inherits its parent's folders through the environment, so both see one store.
const char kRootVariable[] = "CORVANE_TEST_ROOT";
} // namespace

TestEnvironment::TestEnvironment()
{
    g_current = this;
    QString root = qEnvironmentVariable(kRootVariable);
    if (root.isEmpty()) {
        root = m_dir.path();
        qputenv(kRootVariable, root.toUtf8());
    }
    const QString home = root + QStringLiteral("/home");
    for (const char *sub : {"/home", "/home/.local/share", "/home/.config", "/home/.cache", "/home/Downloads",
                            "/tmp", "/logs"})
        QDir().mkpath(root + QLatin1String(sub));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toUtf8());
    // Links a test opens for real go to a desktop opener that opens nothing, never to the browser of
    // the machine the suite runs on.
    const QString bin = root + QStringLiteral("/bin");
    QFile opener(bin + QStringLiteral("/xdg-open"));
    if (QDir().mkpath(bin) && !opener.exists() && opener.open(QIODevice::WriteOnly)) {
        opener.write("#!/bin/sh\nexit 3\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    if (!path.startsWith(QFile::encodeName(bin) + ':'))
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void TestEnvironment::applicationCreated()
{
    KnownFolders::ensureApplicationIdentity();
    appLogger().setDirectoryOverride(logFolder());
    installFeatureHooks();
}

QString TestEnvironment::logFolder() const
{
    return qEnvironmentVariable(kRootVariable) + QStringLiteral("/logs");
}

TestEnvironment *TestEnvironment::current()
{
    return g_current;
}

void registerChild(const char *name, ChildMain function)
{
    children().insert(QString::fromUtf8(name), function);
}

int runChildIfRequested(int argc, char **argv)
{
    if (argc < 3 || qstrcmp(argv[1], "--child") != 0)
        return -1;
    const auto function = children().value(QString::fromLocal8Bit(argv[2]));
    if (!function)
        return 97;
    QStringList arguments;
    for (int i = 3; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return function(arguments);
}

QStringList childArguments(const QString &name, const QStringList &arguments)
{
    return QStringList{QStringLiteral("--child"), name} + arguments;
}

#if defined(__SANITIZE_ADDRESS__)
namespace {

// A leak of a library unloaded before the check at exit (a GL driver the toolkit closes with its
// display) is reported without a name, which no suppression can match: keep every loaded library
// loaded to the end. Opened after the walk, not inside it, which holds the loader's lock.
void keepLoadedLibraries()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string> *>(found)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string &name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace
#endif

int finishRun(int code)
{
    endPendingWaits();
#if defined(__SANITIZE_ADDRESS__)
    keepLoadedLibraries();
#endif
    return code;
}

} // namespace testsupport
