#include "features/account/sign_in_steps.h"

#include "core/async.h"
#include "data/api_exception.h"
#include "data/notification_service.h"
#include "shared/navigation.h"

void runSignInSteps()
{
    spawn(notificationService().sync());
    preloadedLastPlaybacks() = std::nullopt;
    lastPlaybackRevision().setValue(lastPlaybackRevision().value() + 1);
}

void runSignOutSteps()
{
    preloadedLastPlaybacks() = QList<LastPlaybackEntry>{};
    lastPlaybackRevision().setValue(lastPlaybackRevision().value() + 1);
}

QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.message();
    } catch (...) {
        return describeException(std::current_exception());
    }
}
