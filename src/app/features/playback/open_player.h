#pragma once
// Every way into the in-app player. Each request completes when its work is over: when a player
// was opened, once its page has closed again. The requests for a file, a title or an entry log
// their failures and show them in a snack bar on the calling page instead of throwing.
#include "data/last_playback_entry.h"
#include "data/resource.h"
#include "features/playback/player_source.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

// One in-app player at a time: held from a push until that player page has gone.
class PlayerLaunchGate {
public:
    bool tryAcquire();
    void release() { m_held = false; }
    bool isHeld() const { return m_held; }

private:
    bool m_held = false;
};
PlayerLaunchGate &playerLaunchGate();

// Builds the page openPlayerScreen pushes on `navigator`: the player page unless replaced there (tests
// look at the source). The factory lives as long as the navigator; an empty one restores the page.
using PlayerPageFactory = std::function<QWidget *(const PlayerSource &source, QWidget *parent)>;
void setPlayerPageFactory(QWidget *navigator, PlayerPageFactory factory);

// Pushes the player page for `source` on the navigator enclosing `context`, unless a player opened
// here is still open. A failed push is passed on.
QCoro::Task<> openPlayerScreen(QWidget *context, PlayerSource source);

// Plays one file of a title, preferring a finished download of its URL.
QCoro::Task<> openPlayerFromFileLink(QWidget *context, Resource file, Resource post, QString directUrl = {},
                                     qint64 resumePosition = 0);

// Plays a title from where the user left it: the watch history, else the local and cached
// continue-watching entries, else the file of the remembered quality from the start.
QCoro::Task<> playPostFromLastPosition(QWidget *context, Resource post);

// Resumes a continue-watching entry.
QCoro::Task<> openLastPlayback(QWidget *context, LastPlaybackEntry entry);

// Starts loading the playback engine on a worker thread and returns at once, so the first play
// finds it ready; a player made before it is done waits for it off the GUI thread.
void startLoadingPlaybackEngine();
