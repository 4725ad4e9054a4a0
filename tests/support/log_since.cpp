/*
 * Notes the log file's size at construction and later reads only what lies beyond it, after a
 * flush each time.
 */
#include "log_since.h"

#include "core/app_logger.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {
namespace {

QString logPath()
{
    return QDir(appLogger().directory()).filePath(QStringLiteral("corvane.log"));
}

} // namespace

LogSince::LogSince()
{
    waitTask(appLogger().flush());
    m_offset = QFileInfo(logPath()).size();
}

QStringList LogSince::lines(const QString &needle) const
{
    waitTask(appLogger().flush());
    QFile file(logPath());
    // The offset is capped at the present size, so a log that has become shorter gives an empty
    // list.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(std::min(m_offset, file.size())))
        return {};
    const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return needle.isEmpty() ? all : all.filter(needle);
}

} // namespace testsupport
