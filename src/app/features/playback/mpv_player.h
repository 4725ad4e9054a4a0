#pragma once
// The thin binding over libmpv's client API. Every call that reaches libmpv goes through one
// process-wide queue that runs one call at a time, in the order issued, and waits for its reply, so
// the GUI thread never blocks on the engine. Events are drained on the GUI thread: libmpv's wake-up
// callback only posts.
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

struct mpv_handle;
class MpvLibrary;
struct MpvClientFunctions;

// Initialises what libmpv needs of the process once; later calls return at once. Call after the
// application object exists (Qt resets the numeric locale when it is created).
void ensureMpvInitialized();

// A failed engine call; a call to a disposed player fails with `disposed()` true.
class MpvError : public std::runtime_error {
public:
    MpvError(const QString &what, int code);
    int code() const { return m_code; }
    bool disposed() const;

private:
    int m_code;
};

// The prefix of the binding's own log messages (beside libmpv's).
inline constexpr char kMpvBindingLogPrefix[] = "binding";

// Header name and value, in the order they are sent.
using MpvHeaderList = QList<QPair<QString, QString>>;

struct MpvPlayerConfiguration {
    QString title;
    qint64 bufferSize = 0x3000000;
    QString logLevel = QStringLiteral("error");
    // The libmpv to play with; the process's own when null.
    MpvLibrary *library = nullptr;
};

class MpvPlayer : public QObject {
    Q_OBJECT
public:
    // The creation options in the order they are set (the title and buffer from `configuration`).
    static QList<QPair<QString, QString>> creationOptions(const MpvPlayerConfiguration &configuration);
    // The properties observed, in the order of observation.
    static const QStringList &observedProperties();

    // Options that tests put after the creation options and over the output's "hwdec", so they run
    // without sound and without hardware decoding. Set in code only.
    static void setOptionOverridesForTesting(QList<QPair<QString, QString>> overrides);
    static QString optionOverride(const QString &name);   // empty when none
    // Sees every call as it is issued, on the GUI thread: "set NAME=VALUE", "set NAME=[A|B]",
    // "get NAME", the command's words joined by spaces, "dispose".
    using CallRecorder = std::function<void(const MpvPlayer *player, const QString &call)>;
    static void setCallRecorderForTesting(CallRecorder recorder);

    // Creation starts on the queue at once; commands issued meanwhile run after it.
    explicit MpvPlayer(MpvPlayerConfiguration configuration, QObject *parent = nullptr);
    ~MpvPlayer() override;   // a player never disposed is disposed here, without waiting

    // Completes once the handle exists and is initialised; fails when libmpv cannot be loaded or
    // created. The library is loaded on the engine's queue, never on the calling thread.
    QCoro::Task<> ready();
    bool isDisposed() const { return m_disposed; }
    // The handle for a video output's render context; null before creation and after disposal.
    mpv_handle *handle() const;
    // libmpv's functions, for a video output's render context; null until the handle exists.
    const MpvClientFunctions *functions() const;

    // Coroutines: arguments are taken by value, as they outlive the caller's expression.
    QCoro::Task<> setProperty(QString name, QString value);
    QCoro::Task<> setProperty(QString name, QStringList list);
    // An unavailable property reads as "".
    QCoro::Task<QString> property(QString name);
    QCoro::Task<> command(QStringList arguments);

    // Stops, pauses, loads `uri` with `headers` on each of its requests and selects it.
    QCoro::Task<> open(QString uri, MpvHeaderList headers);
    // Plays on (from the start when the end had been reached).
    QCoro::Task<> play();
    QCoro::Task<> pause();
    // Completes once the engine has carried the seek out (at most a few seconds later), or once
    // abandonSeekWait(), a newer seek or dispose() was called meanwhile.
    QCoro::Task<> seek(double seconds);
    // A newer target waits behind the seek under way: that seek stops waiting for its landing.
    void abandonSeekWait();
    QCoro::Task<> setRate(double rate);          // throws std::invalid_argument unless rate > 0
    QCoro::Task<> setVolume(double percent);     // 0..100
    QCoro::Task<bool> hasDecoder(QString codec);

    // Runs `release` on the GUI thread when the player is disposed, before the handle is destroyed:
    // a render context must be freed first.
    void setRenderContextReleaser(std::function<void()> release);
    // Fails every later call, frees the render context and destroys the handle off the GUI thread.
    QCoro::Task<> dispose();

    double lastDuration() const { return m_duration; }
    bool endReached() const { return m_endReached; }

Q_SIGNALS:
    // An observed property's new value: doubles, flags, integers, texts, lists and maps as QVariant;
    // an invalid QVariant when the property has no value.
    void propertyChanged(const QString &name, const QVariant &value);
    // libmpv's log lines, and the binding's own under the prefix "binding".
    void logMessage(const QString &prefix, const QString &level, const QString &text);
    void fileLoaded();
    void playbackRestarted();
    void endFile(int reason, int error);
    // A restart, or an abandoned seek wait: what a seek waiting for its landing wakes on.
    void seekWaitWoken();

public:
    struct Private;   // shared with the calls still on the queue

private:
    void drainEvents();
    void reportBinding(const QString &level, const QString &text);
    void record(const QString &call) const;

    std::shared_ptr<Private> d;
    bool m_disposed = false;
    double m_duration = 0;
    quint64 m_seekGeneration = 0;
    bool m_endReached = false;
};
