#pragma once
// The fogged observation window: the page hides behind fogged glass that the user wipes clean; past
// 70 % the page shows in the Silo look, and leaving opens an iris hatch.
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_toggle_button.h"
#include "features/special_experience/experience_kit.h"

#include <QAbstractButton>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <array>

class QVariantAnimation;
class SiloStage;

enum class SiloSurfaceVariant { Green, Contaminated };
QString siloSurfacePicture(SiloSurfaceVariant variant);

// The logical fog: 16 rows by 28 columns over the window; wipe points are normalised to the window.
class SiloFogGrid {
public:
    static constexpr int kRows = 16;
    static constexpr int kColumns = 28;
    static constexpr int kCells = kRows * kColumns;
    static constexpr double kSpacing = 7;
    static constexpr double kRadius = 70;
    static constexpr double kRevealCoverage = 0.7;

    void reset();
    // Clears the cells within 70 px of `point` (clamped to the window). A point closer than 7 px to the
    // last recorded one, or one that clears nothing, is dropped. Answers whether it was recorded.
    bool wipeAt(QPointF point, const QSizeF &size);

    const QList<QPointF> &points() const { return m_points; }
    bool isCleared(int row, int column) const { return m_cleared[row * kColumns + column]; }
    int clearedCount() const { return m_count; }
    double coverage() const { return double(m_count) / kCells; }
    // For tests: the cells cleared without a point.
    void clearCells(int count);

private:
    std::array<bool, kCells> m_cleared{};
    int m_count = 0;
    QList<QPointF> m_points;
};

class SiloExperience : public ExperienceHost {
    Q_OBJECT
public:
    static constexpr int kAmbientMs = 18000;
    static constexpr int kRevealMs = 2600;
    static constexpr int kHatchMs = 1050;

    SiloExperience(const QString &key, QWidget *child, QWidget *parent = nullptr);
    ~SiloExperience() override;

    bool isActive() const { return m_active; }
    bool isRevealed() const { return m_revealed; }
    bool isExiting() const { return m_exiting; }
    bool isThemed() const { return m_themed; }
    bool isIdle() const override { return !m_active; }
    const SiloFogGrid &fog() const { return m_fog; }
    SiloSurfaceVariant surfaceVariant() const { return m_surface; }
    double ambientValue() const;
    double revealValue() const;
    double hatchValue() const;
    bool isAmbientRunning() const;
    bool isHatchRunning() const;

    void toggle();
    void wipeAt(QPointF point, const QSizeF &size);
    void exit();

    static AppTheme siloTheme();

Q_SIGNALS:
    void stateChanged();

protected:
    void runWayOut() override { exit(); }
    AppTheme appliedTheme() const override;
    bool isThemeApplied() const override { return m_active; }
    void onReduceMotionChanged(bool reduce) override;
    void onLifecycleChanged(AppLifecycleState state) override;

private:
    void enter();
    void hatchFinished();
    void changed();

    SiloFogGrid m_fog;
    ExperienceKit::SeededRandom m_random;
    bool m_active = false;
    bool m_revealed = false;
    bool m_exiting = false;
    bool m_themed = false;
    SiloSurfaceVariant m_surface = SiloSurfaceVariant::Contaminated;
    QVariantAnimation *m_ambient;
    QVariantAnimation *m_reveal;
    QVariantAnimation *m_hatch;
    SiloStage *m_stage = nullptr;
};

// The action-row toggle; an empty box outside its experience.
class SiloExperienceButton : public ExperienceToggleButton<SiloScope> {
    Q_OBJECT
public:
    explicit SiloExperienceButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    Face face(const SiloScope &scope) const override;
    void refreshed(const SiloScope *scope) override;

private:
    bool m_active = false;
};
