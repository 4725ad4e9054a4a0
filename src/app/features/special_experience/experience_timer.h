#pragma once
// The timer of the experiences: QTimer's interface, but it runs on the animation clock, so it keeps
// in step with the experience's animations and a test's manual clock moves it exactly.
#include <QAbstractAnimation>

#include <chrono>

class ExperienceTimer : public QAbstractAnimation {
    Q_OBJECT
public:
    explicit ExperienceTimer(QObject *parent = nullptr) : QAbstractAnimation(parent) {}

    void setInterval(std::chrono::milliseconds interval) { m_interval = int(interval.count()); }
    std::chrono::milliseconds interval() const { return std::chrono::milliseconds(m_interval); }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    bool isActive() const { return state() == QAbstractAnimation::Running; }

    void start() { stop(); QAbstractAnimation::start(); }
    void start(std::chrono::milliseconds interval) { setInterval(interval); start(); }
    using QAbstractAnimation::stop;

    int duration() const override { return m_singleShot ? m_interval : -1; }

Q_SIGNALS:
    void timeout();

protected:
    void updateCurrentTime(int currentTime) override
    {
        if (m_interval <= 0) {
            if (m_singleShot) {
                stop();
                Q_EMIT timeout();
            }
            return;
        }
        // One timeout per interval passed, also when a frame spans several.
        while (currentTime - m_fired >= m_interval) {
            m_fired += m_interval;
            Q_EMIT timeout();
            if (m_singleShot || state() != QAbstractAnimation::Running)
                return;
        }
    }
    void updateState(State newState, State oldState) override
    {
        if (newState == QAbstractAnimation::Running && oldState == QAbstractAnimation::Stopped)
            m_fired = 0;
    }

private:
    int m_interval = 0;
    bool m_singleShot = false;
    int m_fired = 0;
};
