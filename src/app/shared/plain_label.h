#pragma once
// A wrapping label for texts that may come from the service.
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Never HTML: service texts are shown as they are. Wraps; a text longer than a screen holds is cut
// (text_bounds.h).
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
