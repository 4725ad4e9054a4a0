#pragma once
// The application's lifecycle as one observable source: the toolkit's states mapped to resumed,
// inactive, hidden and paused, and detached once the application is quitting. Tests make their own
// source and set its state.
#include <QObject>

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

AppLifecycleState appLifecycleStateOf(Qt::ApplicationState state);

class AppLifecycleSource : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycleSource(AppLifecycleState initial = AppLifecycleState::resumed, QObject *parent = nullptr);
    AppLifecycleState state() const { return m_state; }
    // Notifies only a real change.
    void setState(AppLifecycleState state);

Q_SIGNALS:
    void changed(AppLifecycleState state);

private:
    AppLifecycleState m_state;
};

// The application's own source, created on first use (after the application object exists).
AppLifecycleSource &appLifecycle();
