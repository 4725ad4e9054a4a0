#pragma once
// The colour lab panel: three drops for the flask against a 15-second countdown, and the bar that
// replaces it once the mix is right.
#include "features/special_experience/breaking_bad/breaking_bad_puzzle.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class ExperienceTimer;
class LabConsole;
class QAbstractButton;
class QVariantAnimation;
enum class AppLifecycleState;

// The text scale the platform's accessibility settings ask for; 1 where there is none.
qreal platformTextScale();

class BreakingBadLab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSeconds = 15;
    static constexpr std::chrono::milliseconds kTick{1000};
    static constexpr std::chrono::milliseconds kFill{320};

    struct Actions {
        std::function<void()> onClose;
        std::function<void()> onComplete;
        std::function<void()> onRestart;
    };
    // `textScale`: how much larger than its size the user wants text; 1.5 and more leave out the
    // header's tile, and a narrow panel then stacks its drop cards.
    BreakingBadLab(Actions actions, QWidget *parent = nullptr, qreal textScale = platformTextScale());
    ~BreakingBadLab() override;

    // What the experience knows of motion: the platform's wish (or accessible navigation), whether
    // it allows motion at all, and whether another route covers the page.
    void setEnvironment(bool reduceMotion, bool motionEnabled, bool covered);

    int step() const { return m_puzzle.step; }
    int secondsLeft() const { return m_secondsLeft; }
    int wrongDrops() const { return m_wrongDrops; }
    bool wrongOrder() const { return m_wrongOrder; }
    bool finished() const { return m_puzzle.solved() || m_secondsLeft == 0; }
    bool untimed() const { return m_reduceMotion; }
    qreal shownFill() const;

    void add(LabDrop drop);
    void restart();

    qreal textScale() const { return m_textScale; }
    // The height the panel wants at `width`; its body scrolls when it gets less.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void neededHeightChanged();

private:
    void startTimer();
    void tick();
    void onLifecycle(AppLifecycleState state);
    void refresh();

    Actions m_actions;
    qreal m_textScale;
    BreakingBadPuzzle m_puzzle;
    ExperienceTimer *m_timer;
    LabConsole *m_console;
    int m_secondsLeft = kSeconds;
    bool m_wrongOrder = false;
    bool m_timerStarted = false;
    bool m_reduceMotion = false;
    bool m_motionEnabled = true;
    int m_wrongDrops = 0;
};

// The bar of a solved lab: the way out, with its fan, and a replay when one is offered.
class LabCompletionBar : public QWidget {
    Q_OBJECT
public:
    LabCompletionBar(std::function<void()> onExit, std::function<void()> onReplay, QWidget *parent = nullptr);
    // No replay control while `onReplay` is empty.
    void setReplay(std::function<void()> onReplay);
    void setVenting(bool venting);
    QAbstractButton *exitButton() const { return m_exit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onReplay;
    QAbstractButton *m_exit;
    QAbstractButton *m_replay;
    QVariantAnimation *m_spin;
    QImage m_surface;
};

// The lab panels' surface: a dark green glass with rounded corners, in the lab's palette on a
// themed page.
void paintLabSurface(QPainter &painter, const QRectF &box, bool themed);

// The green mist along the bottom of a solved page, or, venting, the same mist blown away on the
// way out. Plays once from its creation and then calls `onDone`.
class LabMist : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRise{6000};
    static constexpr std::chrono::milliseconds kVent{600};
    static constexpr int kHeight = 160;

    LabMist(bool venting, std::function<void()> onDone, QWidget *parent = nullptr);
    bool isVenting() const { return m_venting; }
    // 0 to 1 over the run.
    qreal progress() const;
    // The mist's picture for a layer of `size`, made on the first call for that size.
    static const QImage &picture(const QSize &size, qreal ratio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_venting;
    QVariantAnimation *m_animation;
};
