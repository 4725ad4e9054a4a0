#pragma once
// Objects that run a thread of their own (a network manager's) must be gone before the application
// object starts to come apart: a thread still dispatching while it does reads freed state.
#include <QObject>

// Deletes the object, if it still lives, when the application object's destruction begins (before
// it clears its own state), rather than with the application's children or never.
void deleteBeforeApplicationEnds(QObject *object);
