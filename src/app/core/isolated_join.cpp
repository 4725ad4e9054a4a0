#include "core/isolated_join.h"

QString joinIsolated(const QStringList &pieces, const QString &separator)
{
    QStringList kept;
    for (const QString &piece : pieces)
        if (!piece.isEmpty())
            kept.append(piece);
    // A piece alone has no neighbour to take its direction from.
    if (kept.size() == 1)
        return kept.first();
    QString line;
    for (const QString &piece : std::as_const(kept)) {
        if (!line.isEmpty())
            line += separator;
        line += QChar(0x2068) + piece + QChar(0x2069);
    }
    return line;
}
