/*
 * Lets the user pick a subtitle file, checks it by extension and size without reading it, and
 * turns the result into a track for the player or into text. Format errors carry a message meant
 * for the user, while a file that cannot be opened raises a separate error.
 */
#include "features/playback/picked_player_subtitle.h"

#include "platform/file_picker.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent>

namespace {

QString unreadableMessage()
{
    return QStringLiteral("فایل زیرنویس قابل خواندن نیست.");
}

// Read failures other than an empty path are no format error: the caller tells the user to retry.
class SubtitleReadError : public std::runtime_error {
public:
    SubtitleReadError() : std::runtime_error("the subtitle file could not be read") {}
};

} // namespace

// The text is stored as UTF-8, so what() must be decoded as UTF-8 to get the Persian message back.
PlayerSubtitleFormatError::PlayerSubtitleFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QCoro::Task<QString> PickedPlayerSubtitle::readAsString() const
{
    const QString file = path.trimmed();
    if (file.isEmpty())
        throw PlayerSubtitleFormatError(unreadableMessage());
    // Read on a pool thread, so a slow disk does not block the GUI; the path is captured by value.
    // No value means the open failed, while an empty file gives an empty string.
    auto reading = QtConcurrent::run([file]() -> std::optional<QString> {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(in.readAll());
    });
    const std::optional<QString> text = co_await reading;
    if (!text)
        throw SubtitleReadError();
    co_return *text;
}

QCoro::Task<PlayerTrack> PickedPlayerSubtitle::toMpvTrack() const
{
    // With a path the track only points to the file, and nothing is read here.
    if (!path.trimmed().isEmpty())
        co_return PlayerTrack::externalUri(playerSubtitleUriForPath(path), name);
    const QString title = name;
    const QString text = co_await readAsString();
    co_return PlayerTrack::externalData(text, title);
}

QString playerSubtitleUriForPath(const QString &path)
{
    const QString trimmed = path.trimmed();
    const QString scheme = QUrl(trimmed).scheme().toLower();
    if (scheme == QLatin1String("content") || scheme == QLatin1String("file"))
        return trimmed;
    return QUrl::fromLocalFile(QFileInfo(trimmed).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

QCoro::Task<std::optional<PickedPlayerSubtitle>> pickPlayerSubtitleFile(QWidget *parent)
{
    const std::optional<QString> chosen =
        co_await FilePicker::pickOneFile(parent, QStringLiteral("انتخاب فایل زیرنویس"));
    if (!chosen)
        co_return std::nullopt;
    const QString path = chosen->trimmed();
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // "Film.FA.SRT" gives "srt". A name without a dot is taken whole, so a file called just "srt"
    // passes.
    const QString extension = (dot < 0 ? name : name.mid(dot + 1)).trimmed().toLower();
    static const QStringList formats{"ass", "srt", "ssa", "sub", "vtt"};
    if (!formats.contains(extension))
        throw PlayerSubtitleFormatError(
            QStringLiteral("فرمت زیرنویس پشتیبانی نمی‌شود. فایل SRT، VTT، ASS، SSA یا SUB انتخاب کنید."));
    // QFileInfo reports size 0 for a file that does not exist, so that case passes here and shows
    // up when the file is read.
    if (info.size() > kPickedPlayerSubtitleLimit)
        throw PlayerSubtitleFormatError(QStringLiteral("حجم فایل زیرنویس بیشتر از ۱۰ مگابایت است."));
    if (path.isEmpty())
        throw PlayerSubtitleFormatError(unreadableMessage());
    co_return PickedPlayerSubtitle{name, path};
}
