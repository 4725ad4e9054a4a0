#pragma once
// Lines of pieces that mix Persian and Latin text.
#include <QString>
#include <QStringList>

// The pieces that are not empty, joined by `separator`, each in a first-strong isolate (U+2068 ...
// U+2069) when there are several: each piece keeps its own direction, so a Latin piece never draws
// the digits of the next one into its run ("AAC • ۶ کاناله" shown as "۶ • AAC کاناله").
QString joinIsolated(const QStringList &pieces, const QString &separator = QStringLiteral(" • "));
