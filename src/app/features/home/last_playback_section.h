#pragma once
// The signed-in user's continue-watching rail on the home page: the start-up entries at once, then
// the service's list; a quiet reload on pull-to-refresh and after a resumed player closes.
#include "core/async.h"
#include "data/last_playback_entry.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class HomeCardRail;
class QVBoxLayout;

// What the rail reaches outside itself; tests fill these.
struct LastPlaybackServices {
    std::function<bool()> signedIn;
    std::function<std::optional<QList<LastPlaybackEntry>>()> preloaded;
    std::function<QCoro::Task<QList<LastPlaybackEntry>>()> loadCached;
    std::function<QCoro::Task<QList<LastPlaybackEntry>>()> loadFromApi;
    // Resumes the entry; completes when its player has closed (or at once when it did not open).
    std::function<QCoro::Task<>(QWidget *context, LastPlaybackEntry entry)> open;
};
// The service client's sign-in state, the start-up slot, the stored and the service's lists and the
// player's resume.
LastPlaybackServices defaultLastPlaybackServices();

// Equal in the eight fields a card shows or opens: file, title, texts, pictures and times.
bool sameLastPlaybackEntries(const QList<LastPlaybackEntry> &a, const QList<LastPlaybackEntry> &b);

// One resumable playback: artwork, play badge, title, progress and times.
class LastPlaybackCard : public QWidget {
    Q_OBJECT
public:
    LastPlaybackCard(LastPlaybackEntry entry, std::function<void()> onTap, QWidget *parent = nullptr);
    const LastPlaybackEntry &entry() const { return m_entry; }
    // The bottom line's texts: the position on the left, the share (and total time) on the right.
    QString positionText() const;
    QString progressText() const;
    bool showsSubtitle() const;
    class AppNetworkImage *artwork() const { return m_artwork; }
    class ProgressBar *progressBar() const { return m_progress; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    LastPlaybackEntry m_entry;
    std::function<void()> m_onTap;
    class AppNetworkImage *m_artwork;
    QWidget *m_overlay;
    class ProgressBar *m_progress;
    bool m_pressed = false;
};

class LastPlaybackHomeSection : public QWidget {
    Q_OBJECT
public:
    explicit LastPlaybackHomeSection(QWidget *parent = nullptr);
    explicit LastPlaybackHomeSection(LastPlaybackServices services, QWidget *parent = nullptr);

    // Checks the sign-in state again and shows or hides; the home page calls it on its rebuilds.
    void rebuild();
    // A quiet reload; a second call while one runs joins it. Never fails.
    QCoro::Task<> reloadFromApi();

    const QList<LastPlaybackEntry> &shownEntries() const { return m_shown; }
    // False while the rail is the zero-size element (signed out, or no entries).
    bool isShowing() const { return m_showing; }
    QList<LastPlaybackCard *> cards() const;
    HomeCardRail *rail() const { return m_rail; }
    // 205 from a window 1024 pixels wide, else 175.
    static int railHeightFor(int windowWidth);

Q_SIGNALS:
    // The shown list changed (cards were made anew).
    void entriesShown();

private:
    QCoro::Task<QList<LastPlaybackEntry>> loadEntries();
    QCoro::Task<> reloadSilently();
    QCoro::Task<> resume(LastPlaybackEntry entry);
    void follow(SharedFuture<QList<LastPlaybackEntry>> future);
    static QCoro::Task<> followEntries(QPointer<LastPlaybackHomeSection> self, SharedFuture<QList<LastPlaybackEntry>> future,
                                       quint64 generation);
    void show(const QList<LastPlaybackEntry> &entries);
    void setShowing(bool showing);

    LastPlaybackServices m_services;
    bool m_started = false;
    QList<LastPlaybackEntry> m_visible;
    QList<LastPlaybackEntry> m_shown;
    SharedFuture<QList<LastPlaybackEntry>> m_entriesFuture;
    quint64 m_generation = 0;
    std::optional<SharedFuture<void>> m_reloadInFlight;
    bool m_showing = false;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QWidget *m_header = nullptr;
    HomeCardRail *m_rail = nullptr;
};
