#include "shared/text_direction.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>

namespace {

Qt::Alignment alignmentFor(Qt::LayoutDirection direction)
{
    return Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

void applyTo(QLineEdit *field)
{
    const Qt::LayoutDirection direction = textDirectionOf(field->text());
    field->setLayoutDirection(direction);
    field->setAlignment(alignmentFor(direction) | Qt::AlignVCenter);
}

void applyTo(QPlainTextEdit *field)
{
    const Qt::LayoutDirection direction = textDirectionOf(field->toPlainText());
    QTextDocument *document = field->document();
    QTextOption option = document->defaultTextOption();
    if (option.textDirection() == direction && field->layoutDirection() == direction)
        return;
    // The widget's direction places the scroll bar and the placeholder; the document's lays out the text.
    field->setLayoutDirection(direction);
    option.setTextDirection(direction);
    option.setAlignment(alignmentFor(direction));
    document->setDefaultTextOption(option);
}

} // namespace

Qt::LayoutDirection textDirectionOf(const QString &text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return Qt::RightToLeft;
}

void followTextDirection(QLineEdit *field)
{
    applyTo(field);
    QObject::connect(field, &QLineEdit::textChanged, field, [field] { applyTo(field); });
}

void followTextDirection(QPlainTextEdit *field)
{
    applyTo(field);
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field] { applyTo(field); });
}
