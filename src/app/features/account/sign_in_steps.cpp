/*
 * Resets the continue-watching slot, to nothing on sign-in and to an empty list on sign-out,
 * before raising its revision, so readers of the new revision find the new slot.
 */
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

