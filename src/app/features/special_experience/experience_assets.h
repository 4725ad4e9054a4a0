#pragma once
// The experiences' own pictures, decoded on a worker ahead of the moment that shows them and held
// while the experience that asked for them lives: a skin or an overlay built at a phase change finds
// its picture decoded instead of decoding it within that frame.
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class QObject;

namespace ExperienceAssets {

// Starts decoding each of `paths` at `size` (physical pixels; 0 where it follows from the aspect
// ratio, both 0 for the natural size) and holds the results until `holder` is destroyed.
void hold(QObject *holder, const QStringList &paths, QSize size = {});
// The held decoding of `path` at `size`, else the decoded image cache's, else one decoded now; null
// when the file cannot be decoded. Always in a format the painter draws without converting.
QImage picture(const QString &path, QSize size = {});

} // namespace ExperienceAssets
