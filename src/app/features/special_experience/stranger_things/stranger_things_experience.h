#pragma once
// The die throw into the Upside Down: a twenty-sided die falls onto the page, the page darkens, a
// crack opens and the page turns over; it stays usable there until the user returns.
#include "features/special_experience/color_matrix.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_toggle_button.h"

#include <QAbstractButton>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

class QVariantAnimation;
class UpsideDownTurnView;

enum class UpsideDownPhase { Idle, Rolling, Opened, Exiting };

// What the stage shows at entry value `entry` (0 plain, 1 turned over).
struct UpsideDownStageFrame {
    double flip = 0;
    double dark = 0;
    double crack = 0;
    bool showOverlay = false;
    bool showDie = false;
};
UpsideDownStageFrame upsideDownStageFrame(double entry);
// The page's colour filter at darkness `dark`.
ColorMatrix upsideDownPageMatrix(double dark);
// The page takes no pointer from the start of the throw until the entry nearly ends, nor on the way back.
bool upsideDownPageBlocked(UpsideDownPhase phase, double entry);

// Where the die is at progress `t` on a stage of `stage`; not visible under reduced motion or once faded.
struct RollingDieFrame {
    bool visible = false;
    double size = 0;
    QRectF box;
    double spin = 0;
    double scale = 1;
    double opacity = 0;
    QRectF glow;
    double glowOpacity = 0;
};
double rollingDieSize(const QSizeF &stage);
RollingDieFrame rollingDieFrame(double t, const QSizeF &stage, bool reduceMotion);

class StrangerThingsExperience : public ExperienceHost {
    Q_OBJECT
public:
    static constexpr int kEntryMs = 2700;
    static constexpr int kReturnMs = 760;
    static constexpr int kAtmosphereMs = 28000;

    StrangerThingsExperience(const QString &key, QWidget *child, QWidget *parent = nullptr);
    ~StrangerThingsExperience() override;

    UpsideDownPhase phase() const { return m_phase; }
    double entryValue() const { return m_entry; }
    double atmosphereValue() const;
    bool isAtmosphereRunning() const;
    bool isEntryRunning() const;
    bool isIdle() const override { return m_phase == UpsideDownPhase::Idle; }
    // Shows the page turned while the experience runs; null while the page sits on the stage.
    UpsideDownTurnView *turnView() const;

    void toggle();
    void exit();

Q_SIGNALS:
    void phaseChanged(UpsideDownPhase phase);
    void frameChanged();

protected:
    void runWayOut() override { exit(); }
    void onReduceMotionChanged(bool reduce) override;
    void onLifecycleChanged(AppLifecycleState state) override;

private:
    void enter();
    void setPhase(UpsideDownPhase phase);
    void setEntry(double value);
    void runEntry(double to, int msPerUnit);
    void entryFinished();
    void startAtmosphere();
    void applyFrame();
    void turnPage(bool turned);
    void restack();

    UpsideDownPhase m_phase = UpsideDownPhase::Idle;
    double m_entry = 0;
    QVariantAnimation *m_entryAnimation;
    QVariantAnimation *m_atmosphere;
    UpsideDownTurnView *m_turn = nullptr;
    QWidget *m_overlay = nullptr;
    QWidget *m_die = nullptr;
    QWidget *m_exitButton = nullptr;
    QWidget *m_exitShadow = nullptr;
};

// The action-row toggle: a die while idle, a close mark while the experience runs.
class StrangerThingsExperienceButton : public ExperienceToggleButton<StrangerThingsScope> {
    Q_OBJECT
public:
    explicit StrangerThingsExperienceButton(QWidget *parent = nullptr);
    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent *) override;
    Face face(const StrangerThingsScope &scope) const override;
    void refreshed(const StrangerThingsScope *scope) override;

private:
    bool m_running = false;
};
