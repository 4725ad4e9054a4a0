#pragma once
// The player page: plays one source, pushed on the main window's navigator or as the whole of a
// stand-alone player window. It is a view of its session (playback_session.h), which decides where
// playback starts, saves the position, chooses the loading, playing, error and empty states and ends
// the session; the page makes the layer for each state as the session's signals say.
#include "features/playback/player_keyboard_command.h"
#include "features/playback/player_source.h"
#include "features/playback/software_player_view_state.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class AppLifecycleSource;
class EmptyState;
class MpvLibrary;
class PlaybackStateFileStore;
class PlaybackSession;
class PlayerLoadingLayer;
class PlayerPlaybackErrorView;
class PlayerVolumeIndicator;
class QLabel;
class WatchHistorySyncQueue;

struct PlayerScreenTimings {
    std::chrono::milliseconds cursorHide{5000};
    std::chrono::milliseconds subtitleSaveDelay{350};
    std::chrono::milliseconds hintDuration{900};
    std::chrono::milliseconds pointerActivityInterval{120};
    std::chrono::milliseconds volumeIndicator{1200};
    std::chrono::milliseconds copiedSnackBar{4000};
    // How long a closing window waits for its last position to be queued for the service.
    std::chrono::milliseconds windowCloseHandOff{2000};
    // How long leaving waits for the engine's pause before it saves and goes anyway.
    std::chrono::milliseconds leavePause{2000};
    SoftwarePlayerViewTimings view;
};

// What the session uses beside its source; each falls back to the process's own when unset.
struct PlayerScreenEnvironment {
    PlaybackStateFileStore *store = nullptr;
    WatchHistorySyncQueue *queue = nullptr;
    AppLifecycleSource *lifecycle = nullptr;
    std::shared_ptr<PlayerViewClock> clock;       // the session's time and its timers
    std::shared_ptr<PlayerViewClock> viewClock;   // handed to each libmpv view
    MpvLibrary *engineLibrary = nullptr;          // the process's libmpv when null
    // Run by a switch to another item once it shows the loading state; what it throws fails the switch.
    std::function<void()> itemSwitchFault;
};

class PlayerScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlayerScreen(PlayerSource source, bool standaloneWindow = false, QWidget *parent = nullptr,
                          PlayerScreenTimings timings = {}, PlayerScreenEnvironment environment = {});
    ~PlayerScreen() override;

    // The keyboard's commands and held-key seeks, carried out by the session or handed to the view.
    void performPlayerKeyboardCommand(PlayerKeyboardCommand command);
    void performPlayerKeyboardSeek(std::chrono::milliseconds offset);

    PlaybackSession *session() const { return m_session.get(); }
    PlayerVolumeIndicator *volumeIndicator() const { return m_volumeIndicator; }
    // The session's hint over the picture, hidden while it has none.
    QLabel *hintLabel() const { return m_hint; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showHint(const QString &text);
    void placeHint();
    // The layer the session's content names, made when first needed; the others hide.
    void showContent();
    void placeLayers();

    std::unique_ptr<PlaybackSession> m_session;
    PlayerVolumeIndicator *m_volumeIndicator = nullptr;
    QLabel *m_hint = nullptr;
    // The content layers, one of each: the view is the session's while it shows.
    QWidget *m_content = nullptr;   // the one on show
    PlayerLoadingLayer *m_loading = nullptr;
    PlayerPlaybackErrorView *m_errorView = nullptr;
    QString m_errorViewText;
    EmptyState *m_empty = nullptr;
    bool m_timingFrame = false;
};
