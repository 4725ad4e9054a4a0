/*
 * Coroutines that complete without suspending, behind one shared instance that is never destroyed.
 */
#include "data/notification_service.h"

QCoro::Task<> NotificationService::initialize()
{
    co_return;
}

QCoro::Task<> NotificationService::sync()
{
    co_return;
}

NotificationService &notificationService()
{
    static auto *service = new NotificationService;
    return *service;
}
