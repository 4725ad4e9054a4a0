#pragma once
// For tests of what opens links for real: a desktop whose link opener is missing, fails, opens or
// stays in front of its browser, and what the test process writes to its error stream meanwhile.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace testsupport {

// Puts a stand-in of the desktop's opener alone on PATH (and the browser variables out of the way)
// for its life. The stand-in does what a desktop's opener does without a browser behind it: it
// prints the whole link it was given, on its output and its error stream.
class FakeDesktopOpener {
public:
    enum class Mode {
        missing,     // no opener and no browser at all
        failing,     // the desktop's opener finds no browser: exit 3
        opening,     // the desktop's opener hands the link on: exit 0
        browserVariable,   // no desktop opener; the browser the environment names opens it
        lingering,   // the opener keeps running, as one with a browser in the foreground does
    };
    explicit FakeDesktopOpener(Mode mode);
    ~FakeDesktopOpener();
    FakeDesktopOpener(const FakeDesktopOpener &) = delete;
    FakeDesktopOpener &operator=(const FakeDesktopOpener &) = delete;

    // The link the opener was given; empty when none ran.
    QString handedLink() const;
    // Ends a lingering opener and waits until it is gone, reaped by whoever started it; false when it
    // outlives the wait. The destructor ends it too, without waiting.
    bool endLingering();

private:
    qint64 lingeringPid() const;

    QTemporaryDir m_dir;
    Mode m_mode;
    std::optional<QByteArray> m_path;
    std::optional<QByteArray> m_browser;
    std::optional<QByteArray> m_defaultBrowser;
};

// Everything the process writes to its error stream (its descriptor 2, which children inherit) while
// it lives, and every toolkit message, whichever way the toolkit prints it.
class ErrorStreamCapture {
public:
    ErrorStreamCapture();
    ~ErrorStreamCapture();
    ErrorStreamCapture(const ErrorStreamCapture &) = delete;
    ErrorStreamCapture &operator=(const ErrorStreamCapture &) = delete;

    // What was written so far, the toolkit's messages after it.
    QByteArray text() const;

private:
    QTemporaryDir m_dir;
    int m_saved = -1;
};

} // namespace testsupport
