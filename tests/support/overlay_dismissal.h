#pragma once
// One way out of an open dialog or sheet, as a user takes it.
#include <QString>

class QWidget;

namespace testsupport {

// `holder` is the open "modal-dialog" or "modal-bottom-sheet". `way` is "escape", "outside" (a tap on
// the dimmed part around the panel), or the object name of a button inside it to click.
void dismissOverlay(QWidget *holder, const QString &way);

} // namespace testsupport
