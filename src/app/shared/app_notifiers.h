#pragma once
// The few process-wide values that several parts of the application share: the player's screen depth
// and full-screen state, the continue-watching revision and the two lists the start-up work preloads
// for the home page. No widget: a model that follows them needs only this.
#include "data/last_playback_entry.h"
#include "data/resource.h"

#include <QList>
#include <QObject>

#include <optional>

// A change-notifying value: `changed` fires only when the value really changes.
class IntNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int value() const { return m_value; }
    void setValue(int value);

Q_SIGNALS:
    void changed(int value);

private:
    int m_value = 0;
};

class BoolNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool value() const { return m_value; }
    void setValue(bool value);

Q_SIGNALS:
    void changed(bool value);

private:
    bool m_value = false;
};

// How many player pages are open; the floating download button hides while it is 1 or more.
IntNotifier &playerScreenDepth();
// Adds `delta` to playerScreenDepth after the next frame, keeping it within 0..kMaxPlayerScreenDepth.
void schedulePlayerScreenDepthDelta(int delta);
inline constexpr int kMaxPlayerScreenDepth = 1'048'576;

// Revision of the continue-watching data: +1 on every sign-in, sign-out and forced position save.
IntNotifier &lastPlaybackRevision();

// True while the player is full screen; the custom title bar hides meanwhile.
BoolNotifier &desktopPlayerFullscreen();
// Sets desktopPlayerFullscreen back to false after the next frame.
void scheduleDesktopPlayerFullscreenReset();

// Filled by the start-up work for the home page; nothing means nothing was preloaded.
std::optional<QList<Resource>> &preloadedHomeSections();
std::optional<QList<LastPlaybackEntry>> &preloadedLastPlaybacks();
