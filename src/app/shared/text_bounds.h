#pragma once
// How much of a text a screen lays out. A text from the service can be megabytes long, and shaping
// one whole (to break it into lines, elide it or measure it) takes seconds per call, minutes for a
// page: the window freezes and ignores even a termination signal. So a text is cut to what its lines
// can show before any layout sees it, and the cut is marked with an ellipsis. Every character drawn
// moves the pen on by a pixel or more, so lines of a width never hold more characters than pixels; a
// text of mostly zero-width marks is cut sooner, and still shows the mark.
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

// More characters than one line holds on any screen: what a text's length is measured over.
inline constexpr qsizetype kLongestLine = 2048;
// The most of a text drawn in all its lines (a comment, a story, a message); the rest is cut.
inline constexpr qsizetype kLongestWholeText = 10000;

// `text` cut after `length` characters, the ellipsis added; unchanged when it is no longer. The cut
// never splits a character of two code units. ElideLeft keeps the text's end instead.
QString cutText(const QString &text, qsizetype length, Qt::TextElideMode mode = Qt::ElideRight);
// The most characters `lines` lines of `width` pixels can show.
qsizetype charactersFor(qreal width, int lines = 1);
// `text` cut to what `lines` lines of `width` pixels can show.
QString textForLines(const QString &text, qreal width, int lines);

// The toolkit's one-line elision and measure over only what one line can hold.
QString elidedLine(const QFontMetrics &metrics, const QString &text, int width, Qt::TextElideMode mode = Qt::ElideRight);
QString elidedLine(const QFontMetricsF &metrics, const QString &text, qreal width, Qt::TextElideMode mode = Qt::ElideRight);
int lineAdvance(const QFontMetrics &metrics, const QString &text);
qreal lineAdvance(const QFontMetricsF &metrics, const QString &text);
