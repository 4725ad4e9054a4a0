#pragma once
// Keeps the display awake while held: the thread execution state on Windows, the freedesktop
// screen-saver inhibition over the session bus on Linux when the bus offers it, nothing elsewhere.
// Each lock holds its own inhibition and lets it go when released or destroyed.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class DisplayWakeLock : public QObject {
    Q_OBJECT
public:
    explicit DisplayWakeLock(QObject *parent = nullptr);
    ~DisplayWakeLock() override;

    // Repeats of the current state do nothing.
    void setHeld(bool held);
    bool isHeld() const { return m_held; }

    // Tests see every platform call as it is made: "hold" and "release", with the lock.
    using CallRecorder = std::function<void(const DisplayWakeLock *lock, const QString &call)>;
    static void setCallRecorderForTesting(CallRecorder recorder);

private:
    struct Inhibition;
    bool m_held = false;
    std::shared_ptr<Inhibition> m_inhibition;
};
