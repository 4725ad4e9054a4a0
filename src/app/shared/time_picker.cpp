/*
 * Builds the dialog that asks for an hour and a minute, and returns showAppDialog's task with the
 * answer. Two wrapping spin boxes hold the chosen time, each between two step buttons; their
 * digits are shown in Persian and turned to Latin before they are parsed. Cancelling closes the
 * overlay without a value, and confirming closes it with a QTime made from both boxes.
 */
#include "shared/time_picker.h"

#include "core/theme.h"
#include "core/utils.h"
#include "shared/controls.h"
#include "shared/overlays.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Two digits in Persian, as the rest of the application writes numbers. The box is a field of the
// application's look; its steps are the round buttons above and below it (timeField).
class TwoDigitSpin : public QSpinBox {
public:
    TwoDigitSpin(int maximum, int value)
    {
        setRange(0, maximum);
        // A step past one end goes on at the other: with a maximum of 59, up from 59 gives 0 and
        // down from 0 gives 59.
        setWrapping(true);
        setValue(value);
        setAlignment(Qt::AlignCenter);
        setFont(Theme::font(Theme::TextStyle::HeadlineSmall, QFont::Bold));
        setFixedSize(96, 64);
        setButtonSymbols(QAbstractSpinBox::NoButtons);
        setStyleSheet(QStringLiteral("QSpinBox { background: rgba(255,255,255,0.06); border: 1px solid rgba(255,255,255,0.16);"
                                     " border-radius: 16px; color: white; padding: 0; }"
                                     "QSpinBox:focus { border-color: #4DA6FF; }"));
    }

protected:
    QString textFromValue(int value) const override
    {
        // Padded to two places before the digits are converted, so 7 shows as 07 in Persian
        // digits.
        return faDigits(QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')));
    }
    int valueFromText(const QString &text) const override
    {
        // The way back from textFromValue. Text that is not a number gives 0, which is what toInt
        // returns when it fails.
        return latinDigits(text).trimmed().toInt();
    }
    QValidator::State validate(QString &input, int &) const override
    {
        const QString latin = latinDigits(input).trimmed();
        // An empty box has to pass as unfinished, or the last digit could not be deleted to type
        // another.
        if (latin.isEmpty())
            return QValidator::Intermediate;
        bool ok = false;
        const int value = latin.toInt(&ok);
        // A number in range is accepted with one digit or two, so 7 need not be typed as 07. In
        // the minute box 75 is invalid, and the keystroke that would make it is refused.
        return ok && value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
    }
};

// The box with a step up above it and a step down below it; up and down keys and the wheel step too.
QWidget *timeField(TwoDigitSpin *spin, const QString &name)
{
    auto *field = new QWidget;
    auto *column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Capturing by reference works because `step` runs only within this function; the connection
    // it makes keeps its own copies of `spin` and `stepBy`.
    const auto step = [&](AppIcon icon, const QString &tooltip, const QString &key, void (QSpinBox::*stepBy)()) {
        auto *button = new IconButton(icon, tooltip, nullptr, 36);
        // The name joins the field's and the step's, as in time-picker-hour-up.
        button->setObjectName(name + key);
        button->setFocusPolicy(Qt::NoFocus);   // the tab goes from box to box
        // Holding the button down goes on emitting clicked, so the value runs on, past the end and
        // round again.
        button->setAutoRepeat(true);
        QObject::connect(button, &QAbstractButton::clicked, spin, stepBy);
        column->addWidget(button, 0, Qt::AlignHCenter);
    };
    step(AppIcon::ArrowUpward, QStringLiteral("افزایش"), QStringLiteral("-up"), &QSpinBox::stepUp);
    column->addWidget(spin, 0, Qt::AlignHCenter);
    step(AppIcon::ArrowDownward, QStringLiteral("کاهش"), QStringLiteral("-down"), &QSpinBox::stepDown);
    return field;
}

} // namespace

QCoro::Task<std::optional<QTime>> showTimeOfDayPicker(QWidget *context, QTime initial)
{
    // An invalid QTime answers -1 for its hour and minute, so midnight is shown instead.
    const QTime start = initial.isValid() ? initial : QTime(0, 0);
    // This function is no coroutine: its locals are gone once it has returned the task, so the
    // builder carries its own copy of `start`.
    return showAppDialog<QTime>(context, [start](QWidget *parent) -> QWidget * {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setSpacing(16);
        auto *title = new ElidedLabel(QStringLiteral("انتخاب ساعت"));
        title->setTextFont(Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold));
        column->addWidget(title);

        // Hours stand on the left as on any clock face, whatever the reading direction.
        auto *clockRow = new QWidget;
        clockRow->setLayoutDirection(Qt::LeftToRight);
        auto *row = new QHBoxLayout(clockRow);
        row->setSpacing(8);
        auto *hour = new TwoDigitSpin(23, start.hour());
        hour->setObjectName(QStringLiteral("time-picker-hour"));
        hour->setAccessibleName(QStringLiteral("ساعت"));
        auto *minute = new TwoDigitSpin(59, start.minute());
        minute->setObjectName(QStringLiteral("time-picker-minute"));
        minute->setAccessibleName(QStringLiteral("دقیقه"));
        auto *colon = new QLabel(QStringLiteral(":"));
        colon->setFont(Theme::font(Theme::TextStyle::HeadlineSmall, QFont::Bold));
        row->addStretch(1);
        row->addWidget(timeField(hour, QStringLiteral("time-picker-hour")));
        row->addWidget(colon);
        row->addWidget(timeField(minute, QStringLiteral("time-picker-minute")));
        row->addStretch(1);
        column->addWidget(clockRow);

        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new AccentButton(QStringLiteral("لغو"), std::nullopt, AccentButton::Kind::Text);
        cancel->setObjectName(QStringLiteral("time-picker-cancel"));
        auto *ok = new AccentButton(QStringLiteral("تأیید"), std::nullopt, AccentButton::Kind::Filled);
        ok->setObjectName(QStringLiteral("time-picker-ok"));
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        column->addLayout(buttons);
        QObject::connect(cancel, &QAbstractButton::clicked, cancel, [cancel] { closeOverlay(cancel); });
        QObject::connect(ok, &QAbstractButton::clicked, ok, [ok, hour, minute] {
            // Both boxes are read at the click, not before. Their ranges, 0 to 23 and 0 to 59,
            // make every pair a valid time.
            closeOverlay(ok, QTime(hour->value(), minute->value()));
        });
        // The dialog's own panel frames it.
        body->setParent(parent);
        body->setObjectName(QStringLiteral("time-of-day-picker"));
        body->setFixedWidth(300);
        // The keyboard starts at the hour, and the tab key leads on to the minute because the step
        // buttons take no focus.
        hour->setFocus();
        return body;
    });
}
