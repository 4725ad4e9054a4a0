// A shown window that the window system never exposes is asked for again, with longer waits, until
// it is; one exposed, minimised or hidden by the application is left alone.
#include "expose_watch.h"
#include "test_main.h"
#include "wait.h"

#include <QTest>
#include <QWidget>

using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {
const ExposeWatchTimings kQuick{5ms, 20ms};
}

class ExposeWatchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aWindowNeverExposedIsShownAgainWithLongerWaits()
    {
        QWidget window;
        bool exposed = false;
        auto *watch = new ExposeWatch(&window, kQuick, [&] { return exposed; });
        window.show();
        QVERIFY(watch->isWaiting());
        QCOMPARE(watch->nextWait(), 5ms);
        QVERIFY(waitUntil([&] { return watch->retries() >= 3; }));
        QVERIFY(window.isVisible());
        QCOMPARE(watch->nextWait(), 20ms);   // 5, 10, 20, and no longer
        // Exposed at last: the watch stops, and only its timer could ask again.
        exposed = true;
        const int retries = watch->retries();
        QVERIFY(waitUntil([&] { return !watch->isWaiting(); }));
        QCOMPARE(watch->retries(), retries);
        QVERIFY(window.isVisible());
    }

    void aWindowExposedAtOnceIsLeftAlone()
    {
        QWidget window;
        auto *watch = new ExposeWatch(&window, kQuick);   // the window system's own answer
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(waitUntil([&] { return !watch->isWaiting(); }));
        QCOMPARE(watch->retries(), 0);
    }

    void unexposedOnPurposeIsNotShownAgain_data()
    {
        QTest::addColumn<bool>("minimise");
        QTest::newRow("minimised") << true;
        QTest::newRow("hidden by the application") << false;
    }

    void unexposedOnPurposeIsNotShownAgain()
    {
        QFETCH(bool, minimise);
        QWidget window;
        auto *watch = new ExposeWatch(&window, kQuick, [] { return false; });
        window.show();
        QVERIFY(watch->isWaiting());
        if (minimise)
            window.showMinimized();
        else
            window.hide();
        QVERIFY(waitUntil([&] { return !watch->isWaiting(); }));
        QCOMPARE(watch->retries(), 0);
        QCOMPARE(window.isVisible(), minimise);
        if (!minimise) {
            // Shown again by the application, it is watched again from the first wait.
            window.show();
            QVERIFY(watch->isWaiting());
            QCOMPARE(watch->nextWait(), 5ms);
        }
    }
};

APP_TEST_MAIN(ExposeWatchTest)
#include "tst_expose_watch.moc"
