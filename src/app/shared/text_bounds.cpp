/*
 * Limits how much of a text is handed to Qt for measuring and eliding, so the cost depends on the
 * room available and not on the text's length. A width becomes a character count, the text is cut
 * to it, and the font metrics then do the exact work.
 */
#include "shared/text_bounds.h"

#include <algorithm>
#include <cmath>

QString cutText(const QString &text, qsizetype length, Qt::TextElideMode mode)
{
    if (text.size() <= length)
        return text;
    // At least one character is kept, so the index below stays valid.
    length = std::max<qsizetype>(length, 1);
    const QChar ellipsis(0x2026);
    if (mode == Qt::ElideLeft) {
        // Keeps the end: six characters cut to four start at index 2. A start inside a surrogate
        // pair moves past it, so no half character is left.
        qsizetype start = text.size() - length;
        if (text.at(start).isLowSurrogate())
            ++start;
        return ellipsis + text.mid(start);
    }
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length) + ellipsis;
}

// Allows one character per pixel, rounded up: 120.3 pixels over two lines gives 242.
qsizetype charactersFor(qreal width, int lines)
{
    // A width not known yet (0 or less) still shows a line's worth.
    const qsizetype perLine = width >= 1 && width < kLongestLine ? qsizetype(std::ceil(width)) : kLongestLine;
    return perLine * std::max(lines, 1);
}

QString textForLines(const QString &text, qreal width, int lines)
{
    return cutText(text, charactersFor(width, lines));
}

QString elidedLine(const QFontMetrics &metrics, const QString &text, int width, Qt::TextElideMode mode)
{
    return metrics.elidedText(cutText(text, charactersFor(width), mode), mode, width);
}

QString elidedLine(const QFontMetricsF &metrics, const QString &text, qreal width, Qt::TextElideMode mode)
{
    return metrics.elidedText(cutText(text, charactersFor(width), mode), mode, width);
}

int lineAdvance(const QFontMetrics &metrics, const QString &text)
{
    return metrics.horizontalAdvance(cutText(text, kLongestLine));
}

qreal lineAdvance(const QFontMetricsF &metrics, const QString &text)
{
    return metrics.horizontalAdvance(cutText(text, kLongestLine));
}
