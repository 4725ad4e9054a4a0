#pragma once
// Editable text laid out in the direction of what it holds: to the right for Persian, and while empty
// (the placeholders are Persian); to the left for text that begins in a left-to-right script.
#include <QString>

#include <Qt>

class QLineEdit;
class QPlainTextEdit;

// The direction of `text` by its first letter of a strong direction; right to left without one.
Qt::LayoutDirection textDirectionOf(const QString &text);

// The field follows its text from now on, on every change.
void followTextDirection(QLineEdit *field);
void followTextDirection(QPlainTextEdit *field);
