#pragma once
// The plain-text label of the account page's parts.
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Never HTML: service texts are shown as they are. Wraps.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
