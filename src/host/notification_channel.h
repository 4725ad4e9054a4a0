#pragma once
// The channel through which the application asks the notification-area icon for a balloon.
#include "messenger.h"

#include <QString>

inline constexpr const char *kNotificationChannelName = "co.corvane/windows_notifications";

// Where balloons go: the tray icon, or a recorder in tests.
class BalloonSink {
public:
    virtual ~BalloonSink() = default;
    virtual void showBalloon(const QString &title, const QString &body) = 0;
};

// The system's balloon fields hold 63 and 255 UTF-16 units; a longer text is cut there, one unit
// earlier when the cut would split a surrogate pair.
inline constexpr int kBalloonTitleUnits = 63;
inline constexpr int kBalloonBodyUnits = 255;
QString cutToUnits(const QString &text, int units);

// Answers one call of the channel; an empty body shows nothing and still succeeds.
MethodResult handleNotificationCall(const MethodCall &call, BalloonSink &sink);
