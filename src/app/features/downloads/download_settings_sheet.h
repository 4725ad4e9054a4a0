#pragma once
// The sheet of the queue's settings: concurrency, order, holding, resuming at start, retries and a
// start time. It keeps no state: each control shows downloads() and calls one of its setters.
#include <QCoroTask>
#include <QDateTime>

#include <functional>

class QWidget;

// Completes when the sheet has closed.
QCoro::Task<> showDownloadManagerSettings(QWidget *context);
// Asks for a time of day and schedules the queue's start at its next occurrence.
QCoro::Task<> pickDownloadStartTime(QWidget *context);

// The clock of the sheet; tests set their own (nothing restores the system clock).
void setDownloadSettingsClock(std::function<QDateTime()> now);
