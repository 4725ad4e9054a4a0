#pragma once
// The pure pieces of the advanced search controls, for the controls and their tests.
#include "data/resource.h"

#include <QString>
#include <QStringList>

namespace advancedsearch {

// The head of a multi-select: the titles of the selected options found in `options`, in selection
// order, joined by "، "; the count in Persian digits when none is found; empty for no selection.
QString selectedResourceLabels(const QList<Resource> &options, const QStringList &selected);
// Whether an option's title or slug holds the query, letter case and zero-width non-joiners aside.
bool resourceMatchesSearch(const Resource &option, const QString &query);
// A score to the nearest half, without a decimal when whole, in Persian digits.
QString formatScore(double value);
// The selection with `key` removed when held, else appended while fewer than `maxSelected` are.
QStringList toggleItem(const QStringList &selected, const QString &key, int maxSelected);

} // namespace advancedsearch
