/*
 * Checks how a key press made under another keyboard layout is turned into the Qt key that the
 * same physical key carries on a Latin layout. Each row supplies the event's key, its native codes
 * and the scheme for reading them; the test body builds the event and compares the result.
 */
#include "shared/key_matching.h"
#include "test_main.h"

class KeyMatchingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyOnLatinLayout_data();
    void keyOnLatinLayout();
};

void KeyMatchingTest::keyOnLatinLayout_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<quint32>("virtualKey");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<int>("expected");
    const int x11 = int(NativeKeyScheme::XkbKeyCode);
    const int windows = int(NativeKeyScheme::WindowsVirtualKey);
    // Persian letters on the keys of F, S, [ and ] and on H; a German letter on [.
    const int beh = 0x0628, seen = 0x0633, jeem = 0x062C, tcheh = 0x0686, alef = 0x0627, uUmlaut = 0x00DC;
    QTest::newRow("F under Persian, X11") << beh << 41u << 0u << x11 << int(Qt::Key_F);
    QTest::newRow("F under Persian, Windows") << beh << 0x21u << 0x46u << windows << int(Qt::Key_F);
    QTest::newRow("S under Persian, X11") << seen << 39u << 0u << x11 << int(Qt::Key_S);
    QTest::newRow("S under Persian, Windows") << seen << 0x1Fu << 0x53u << windows << int(Qt::Key_S);
    QTest::newRow("[ under Persian, X11") << jeem << 34u << 0u << x11 << int(Qt::Key_BracketLeft);
    QTest::newRow("] under Persian, Windows") << tcheh << 0x1Bu << 0xDDu << windows << int(Qt::Key_BracketRight);
    // 0x21 is 33, whereas the X11 rows give F as 41. Under the X11 scheme neither this scan code
    // nor the virtual key 0x46 may yield F, so the Persian letter comes back unchanged.
    QTest::newRow("a Windows scan code is not an X11 key code") << beh << 0x21u << 0x46u << x11 << beh;
    QTest::newRow("a key that was not asked for") << alef << 43u << 0x48u << x11 << alef;
    QTest::newRow("a Latin layout keeps its letters") << int(Qt::Key_U) << 41u << 0x55u << x11 << int(Qt::Key_U);
    // Code 34 gave [ for the Persian letter above, yet here the German letter must survive
    // although [ is among the wanted keys.
    QTest::newRow("Latin-1 letters keep their meaning") << uUmlaut << 34u << 0xBAu << x11 << uUmlaut;
}

void KeyMatchingTest::keyOnLatinLayout()
{
    QFETCH(int, key);
    QFETCH(quint32, scanCode);
    QFETCH(quint32, virtualKey);
    QFETCH(int, scheme);
    QFETCH(int, expected);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, scanCode, virtualKey, 0, QString(QChar(key)));
    // The leading :: reaches the free function, which the test method of the same name would
    // otherwise hide.
    const int found = ::keyOnLatinLayout(event, {Qt::Key_F, Qt::Key_S, Qt::Key_BracketLeft, Qt::Key_BracketRight},
                                         NativeKeyScheme(scheme));
    QCOMPARE(found, expected);
}

APP_TEST_MAIN(KeyMatchingTest)
#include "tst_key_matching.moc"
