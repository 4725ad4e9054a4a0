/*
 * Builds a plain-text label from text cut first, then gives it font and colour.
 */
#include "shared/plain_label.h"

#include "shared/text_bounds.h"

#include <QLabel>

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(cutText(text, kLongestWholeText), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    // Starts from the label's own palette, so the other colour roles stay.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
