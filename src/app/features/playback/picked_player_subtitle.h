#pragma once
// A subtitle file the user picks from disk: the picker with its checks, and the track it becomes.
#include "features/playback/player_tracks.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

class QWidget;

// A file refused by the picker's checks, or one that cannot be read; what() is the user's message
// (UTF-8).
class PlayerSubtitleFormatError : public std::runtime_error {
public:
    explicit PlayerSubtitleFormatError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The largest subtitle file taken, in bytes (10 MiB); a larger one is refused before it is read.
inline constexpr qint64 kPickedPlayerSubtitleLimit = 10 * 1024 * 1024;

struct PickedPlayerSubtitle {
    QString name;   // as the picker gives it
    QString path;   // trimmed, full

    // The whole file as UTF-8, read off the GUI thread. An empty path fails with the format error.
    QCoro::Task<QString> readAsString() const;
    // An external subtitle by the file's URI titled by its name; without a path, by its text.
    QCoro::Task<PlayerTrack> toMpvTrack() const;

    bool operator==(const PickedPlayerSubtitle &) const = default;
};

// A "file" or "content" URI stays as it is; a path becomes its file URI.
QString playerSubtitleUriForPath(const QString &path);

// Opens the platform's file dialog (see FilePicker); none when cancelled. Fails with
// PlayerSubtitleFormatError for a file of another format or over the limit, and with
// FilePickerUnavailable where no dialog can be shown.
QCoro::Task<std::optional<PickedPlayerSubtitle>> pickPlayerSubtitleFile(QWidget *parent);
