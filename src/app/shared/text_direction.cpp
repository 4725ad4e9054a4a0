/*
 * Looks for the first character with a strong direction in a field's text, or in its placeholder
 * while the text is empty, and turns it into an alignment and, for the multi-line field, a text
 * direction too. Each followTextDirection applies this once when called and again on every change,
 * and writes to the widget only when the result differs.
 */
#include "shared/text_direction.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace {

bool readsRightToLeft(const QString &text, const QString &placeholder)
{
    // Digits, spaces and signs are passed over, so "12 abc" is decided by the a. The placeholder
    // counts only for an empty text, not for one of digits alone.
    for (const QChar c : text.isEmpty() ? placeholder : text) {
        switch (c.direction()) {
        case QChar::DirL:
            return false;
        case QChar::DirR:
        case QChar::DirAL:
            return true;
        default:
            break;
        }
    }
    // Nothing that decides (empty, digits, signs): the application's own language.
    return true;
}

// Absolute: under a right-to-left layout a plain AlignRight would mean the left edge.
Qt::Alignment edgeOf(bool rightToLeft)
{
    return (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

} // namespace

void followTextDirection(QLineEdit *field)
{
    auto apply = [field] {
        const Qt::Alignment wanted = edgeOf(readsRightToLeft(field->text(), field->placeholderText())) | Qt::AlignVCenter;
        if (field->alignment() != wanted)
            field->setAlignment(wanted);
    };
    QObject::connect(field, &QLineEdit::textChanged, field, apply);
    apply();
}

void followTextDirection(QPlainTextEdit *field)
{
    auto apply = [field] {
        const bool rightToLeft = readsRightToLeft(field->toPlainText(), field->placeholderText());
        QTextOption option = field->document()->defaultTextOption();
        // Setting the option lays the whole document out again, so an edit that changes neither
        // alignment nor direction stops here.
        if (option.alignment() == edgeOf(rightToLeft)
            && option.textDirection() == (rightToLeft ? Qt::RightToLeft : Qt::LeftToRight))
            return;
        option.setAlignment(edgeOf(rightToLeft));
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        field->document()->setDefaultTextOption(option);
    };
    QObject::connect(field->document(), &QTextDocument::contentsChanged, field, apply);
    apply();
}
