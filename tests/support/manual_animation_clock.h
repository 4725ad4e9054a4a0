#pragma once
// The clock of every animation in the thread, moved on by the test alone: an animation then runs for
// exactly the time the test advances, however loaded the machine is.
#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QVariantAnimation>

#include <algorithm>

namespace testsupport {

class ManualAnimationClock : public QAnimationDriver {
public:
    ManualAnimationClock()
    {
        install();
        // The toolkit falls back to the wall clock whenever no animation runs and then adds the time
        // that passed to the next one; an endless animation keeps this clock in charge throughout.
        m_keepAlive.setStartValue(0.0);
        m_keepAlive.setEndValue(1.0);
        m_keepAlive.setDuration(1000);
        m_keepAlive.setLoopCount(-1);
        m_keepAlive.start();
        // The toolkit hands the ticks to this clock a turn or two after the first animation asks.
        for (int turn = 0; turn < 10 && !isRunning(); ++turn)
            QCoreApplication::processEvents();
        // A tick of no time: the toolkit's last reading came from the clock it ran on before, and the
        // gap since then would otherwise be added to the first tick of the test's own animations.
        QAnimationDriver::advance();
    }
    ~ManualAnimationClock() override
    {
        m_keepAlive.stop();
        uninstall();
    }

    qint64 elapsed() const override { return m_elapsed; }

    // Moves the clock on in `step` ms ticks (one frame each) until `ms` have passed or `stop` holds;
    // answers the time advanced. An animation started since the last tick joins on the next one.
    template<typename Stop>
    qint64 advanceUntil(qint64 ms, Stop stop, qint64 step = 10)
    {
        qint64 advanced = 0;
        QCoreApplication::processEvents();
        while (advanced < ms && !stop()) {
            const qint64 tick = std::min(step, ms - advanced);
            m_elapsed += tick;
            advanced += tick;
            QAnimationDriver::advance();
            QCoreApplication::processEvents();
        }
        return advanced;
    }
    qint64 advance(qint64 ms, qint64 step = 10)
    {
        return advanceUntil(ms, [] { return false; }, step);
    }

private:
    qint64 m_elapsed = 0;
    QVariantAnimation m_keepAlive;
};

} // namespace testsupport
