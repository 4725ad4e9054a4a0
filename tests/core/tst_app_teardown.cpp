/*
 * Starts this same executable again as a child process, since the end of the application object
 * can only be watched in a process that really ends. The child prints one line for each destroyed
 * object, and the parent compares those lines, so their order is the order of destruction.
 */
#include "core/app_teardown.h"

#include "test_main.h"

#include <QProcess>

#include <cstdio>

namespace {

// Registers three objects, deletes the middle one itself, and returns: the application object then
// goes, and each remaining object says whether it went first.
int childRegistering(const QStringList &)
{
    QObject *older = new QObject;
    QObject *early = new QObject;
    QObject *newer = new QObject;
    for (auto [object, name] : {std::pair{older, "older"}, std::pair{early, "early"}, std::pair{newer, "newer"}}) {
        deleteBeforeApplicationEnds(object);
        // The handler owns a copy of the name, because two of the objects outlive this function.
        // instance() is null once the application object is gone, which tells "after" from
        // "before".
        QObject::connect(object, &QObject::destroyed, [name = QByteArray(name)] {
            std::printf("%s %s\n", name.constData(), QCoreApplication::instance() ? "before" : "after");
            std::fflush(stdout);
        });
    }
    // The registration must cope with an object that is already gone, or teardown would delete it
    // twice.
    delete early;
    return 0;
}

const bool kChildRegistered = (testsupport::registerChild("teardown", &childRegistering), true);

} // namespace

class TestAppTeardown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void objectsGoBeforeTheApplicationNewestFirst()
    {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments(testsupport::childArguments(QStringLiteral("teardown")));
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Registered as older, early, newer: early goes by hand, then newer, then older.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("early before"), QStringLiteral("newer before"),
                              QStringLiteral("older before")}));
    }
};

APP_TEST_MAIN(TestAppTeardown)
#include "tst_app_teardown.moc"
