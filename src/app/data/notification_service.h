#pragma once
// The notification service the start-up and the sign-in paths call. This client shows no desktop
// notifications, so both operations complete at once and change nothing.
#include <QCoroTask>

class NotificationService {
public:
    QCoro::Task<> initialize();
    QCoro::Task<> sync();
};

// The process's one service, created on first use.
NotificationService &notificationService();
