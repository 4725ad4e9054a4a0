#pragma once
// A dialog asking for a time of day on the 24-hour clock.
#include <QCoroTask>
#include <QTime>

#include <optional>

class QWidget;

// Opens at `initial` (hour and minute); answers the chosen time, or nothing when dismissed.
QCoro::Task<std::optional<QTime>> showTimeOfDayPicker(QWidget *context, QTime initial);
