#pragma once
// The settings menu of the player's overlay: track choice, adding a subtitle file, showing or hiding
// subtitles, subtitle size, position and shift, volume and speed. Its entries host live controls
// that act at once through the overlay's commands, or close the menu with a value for the
// overlay's selection handler.
#include "features/playback/player_controls.h"
#include "features/playback/player_controls_p.h"

class ElidedLabel;
class PlayerTextLabel;
class QScrollArea;
class QVariantAnimation;

// The five values the menu shows and changes, copied from the overlay when it opens.
struct PlayerSettingsMenuCopy {
    double subtitleFontSize = PlayerSubtitleSettings::kDefaultFontSize;
    double subtitleVerticalOffset = PlayerSubtitleSettings::kDefaultVerticalOffset;
    double subtitleDelay = 0;
    double volume = 1;
    double speed = 1;
};

// A track option as a menu row: its icon (accent when selected), the label and the detail under it.
class PlayerTrackMenuRow : public QWidget {
    Q_OBJECT
public:
    PlayerTrackMenuRow(AppIcon icon, const QString &label, const QString &detail, bool selected,
                       QWidget *parent = nullptr);
    AppIcon icon() const { return m_icon; }
    QString label() const { return m_label; }
    QString detail() const { return m_detail; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    QString m_label;
    QString m_detail;
    bool m_selected;
};

// A heading and a drop-down of track options; its list opens at most 360 high.
class PlayerTrackSelector : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        QString headingKey;
        QString rowKey;
        QString title;
        AppIcon headingIcon;
        AppIcon optionIcon;
        QString labelPrefix;
    };
    PlayerTrackSelector(Spec spec, QList<PlayerMediaTrackOption> options, const QString &selectedId,
                        std::function<void(const PlayerMediaTrackOption &)> choose, QWidget *parent = nullptr);

    // The drop-down's value: the first option with the selected id, else the first option.
    int valueIndex() const { return m_value; }
    QAbstractButton *dropDown() const { return m_dropDown; }
    // The open list, if any.
    QWidget *list() const { return m_list; }
    void openList();
    void choose(int index);

    static constexpr int kListMaxHeight = 360;

private:
    Spec m_spec;
    QList<PlayerMediaTrackOption> m_options;
    int m_value = 0;
    std::function<void(const PlayerMediaTrackOption &)> m_choose;
    QAbstractButton *m_dropDown = nullptr;
    QPointer<QWidget> m_list;
};

// An outlined button with an icon, a one-line label and an optional shortcut badge.
class PlayerSettingsAction : public PlayerHoverButton {
    Q_OBJECT
public:
    PlayerSettingsAction(AppIcon icon, const QString &label, std::function<void()> press,
                         const QString &shortcut, const QString &key, QWidget *parent = nullptr);
    AppIcon icon() const { return m_icon; }
    QString label() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    ElidedLabel *m_label;
};

// A value with a label, its shortcut, and decrease and increase buttons.
class PlayerCompactStepper : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        QString shortcut;
        QString decreaseKey;
        QString increaseKey;
        AppIcon decreaseIcon;
        AppIcon increaseIcon;
        QString decreaseTooltip;
        QString increaseTooltip;
    };
    PlayerCompactStepper(const QString &label, Spec spec, std::function<void()> decrease,
                         std::function<void()> increase, QWidget *parent = nullptr);
    QString label() const;
    void setLabel(const QString &label);

private:
    ElidedLabel *m_label;
};

// Volume down, the volume in percent, volume up; every change by 0.1 within 0..1.
class PlayerCompactVolume : public QWidget {
    Q_OBJECT
public:
    PlayerCompactVolume(double volume, std::function<void(double)> changed, QWidget *parent = nullptr);
    double volume() const { return m_volume; }
    QString label() const;

private:
    void change(double to);

    double m_volume;
    std::function<void(double)> m_changed;
    ElidedLabel *m_label;
};

// Five segments for 0.75x to 2.0x; the one equal to the current speed is highlighted.
class PlayerSpeedSelector : public QWidget {
    Q_OBJECT
public:
    PlayerSpeedSelector(double speed, std::function<void(double)> changed, QWidget *parent = nullptr);
    double speed() const { return m_speed; }
    void setSpeed(double speed);
    // The highlighted segment, if any.
    int highlighted() const;

    static const QList<double> &rates();
    // "0.75", "1.0", "2.0": the shortest decimal text with at least one decimal.
    static QString rateText(double rate);

private:
    double m_speed;
    std::function<void(double)> m_changed;
    QList<QAbstractButton *> m_segments;
};

class PlayerSettingsMenu : public PlayerPopupFrame {
    Q_OBJECT
public:
    // Takes the copy of the five values from `values` now; `width` is the overlay's menu width.
    PlayerSettingsMenu(const PlayerControlsValues &values, PlayerControlCommands *commands, int width,
                       QWidget *parent);

    bool isCompact() const { return m_compact; }
    const PlayerSettingsMenuCopy &copy() const { return m_copy; }
    // The entries in order, each with its object name: "player-settings-tracks" (when shown),
    // "player-settings-subtitle-actions", "player-settings-subtitle-appearance",
    // "player-settings-volume-speed".
    QList<QWidget *> entries() const { return m_entries; }

    static constexpr int kCompactBelow = 560;

private:
    QList<QWidget *> settingsMenuItems(const PlayerControlsValues &values);
    QWidget *entry(const char *key, int height);
    void refreshLabels();

    QPointer<PlayerControlCommands> m_commands;
    PlayerSettingsMenuCopy m_copy;
    bool m_compact;
    QList<QWidget *> m_entries;
    PlayerCompactStepper *m_size = nullptr;
    PlayerCompactStepper *m_position = nullptr;
    PlayerCompactStepper *m_shift = nullptr;
};
