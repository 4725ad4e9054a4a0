#pragma once
// The player page: plays one source, pushed on the main window's navigator or as the whole of a
// stand-alone player window. Its session (playback_session.h) holds the playback state and carries
// out the commands; the page does the widget work: it makes, shows and deletes the content layers
// (loading, the libmpv view over the session's engine, error, empty) as the session's content
// changes, shows the volume indicator, the hint, the snack bars and the cursor as the session's
// signals say, owns the focus and the keyboard scope, pops its route when the session is done, and
// hands the pointer, the keys and the window's frame timings to the session.
#include "features/playback/player_keyboard_command.h"
#include "features/playback/player_screen_timings.h"
#include "features/playback/player_source.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

class EmptyState;
class PlaybackSession;
class PlayerKeyboardScope;
class PlayerLoadingLayer;
class PlayerPlaybackErrorView;
class PlayerVolumeIndicator;
class QLabel;
class SoftwarePlayerView;

class PlayerScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlayerScreen(PlayerSource source, bool standaloneWindow = false, QWidget *parent = nullptr,
                          PlayerScreenTimings timings = {}, PlayerScreenEnvironment environment = {});
    ~PlayerScreen() override;

    // The keyboard's commands and held-key seeks, carried out by the session.
    void performPlayerKeyboardCommand(PlayerKeyboardCommand command);
    void performPlayerKeyboardSeek(std::chrono::milliseconds offset);

    PlaybackSession *session() const { return m_session.get(); }
    // The libmpv view while the session's content is playing; null otherwise.
    SoftwarePlayerView *view() const;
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
    // The layer the session's content names, made when first needed; the others hide, and a view no
    // longer shown is deleted.
    void showContent();
    void placeLayers();
    // The view's reports and its overlay's commands, each to the session's slot.
    void connectView(SoftwarePlayerView *view);
    void installKeyboardScope();
    bool keyboardScopeActive() const;
    void followKeyboardSurface();
    // Pops this page's own route, the window handed back first. A page not on top stays (a second
    // exit in flight must not pop the page below); one that still stands plays on.
    void popOwnRoute();
    // The window state the page changes is its own: it holds the window's close while it plays and
    // gives the window the session's full screen, and hands both back on the way out, while the
    // window still stands. Its destructor touches no window.
    void holdWindow();
    void releaseWindow();
    void closeWindow();

    std::unique_ptr<PlaybackSession> m_session;
    PlayerScreenTimings m_timings;
    PlayerVolumeIndicator *m_volumeIndicator = nullptr;
    QLabel *m_hint = nullptr;
    // The content layers, one of each.
    QWidget *m_content = nullptr;   // the one on show
    PlayerLoadingLayer *m_loading = nullptr;
    QPointer<SoftwarePlayerView> m_view;
    PlayerPlaybackErrorView *m_errorView = nullptr;
    QString m_errorViewText;
    EmptyState *m_empty = nullptr;
    PlayerKeyboardScope *m_keyboardScope = nullptr;
    QPointer<QWidget> m_keyboardSurface;
    bool m_timingFrame = false;
    bool m_holdsWindow = false;
    bool m_windowFullScreen = false;
};
