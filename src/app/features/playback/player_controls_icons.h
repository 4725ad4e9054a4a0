#pragma once
// The player's own icons, drawn like the application's line icons on a 24-unit grid. The overlay is
// painted again under every video frame, so icons come from a pixmap cache.
#include "shared/icons.h"

#include <QPixmap>

enum class PlayerIcon {
    Back,
    FullScreen,
    FullScreenExit,
    Offline,     // a tray with a tick: downloaded
    Online,      // a broadcast mark
    OpenInNew,
    SkipPrevious,
    SkipNext,
    Replay,      // a circular arrow turning back
    Forward,     // a circular arrow turning forward
    Play,
    Pause,
    HighQuality,
    Check,
    CheckFilled,
    Tune,
    Headphones,
    Equalizer,
    Subtitles,
    SubtitlesOutlined,
    NewFolder,
    SubtitlesHide,
    SubtitlesShow,
    Minus,
    Plus,
    ArrowUp,
    ArrowDown,
    VolumeDown,
    VolumeUp,
    VolumeMuted,
    VolumeLow,
    VolumeHigh,
    Diagnostics,
    ExpandMore,
};

void paintPlayerIcon(QPainter &painter, PlayerIcon icon, const QRectF &box, const QColor &color);
// The icon at `size` logical pixels for a screen of `ratio` device pixels per pixel, cached.
QPixmap playerIconPixmap(PlayerIcon icon, int size, const QColor &color, qreal ratio);
