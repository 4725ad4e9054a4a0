#pragma once
// The overlay of controls over the playing video: a top bar (back, title, full screen, online or
// offline, external player), the transport row (episodes, accelerating ten-second seeks,
// play/pause), and the bottom panel (seek bar, times, settings and quality menus). It keeps no
// playback state: it shows the values it is given and sends every action out as a signal of its
// command set, which the overlay and its menus share.
#include "data/player_subtitle_settings.h"
#include "features/playback/player_source.h"
#include "features/playback/player_tracks.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class PlayerAcceleratingSeekButton;
class PlayerButton;
class PlayerGlassPanel;
class PlayerPopupFrame;
class PlayerRoundButton;
class PlayerSeekBar;
class PlayerTextLabel;
class FlowLayout;
class InfoPill;
class QAbstractButton;
class QBoxLayout;
class QSpacerItem;

struct PlayerControlsValues {
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};   // zero until known
    std::chrono::milliseconds bufferedPosition{0};
    bool playing = false;
    PlayerSource source{PlayerSource::Fields{}};   // its title and subtitle head the top bar
    qint64 fileId = 0;                              // marks the current entry of the quality menu
    QList<PlayerPlaylistItem> qualityOptions;
    std::optional<PlayerPlaylistItem> previousEpisode;
    std::optional<PlayerPlaylistItem> nextEpisode;
    bool offline = false;
    bool subtitlesVisible = true;
    double subtitleFontSize = PlayerSubtitleSettings::kDefaultFontSize;   // the appearance controller's live values
    double subtitleVerticalOffset = PlayerSubtitleSettings::kDefaultVerticalOffset;
    double subtitleDelay = 0;            // seconds
    double speed = 1;
    double volume = 1;                   // 0..1
    QList<PlayerMediaTrackOption> audioOptions;
    QString selectedAudioId;
    QList<PlayerMediaTrackOption> subtitleOptions;
    QString selectedSubtitleId;
    bool fullScreen = false;
};

// What the overlay and its menus ask for, one signal per action; whoever carries an action out
// connects to it.
class PlayerControlCommands : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void back();
    void seekBy(std::chrono::milliseconds delta);
    void seekTo(std::chrono::milliseconds position);
    void togglePlayback();
    void toggleFullScreen();
    void toggleSubtitles();
    void subtitleSizeDown();
    void subtitleSizeUp();
    void subtitlePositionDown();
    void subtitlePositionUp();
    void subtitleShiftBack();
    void subtitleShiftForward();
    void speedChanged(double rate);
    void volumeChanged(double volume);
    void selectAudioTrack(const PlayerMediaTrackOption &option);
    void selectSubtitleTrack(const PlayerMediaTrackOption &option);
    void pickLocalSubtitle();
    void externalPlayer();   // only ever on the user's request
    void copyDiagnostics();
    // A menu of the controls opened (true) or closed (false); holds the view's auto-hide.
    void popupOpenChanged(bool open);
    void selectQuality(const PlayerPlaylistItem &item);
    void previousEpisode();
    void nextEpisode();
};

struct PlayerControlsTimings {
    std::chrono::milliseconds longPress{500};   // a seek button press becomes a hold
    std::chrono::milliseconds holdTick{400};
};

class PlayerControls : public QWidget {
    Q_OBJECT
public:
    using Timings = PlayerControlsTimings;

    explicit PlayerControls(PlayerControlsValues values, QWidget *parent = nullptr, Timings timings = {});
    ~PlayerControls() override;

    // Shows new values; only the parts whose picture changed repaint (a position tick: the seek bar
    // when its thumb moves a pixel, and the position time when its text changes).
    void update(const PlayerControlsValues &values);
    using QWidget::update;

    const PlayerControlsValues &values() const { return m_values; }
    // Every action of the overlay and its menus; lives as long as the overlay.
    PlayerControlCommands *commands() const { return m_commands; }
    // Narrower than 600 or lower than 360.
    bool isCompact() const { return m_compact; }
    // How much of its height, from the bottom, the bottom panel covers.
    int bottomClearance() const;
    // The settings menu's width: the overlay's less 24, within 300..640.
    int settingsMenuWidth() const;

    // The menus, as the buttons and the overlay's context menu open them.
    void openSettingsMenu();
    void openQualityMenu();
    void openDiagnosticsMenu(QPoint globalPos);
    // The menu now open, if any.
    PlayerPopupFrame *openMenu() const;

    // What a menu closed with: reports the closing, then dispatches "subtitle-toggle",
    // "subtitle-file" and "diagnostics-export".
    void handleMenuSelection(std::optional<QString> value);

    static bool isCompactSize(QSize size) { return size.width() < 600 || size.height() < 360; }

Q_SIGNALS:
    // The bottom panel moved, changed size, showed or hid: the subtitle line keeps clear of it.
    void bottomClearanceChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void applySizeClass();
    void applyValues(const PlayerControlsValues &old, bool all);
    void applyEpisodeButtons();
    void applyQuality();
    void showMenu(PlayerPopupFrame *menu, QWidget *anchor);
    void showMenu(PlayerPopupFrame *menu, QPoint anchorTopCentre, int anchorHeight);
    // The gradient bands and the two bars' boxes.
    QRect topBand() const;
    QRect bottomBand() const;
    void rebuildBackdrop();
    void centreTransport();

    PlayerControlsValues m_values;
    PlayerControlCommands *m_commands;
    Timings m_timings;
    bool m_compact = false;

    QBoxLayout *m_layout = nullptr;
    PlayerGlassPanel *m_topBar = nullptr;
    PlayerRoundButton *m_backButton = nullptr;
    PlayerTextLabel *m_title = nullptr;
    PlayerTextLabel *m_subtitle = nullptr;
    PlayerRoundButton *m_fullScreenButton = nullptr;
    InfoPill *m_onlinePill = nullptr;
    InfoPill *m_offlinePill = nullptr;
    PlayerRoundButton *m_externalButton = nullptr;
    QSpacerItem *m_aboveTransport = nullptr;
    QSpacerItem *m_belowTransport = nullptr;
    QWidget *m_transport = nullptr;
    FlowLayout *m_transportLayout = nullptr;
    PlayerRoundButton *m_previousButton = nullptr;
    PlayerAcceleratingSeekButton *m_backwardButton = nullptr;
    PlayerRoundButton *m_playButton = nullptr;
    PlayerAcceleratingSeekButton *m_forwardButton = nullptr;
    PlayerRoundButton *m_nextButton = nullptr;
    PlayerGlassPanel *m_bottomPanel = nullptr;
    QBoxLayout *m_bottomLayout = nullptr;
    PlayerSeekBar *m_seekBar = nullptr;
    PlayerTextLabel *m_positionLabel = nullptr;
    PlayerTextLabel *m_durationLabel = nullptr;
    FlowLayout *m_menuRow = nullptr;
    PlayerRoundButton *m_settingsButton = nullptr;
    QAbstractButton *m_qualityButton = nullptr;
    PlayerButton *m_qualityFace = nullptr;
    QPointer<PlayerPopupFrame> m_openMenu;
    // Everything of the overlay that only changes with its layout, in one picture: it is composed
    // over every video frame, so it is one copy rather than a gradient and two boxes drawn anew.
    QImage m_backdrop;
};
