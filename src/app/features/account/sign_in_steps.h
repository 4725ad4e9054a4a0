#pragma once
// What every way of signing in and out has in common, shared by the account page's parts.
#include "data/api_exception.h"

#include <QString>

// After the service client holds the new token: the notification hook, the continue-watching slot
// cleared and one more continue-watching revision.
void runSignInSteps();
// After the token is cleared: an empty continue-watching slot and one more revision.
void runSignOutSteps();

