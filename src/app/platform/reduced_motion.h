#pragma once
// Whether the platform asks applications to do without animations, and whether accessible
// navigation (a screen reader) is on. Both are read at start and may be set later; each change is
// signalled.
#include <QObject>

class ReducedMotionSource : public QObject {
    Q_OBJECT
public:
    explicit ReducedMotionSource(QObject *parent = nullptr);
    bool prefersReducedMotion() const { return m_reduced; }
    bool accessibleNavigation() const { return m_accessible; }
    // Notify only a real change.
    void setPrefersReducedMotion(bool reduced);
    void setAccessibleNavigation(bool on);

Q_SIGNALS:
    void changed();

private:
    bool m_reduced = false;
    bool m_accessible = false;
};

// The application's source, created on first use.
ReducedMotionSource &reducedMotion();

bool platformPrefersReducedMotion();
